// SPDX-License-Identifier: MIT
// TCustomPack's walks over a pack: Unpack (extraction across volumes with
// progress and cancelling, the target guard's answers, entries restored ahead
// put in place) and List. The component is made and destroyed here, where its
// read-ahead (cPackUnpackAhead.h) is known whole.
#include "pack/cPack.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "pack/cPackNames.h"
#include "pack/cPackPositions.h"
#include "pack/cPackUnpackAhead.h"
#include "platform/FileSystem.h"

namespace pack {

TCustomPack::TCustomPack(platform::TComponent* owner)
    : platform::TComponent(owner),
      Ahead_(std::make_unique<TUnpackAhead>(*this)),
      Buffer_(new std::uint8_t[format::kBlockSize]) {}

TCustomPack::~TCustomPack() { FreePackHeader(); }

// ---- unpacking ---------------------------------------------------------------

bool TCustomPack::OpenFirstVolume(platform::File& F) {
    VolumeName_ = PackFileName;  // every volume is opened under this one name
    FailureReason_.clear();
    Cancelled_ = false;
    Disk_ = 1;
    return ReadVolumeHeader(F);
}

bool TCustomPack::Unpack() {
    ErrorMode = 0;  // the critical-error mode has no POSIX form; kept for its place
    bool result = false;
    try {
        result = UnpackEntries();
    } catch (...) {
        FinishUnpack();
        throw;
    }
    FinishUnpack();
    return result;
}

// The final progress event comes however Unpack ends; the pack file is closed
// even when that handler throws.
void TCustomPack::FinishUnpack() {
    struct CloseAtEnd {
        platform::File& file;
        ~CloseAtEnd() { file.Close(); }
    } closer {PackFile};
    Ahead_->Clear();
    ForgetReadVolume();
    StoredOffer_.reset();
    EndWorkAhead();
    FireProgress(ShortString(), 100);
}

bool TCustomPack::UnpackEntries() {
    Damaged_ = false;
    MissingEntries_ = 0;
    Cursor_.reset();
    Manifest_.reset();
    // Every unpack opens its folders afresh.
    Targets_.SetDirectory(Directory);
    Targets_.Forget();
    HeaderBlockRead_ = false;
    if (!OpenFirstVolume(PackFile)) return false;
    if (HeaderBlockRead_) LoadManifest();
    if (Manifest_) Cursor_.emplace(*Manifest_);
    Ahead_->Begin();
    bool failed = false;
    for (;;) {
        std::optional<TAheadEntry> ahead = Ahead_->Take();
        if (ahead) {
            Entry_ = ahead->entry;
        } else {
            if (!PackFile.IsOpen() || PositionOf(PackFile) >= ReadVolumeSize()) break;
            if (!ReadEntry(Entry_, PackFile)) {
                Damaged_ = true;
                return false;
            }
        }
        MatchManifestRecord();
        FireProgress(Entry_.Name, ahead ? ahead->percentBefore : VolumePercent());
        if (Cancelled_) return false;
        if (IsSelected()) {
            if (!ExtractEntry(ahead)) failed = true;
        } else {
            // An entry read ahead has been passed over already.
            if (!ahead) SkipData(PackFile, Entry_.Size);
        }
        if (PackFile.IsOpen()) FireProgress(Entry_.Name, ahead ? ahead->percentAfter : VolumePercent());
        if (Cancelled_) return false;
    }
    if (!PackFile.Close()) throw EInOutError("Cannot close " + VolumeName());
    if (Cursor_) MissingEntries_ = Cursor_->Unmatched();
    return !failed && MissingEntries_ == 0;
}

// ---- listing -------------------------------------------------------------------

bool TCustomPack::List(const TOnListed& each) {
    struct CloseAtEnd {
        platform::File& file;
        ~CloseAtEnd() { file.Close(); }
    } closer {PackFile};
    return ListEntries(each);
}

// Each entry is read as the manifest's mode says; without a manifest, the
// descendant looks at the first bytes of every entry long enough to be one
// of its own.
bool TCustomPack::ListEntries(const TOnListed& each) {
    Damaged_ = false;
    Manifest_.reset();
    HeaderBlockRead_ = false;
    if (!OpenFirstVolume(PackFile)) return false;
    if (HeaderBlockRead_) LoadManifest();
    std::optional<TManifestCursor> cursor;
    if (Manifest_) cursor.emplace(*Manifest_);
    const bool plain = Manifest_ && Manifest_->Mode == TPackMode::Store;
    const auto headSize = static_cast<std::int64_t>(plain ? 0 : StoredHeadSize());
    while (PackFile.IsOpen() && !PackFile.Eof()) {
        if (!ReadEntry(Entry_, PackFile)) {
            Damaged_ = true;
            return false;
        }
        TListedEntry listed {Entry_};
        if (cursor) listed.Record = cursor->Next(listed.Entry.Name);
        std::int64_t left = listed.Entry.Size;
        if (headSize > 0 && left >= headSize) {
            ReadData(PackFile, Buffer_.get(), headSize);
            if (Cancelled_) return false;
            left -= headSize;
            DescribeStored(Buffer_.get(), listed);
        }
        SkipData(PackFile, left);
        if (Cancelled_) return false;
        each(listed);
    }
    return true;
}

// ---- restoring ahead ------------------------------------------------------------

std::unique_ptr<TCustomPack::TRestoreAhead> TCustomPack::RestoreAhead(const TEntry&, const TManifestFile*,
                                                                      const std::string&,
                                                                      const TPackTargets::TLocation&, TStoredBytes) {
    return nullptr;
}

bool TCustomPack::RestoringAhead() const { return Ahead_->Restoring(); }

// The guard answers (platform/Folder.h, pack/cPackTargets.h).
bool TCustomPack::IsSafeTarget(const std::string& target) const {
    return TargetPlace(target) != TFolderPlace::Outside;
}

TCustomPack::TFolderPlace TCustomPack::TargetPlace(const std::string& target) const {
    Targets_.SetDirectory(Directory);
    return Targets_.Locate(target).place;
}

void TCustomPack::CheckTargetInPlace() {
    if (TargetWhere_.node && !Targets_.StillInPlace(TargetWhere_)) throw EInOutError(TPackTargets::kFolderMoved);
}

// The file an entry is extracted to, before OnOpen.
ShortString TCustomPack::TargetOf(const TEntry& entry) const {
    return JoinPath(Directory, DiskName(entry.Name.str()));
}

// Extracts the current entry. A target that is unsafe (and not chosen by the
// OnOpen handler), cannot be created or written, or fails to finish makes the
// entry fail: the rest of its stored bytes are passed over so the next record
// is reached, then OnError and OnClose fire with the target name.
bool TCustomPack::ExtractEntry() {
    std::optional<TAheadEntry> none;
    return ExtractEntry(none);
}

bool TCustomPack::ExtractEntry(std::optional<TAheadEntry>& ahead) {
    ShortString target = TargetOf(Entry_);
    const ShortString proposed = target;
    if (OnOpen) OnOpen(*this, target);
    return ahead ? Ahead_->Extract(ahead, target, proposed) : ExtractTo(target, proposed);
}

// The proposed target is reached through the guard, which makes its folders
// with CreateFolders; one the OnOpen handler chose is written by its path.
bool TCustomPack::ExtractTo(ShortString& target, const ShortString& proposed) {
    std::int64_t remaining = Entry_.Size;
    struct Forget {
        TPackTargets::TLocation& where;
        ~Forget() { where = {}; }
    } forget {TargetWhere_};
    std::string refused;
    if (target == proposed) {
        Targets_.SetDirectory(Directory);
        TargetWhere_ = Targets_.Locate(target, CreateFolders);
        if (TargetWhere_.place == TFolderPlace::NotMade && TargetWhere_.reason.empty())
            refused = std::strerror(ENOENT);
        else if (TargetWhere_.place != TFolderPlace::Inside)
            refused = TargetWhere_.reason;
    }
    if (refused.empty() && EntryCheck_ == TEntryCheck::NotInManifest) refused = "not among the files the pack records";
    if (!refused.empty()) {
        SkipData(PackFile, remaining);
        FailEntry(target, std::move(refused));
        return false;
    }
    TargetChecked(target);
    platform::File out;
    BeginEntryCheck(EntryRecord_);
    std::string reason;
    // The stored bytes may be taken where they lie while the target is made.
    StoredTaken_ = false;
    if (const std::int64_t at = PositionOf(PackFile); at + remaining <= ReadVolumeSize()) StoredOffer_ = at;
    // A failure here leaves Unpack (TPackLz's temporary file); a false result
    // is this target's own failure.
    const bool created = CreateTargetFile(target, out);
    StoredOffer_.reset();
    if (StoredTaken_) remaining = 0;
    if (!created) reason = platform::LastErrorText();
    bool ok = reason.empty() && (StoredTaken_ || CopyEntryTo(out, remaining, reason));
    if (ok && StoresPlainBytes() && !FinishEntryCheck()) {
        ok = false;
        reason = "the restored bytes differ from the pack's checksum";
    }
    TargetFailed_ = !ok;
    try {
        if (!FinishTargetFile(target, out) && ok) {
            ok = false;
            reason = platform::LastErrorText();
        }
    } catch (const std::exception& e) {
        // Finishing failed (e.g. the stored bytes do not decompress): that is
        // this entry's failure, reported through OnError; the pack goes on,
        // unless the failure was an interrupt request.
        ok = false;
        reason = e.what();
        StopRequested();
    }
    TargetFailed_ = false;
    Target_.Discard();  // a subclass may finish without the base: its output ends here all the same
    if (ok) {
        EntryRestored(target);
        return true;
    }
    if (!Cancelled_ && remaining > 0) SkipData(PackFile, remaining);
    FailEntry(target, std::move(reason));
    return false;
}

// Copies the entry's stored bytes in blocks. A block that cannot be read in
// full (read error, or the next disk refused) fails the entry, the last
// partial block included, and nothing of it is written.
bool TCustomPack::CopyEntryTo(platform::File& target, std::int64_t& remaining, std::string& reason) {
    if (!target.IsOpen()) return false;
    while (remaining > 0) {
        if (StopRequested()) return false;
        std::int64_t count = std::min<std::int64_t>(remaining, format::kBlockSize);
        ReadData(PackFile, Buffer_.get(), count);
        if (Cancelled_) return false;
        remaining -= count;
        if (target.Write(Buffer_.get(), static_cast<std::size_t>(count)) != count) {
            reason = platform::LastErrorText();
            return false;
        }
        if (StoresPlainBytes()) CheckPlainData(Buffer_.get(), static_cast<std::size_t>(count));
    }
    return true;
}

void TCustomPack::FailEntry(ShortString& target, std::string reason) {
    FailureReason_ = std::move(reason);
    if (OnError) OnError(*this, target);
    if (OnClose) OnClose(*this, target);
}

}  // namespace pack
