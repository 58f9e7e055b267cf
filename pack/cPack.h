// SPDX-License-Identifier: MIT
// The pack archive component TCustomPack: stores many files in one "PCK10"
// pack, possibly spread over several volumes on removable disks, and extracts
// them again with selection, progress, cancelling and the next-disk prompt.
// The four virtual file operations decide what an entry's stored bytes are; this
// base class stores the files' bytes unchanged (TPackLz compresses them).
//
// How failures come back:
// - Through events and results: a file or entry that fails (cannot be read,
//   created or written, is too large, has an unsafe or too long name, does
//   not match the manifest) fires OnError, with FailureReason() saying why,
//   and the operation goes on with the next one; Pack and Unpack then return
//   false. A pack that cannot be opened or is no pack (Unpack returns false
//   at once, FailureReason() says why), a broken entry record (Damaged()),
//   manifest records without their entry (MissingEntries()) and a cancel
//   (OnProgress, the next-disk prompt, an interrupt: Cancelled()) also end in
//   false, without an exception.
// - By exceptions, which leave Pack or Unpack after removing what the
//   operation made: EInOutError when the pack itself cannot be written,
//   read, positioned or closed, or a temporary file cannot be made;
//   EPackHeaderMismatch when volume 1's header block differs in size from
//   the one the application supplied; whatever an event handler throws; and
//   std::bad_alloc.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "pack/cPackFormat.h"
#include "pack/cPackManifest.h"
#include "pack/cPackTargets.h"
#include "pack/cPackTypes.h"
#include "platform/Component.h"
#include "platform/File.h"
#include "platform/FileSystem.h"

namespace pack {

struct TAheadEntry;
class TUnpackAhead;

class TCustomPack : public platform::TComponent {
public:
    explicit TCustomPack(platform::TComponent* owner = nullptr);
    ~TCustomPack() override;

    // Properties.
    TPathOption PathOption = TPathOption::poNone;
    std::vector<std::string> Items;     // selection masks
    std::vector<std::string> Excludes;  // masks of entries/files left out
    std::vector<std::string> FileList;  // files chosen by Pack, handed to OnPrepared
    ShortString PackFileName;           // the pack; every volume has this name
    ShortString Directory;              // folder that Unpack extracts into
    // Room of one volume when packing; 0 means the free space of the disk.
    std::int64_t VolumeSize = 0;
    // Unpack makes the folders an entry's name asks for inside Directory (and
    // Directory itself) when they are missing, through the same guard that
    // keeps every entry inside; false leaves that to the OnOpen handler, and
    // an entry whose folder is missing fails.
    bool CreateFolders = false;
    // A manifest in the pack header block is used: Unpack checks each entry
    // it restores against it and gives it its permission bits; Pack checks
    // the bytes it reads from each file against the manifest the application
    // put there. False leaves the block alone, as readers that do not know
    // it do.
    bool CheckManifest = true;
    // Whether every volume stays where it was written until the pack is
    // complete (volumes written into folders rather than onto one drive whose
    // disk is swapped). Then no volume takes its name before the last one is
    // complete, and a pack that is not finished leaves every name as it was.
    // False (removable disks): a complete volume waits under a temporary name
    // while the next disk is asked for, and takes its name when the answer is
    // OK, before the next volume is written; Cancel removes it.
    bool VolumesStayReachable = false;

    // Events.
    TOnPrepared OnPrepared;
    TOnProgress OnProgress;
    TOnIO OnOpen;
    TOnIO OnClose;
    TOnError OnError;
    TOnVolumeOpen OnVolumeOpen;  // after each attempt to open a volume for reading
    // The selection of entries and files. Unset (the default), Items and
    // Excludes select with the masks below (SelectedByMasks); an application
    // that matches names its own way sets it, and Items then only name
    // where Pack looks for files (a folder, a mask in a folder, a file).
    TOnSelect OnSelect;

    // Extracts the pack PackFileName into Directory (creating folders only
    // with CreateFolders);
    // True when its end was reached and every selected entry was extracted.
    bool Unpack();
    // Writes the files chosen by Items and Excludes as the pack PackFileName,
    // over as many volumes as needed; True when every chosen file was stored.
    bool Pack();
    // Calls `each` with every entry of the pack PackFileName, in pack order,
    // with its manifest record, stepping over the stored bytes across volumes
    // (the next-disk prompt as Unpack asks it); nothing is extracted, and the
    // selection is not asked. True when the pack's end was reached; false
    // when volume 1 could not be read (FailureReason says why), a record is
    // broken (Damaged) or the prompt was cancelled (Cancelled).
    bool List(const TOnListed& each);

    // The pack header block. The application may supply its own buffer (not
    // owned) before packing or unpacking; a block read from a pack into a
    // component without one is allocated and owned by the component.
    void SetPackHeader(std::uint8_t* block, std::uint16_t size);
    void FreePackHeader();
    const std::uint8_t* PackHeader() const { return PackHeader_; }
    std::uint16_t PackHeaderSize() const { return PackHeaderSize_; }
    bool PackHeaderOwned() const { return PackHeaderOwned_; }

    // State of the last operation.
    double Stamp() const { return Stamp_; }
    std::int32_t Disk() const { return Disk_; }
    bool Cancelled() const { return Cancelled_; }
    const TEntry& Entry() const { return Entry_; }
    // The manifest of the last Pack, Unpack or List, when its header block held one.
    const std::optional<TPackManifest>& Manifest() const { return Manifest_; }
    // The manifest record of the current entry (none without one), and how
    // the entry compared with it.
    const TManifestFile* ManifestRecord() const { return EntryRecord_; }
    TEntryCheck EntryCheck() const { return EntryCheck_; }
    // After Unpack: manifest records that no entry of the pack matched (files
    // that could not be packed, or entries lost from the pack); such a pack
    // does not unpack with True.
    std::size_t MissingEntries() const { return MissingEntries_; }
    // True when the last Unpack stopped at an entry record that was cut short
    // or malformed; the entries after it could not be reached.
    bool Damaged() const { return Damaged_; }
    // Why the file or entry that OnError names failed: the system's message,
    // the compressor's, or what the component found (empty when nothing more
    // is known). Meant to be read in the OnError handler. After Unpack returns
    // false without a failed entry: why the pack's volume 1 could not be read
    // ("No such file or directory", "not a pack volume (no PCK10 signature)").
    const std::string& FailureReason() const { return FailureReason_; }

    // Names and masks.
    static ShortString JoinPath(const ShortString& Folder, const ShortString& Name);
    static TMaskParts SplitMask(const ShortString& Text);
    static bool MatchMask(const ShortString& Pattern, const ShortString& Name);
    // Whether the file `Path` lies in the folder that `Mask` names and its
    // name matches the mask's file part (as MatchMask). The folders are
    // compared whole, as absolute paths without "." or ".." steps.
    static bool MatchPathMask(const std::string& Mask, const std::string& Path);
    bool IsSelected() const;
    // The selection that Items and Excludes make with the masks above, which
    // OnSelect replaces when set. Unpack: an entry is selected when Items is
    // empty or one of its masks matches (ItemMatches), and no mask of
    // Excludes does (ExcludeMatches). Pack: a file is packed when it matches
    // its item's mask (if any) and no mask of Excludes (IsExcludedFile).
    bool SelectedByMasks(const TSelectQuery& Query) const;
    bool ItemMatches(const std::string& Mask, const ShortString& EntryName) const;
    bool ExcludeMatches(const std::string& Mask, const ShortString& EntryName) const;
    // The stored name that Pack gives the file `path` ('\' between folders).
    ShortString StoredName(const std::string& path) const;
    // Whether Unpack may write `target` (a JoinPath of Directory and a stored
    // name): inside Directory, with no "..", absolute form or drive letter,
    // and in a folder reached from Directory without a symbolic link that
    // leads outside it.
    bool IsSafeTarget(const std::string& target) const;
    // Where the folder that will hold a target lies.
    using TFolderPlace = pack::TFolderPlace;
    // IsSafeTarget's answer, telling also whether the target's folder is
    // there already (Inside) or is still to be made (NotMade), so that an
    // OnOpen handler that makes folders looks at the folder once.
    TFolderPlace TargetPlace(const std::string& target) const;

    // The volume format.
    bool ReadVolumeHeader(platform::File& F);
    bool WriteVolumeHeader(platform::File& F);

protected:
    // The four file operations deciding what the stored bytes are.
    virtual bool OpenSourceFile(const ShortString& FileName, platform::File& F);
    virtual bool CloseSourceFile(const ShortString& FileName, platform::File& F);
    virtual bool CreateTargetFile(const ShortString& FileName, platform::File& F);
    virtual bool FinishTargetFile(const ShortString& FileName, platform::File& F);

    // Unpacking steps.
    bool ExtractEntry();
    bool RequestNextDisk(bool Reading, platform::File& F);

    // List: how many of an entry's first stored bytes DescribeStored is
    // shown (0, the base component: none), and what they tell of the entry.
    // They are not shown for an entry shorter than that, nor for a pack whose
    // manifest records the Store mode.
    virtual std::size_t StoredHeadSize() const { return 0; }
    virtual void DescribeStored(const std::uint8_t* /*head*/, TListedEntry& /*listed*/) const {}

    // Whether the stored bytes are the files' own bytes, which the component
    // then checks as it copies them; TPackLz checks what its compressor reads
    // and writes instead.
    virtual bool StoresPlainBytes() const { return true; }
    // Adds bytes of the current file to its check (nothing without a record).
    void CheckPlainData(const std::uint8_t* data, std::size_t count);
    // Compares the bytes checked with the entry's record; false on a mismatch.
    bool FinishEntryCheck();

    // True while FinishTargetFile closes a target whose bytes could not all be
    // written: it then discards the target instead of finishing it.
    bool TargetFailed() const { return TargetFailed_; }
    // For CreateTargetFile and FinishTargetFile: the current target as a name
    // in its open folder, reached from Directory through folder descriptors,
    // which the target is written relative to; empty for a target the OnOpen
    // handler chose, which is written by its path.
    const platform::NameIn& TargetAt() const { return TargetWhere_.at; }
    // Raises EInOutError, before a target is put in place, when a folder of
    // its path was swapped since it was found (for a link, say): the target
    // is then not put in place.
    void CheckTargetInPlace();
    // Called between the check of the current target and its write: nothing
    // by default (a test changes the folders there).
    virtual void TargetChecked(const ShortString& /*target*/) {}
    // For CreateTargetFile: takes the current entry's stored bytes, when they
    // lie whole on the open volume, for the descendant to read itself where
    // they lie until FinishTargetFile returns. Nothing is then copied into
    // the target file (which may stay closed), and the pack's position moves
    // past them. None when they run onto the next volume: they are copied
    // into the target file as usual.
    std::optional<TStoredBytes> TakeStoredBytes();

    // Work ahead on other threads, for a descendant that codes its entries:
    // begun once Pack has its list of files (and the manifest), ended on every
    // path out of the operation, which stops and removes all that was done
    // ahead. Events, prompts and hooks stay on the calling thread.
    virtual void BeginWorkAhead() {}
    virtual void EndWorkAhead() {}
    // Packing: the index in FileList of the file being stored.
    std::size_t SourceIndex() const { return SourceIndex_; }
    // The check of the current file's bytes when another thread read them:
    // their CRC and count, in place of CheckPlainData calls.
    void TakeEntryCheck(std::uint32_t crc, std::int64_t size);

    // Unpacking ahead: entries after the one whose events fire may be
    // restored on other threads into temporary files beside their targets.
    // Only what succeeded is used, at the entry's turn: anything else (a
    // failure, a target other than the one expected, a new selection) goes back
    // to the entry's stored bytes and restores it there as on one thread. A
    // cancel, or a prompt for the next disk, drops all that was done ahead.
    // Entries restored ahead do not pass through CreateTargetFile and
    // FinishTargetFile: a descendant whose versions must see every entry
    // restores none ahead (RestoreAheadThreads 1).
    class TRestoreAhead {
    public:
        virtual ~TRestoreAhead() = default;  // stops the work and removes what it made
        // Waits for the work (letting messages run); true when the entry was
        // restored, with the CRC and count of the restored bytes.
        virtual bool Wait(std::uint32_t& crc, std::int64_t& size) = 0;
        // Puts the restored file (stamped as StampTarget does) in place
        // under its target, the name `at` in its open folder; false when
        // that fails.
        virtual bool Commit(const platform::NameIn& at) = 0;
    };
    // Called when an entry has been restored into `target`, whichever way it
    // was restored; nothing by default.
    virtual void EntryRestored(const ShortString& /*target*/) {}
    // Threads that restore entries ahead; 1 (the base component): none.
    virtual unsigned RestoreAheadThreads() const { return 1; }
    // Whether entries after the current one are being restored ahead (and
    // keep those threads busy).
    bool RestoringAhead() const;
    // The target an entry restored ahead is written for: the one OnOpen is
    // expected to leave it (by default the proposed target). An entry whose
    // handler chooses another is restored again at its turn.
    virtual ShortString AheadTarget(const ShortString& proposed) const { return proposed; }
    // Starts restoring `entry`, whose stored bytes are `stored`, into
    // `target` (named for messages) at `where`, stamped with its date, time
    // and the attributes or the permissions of `record` (the manifest record
    // it is expected to match; none without one). A target whose folder is
    // not made yet is restored into `where.madeAbove`, a folder made above
    // it, and moved in at its turn, when its folder is made by then and
    // nothing is at its name. None when the entry is not restored ahead.
    virtual std::unique_ptr<TRestoreAhead> RestoreAhead(const TEntry& entry, const TManifestFile* record,
                                                        const std::string& target,
                                                        const TPackTargets::TLocation& where, TStoredBytes stored);
    // Gives the open restored file `fd` the entry's date and time, and the
    // permissions of its manifest record (none: its read-only attribute).
    // Failures are of no consequence: the file's bytes are what counts.
    static void StampTarget(int fd, const TEntry& entry, const TManifestFile* record);

    // How an extracted target is written (by this component and by the
    // compressor of TPackLz): a symbolic link, device, FIFO or socket at its
    // name is replaced, never followed or opened (the entries are files).
    static constexpr platform::OutputRules kTargetRules {platform::OutputRules::Link::Replace,
                                                         platform::OutputRules::Special::Replace};

    platform::File PackFile;
    std::uint16_t ErrorMode = 0;  // critical-error mode: nothing to save on POSIX

private:
    class Writer;
    friend class Writer;
    friend class TUnpackAhead;
    friend struct TAheadEntry;
    // The tests reach the steps of a walk over a pack through this.
    friend struct TCustomPackSteps;

    // The steps of every walk over a pack's entries (Unpack, List).
    bool OpenFirstVolume(platform::File& F);
    bool ReadEntry(TEntry& entry, platform::File& F);
    void SkipData(platform::File& F, std::int64_t Count);
    void ReadData(platform::File& F, std::uint8_t* Buf, std::int64_t Count);
    // The name every volume of the current operation is opened under:
    // PackFileName as the operation began (before any: PackFileName).
    const std::string& VolumeName() const { return VolumeName_.empty() ? PackFileName.str() : VolumeName_; }

    bool UnpackEntries();
    bool ListEntries(const TOnListed& each);
    bool ExtractEntry(std::optional<TAheadEntry>& ahead);
    // Extracts the current entry from its stored bytes at the pack's position
    // into `target` (OnOpen has fired).
    bool ExtractTo(ShortString& target, const ShortString& proposed);
    bool Selects(const TEntry& entry) const;
    ShortString TargetOf(const TEntry& entry) const;
    bool ReadPackHeaderBlock(platform::File& F);
    // Closes a volume that cannot be read, keeping `reason` as FailureReason.
    bool RefuseVolume(platform::File& F, std::string reason);
    void FinishUnpack();
    void FireProgress(const ShortString& name, std::int32_t percent);
    // Cancelled, after taking a pending interrupt request as a cancel.
    bool StopRequested();
    // Puts the volume being written in place under its name (closes PackFile),
    // after the complete volumes still waiting for theirs.
    bool CloseVolume(platform::File& F);
    // Closes the complete volume being written, keeping its temporary name
    // (false when closing fails); it waits among CompleteVolumes_.
    bool SetVolumeAside(platform::File& F);
    // Gives the complete volumes waiting their names, in order; throws
    // EInOutError naming the one that could not take its name.
    void NameCompleteVolumes();
    // Removes the volume being written and every complete one still waiting.
    void DiscardVolumes();
    std::int32_t VolumePercent() const;
    bool CopyEntryTo(platform::File& target, std::int64_t& remaining, std::string& reason);
    // A descriptor of the open volume of its own, for reading stored bytes at
    // their offsets; null when none can be had.
    std::shared_ptr<const platform::File> VolumeReader();
    // The size of the open volume, read once per volume.
    std::int64_t ReadVolumeSize() const;
    // Drops the open volume's size and reader, as a volume closes or another opens.
    void ForgetReadVolume();
    void FailEntry(ShortString& target, std::string reason);
    bool FailFile(const std::string& path, std::string reason);

    // The stored name of the file `path` as it stands on disk ('/' between
    // folders): StoredName before the separators are changed.
    std::string NameInPack(const std::string& path) const;
    void ChooseFiles();
    void ChooseFromItem(const std::string& item);
    // Chooses the file `path`, unless the selection leaves it out (`mask`:
    // its item's file-name mask, "" for none), it is chosen already or it is
    // the pack itself; `key` is its PathKey when known (empty: worked out here).
    void AddChosen(const std::string& path, const std::string& relative, const std::string& key = {},
                   const std::string& mask = {});
    bool IsExcludedFile(const std::string& path) const;
    // The name Pack stores the file `path` under, chosen from an item as
    // `relative` (poRelative), with `separator` between folders.
    std::string NameToStore(const std::string& path, const std::string& relative, char separator) const;
    bool PackFiles(Writer& writer);
    bool PackOneFile(Writer& writer, const std::string& path, std::size_t index);
    void LoadManifest();
    void MatchManifestRecord();
    void BeginEntryCheck(const TManifestFile* record);
    bool CopySource(Writer& writer, platform::File& source, std::int64_t size,
                    const std::vector<std::uint8_t>& record);

    double Stamp_ = 0.0;
    std::int32_t Disk_ = 0;
    bool Cancelled_ = false;
    bool Damaged_ = false;
    bool TargetFailed_ = false;
    std::string FailureReason_;
    bool HeaderBlockRead_ = false;  // volume 1 of the pack being read had a block
    std::optional<TPackManifest> Manifest_;
    std::optional<TManifestCursor> Cursor_;  // walks Manifest_ while unpacking
    const TManifestFile* EntryRecord_ = nullptr;
    TEntryCheck EntryCheck_ = TEntryCheck::Unchecked;
    std::uint32_t CheckCrc_ = 0;
    std::int64_t CheckSize_ = 0;
    std::size_t MissingEntries_ = 0;
    std::size_t SourceIndex_ = 0;
    // The entries read ahead while unpacking.
    std::unique_ptr<TUnpackAhead> Ahead_;
    // The open volume while it is read: its size, and a descriptor of its
    // own that stored bytes are read through (kept open by whoever reads
    // them until they are done). Both are dropped when the volume closes.
    mutable std::int64_t ReadVolumeSize_ = -1;  // -1: not read yet
    std::shared_ptr<platform::File> VolumeReader_;
    // While CreateTargetFile runs: where the current entry's stored bytes
    // start, when they lie whole on the open volume (TakeStoredBytes).
    std::optional<std::int64_t> StoredOffer_;
    bool StoredTaken_ = false;
    // The guard of Directory: where each target goes, through the folders it
    // keeps open for the entries after (a cache, hence mutable).
    mutable TPackTargets Targets_;
    // Where the current target was found (TargetAt).
    TPackTargets::TLocation TargetWhere_;
    std::uint8_t* PackHeader_ = nullptr;
    std::uint16_t PackHeaderSize_ = 0;
    bool PackHeaderOwned_ = false;
    std::unique_ptr<std::uint8_t[]> Buffer_;
    TEntry Entry_;
    std::string VolumeName_;  // set as an operation begins: see VolumeName()
    // The target and the volume being written: each under a temporary name
    // beside its final one until it is complete.
    platform::ReplacingOutput Target_;
    std::unique_ptr<platform::ReplacingOutput> Volume_ = std::make_unique<platform::ReplacingOutput>();
    // Complete volumes under their temporary names, waiting to take their
    // names (VolumesStayReachable, or the answer to the next-disk prompt).
    std::vector<std::unique_ptr<platform::ReplacingOutput>> CompleteVolumes_;
    // poRelative names of the files chosen from Items, by path.
    std::unordered_map<std::string, std::string> RelativeNames_;
    std::string PackPathKey_;  // the pack's own path, never chosen as a file to pack
};

}  // namespace pack
