// SPDX-License-Identifier: MIT
// vpack verbs for packs: list, extract, test and create. Each runs the pack
// component (TPackLz, or TCustomPack with --plain / --mode store) with a
// progress line on a terminal and the next-disk prompt asked on the terminal.
// With --volume DIR (repeated), the folders stand for the disks: the prompt is
// answered by making the next folder's volume appear under the pack's name in
// a private "drive" folder, so the component reads and writes every volume
// through its one PackFileName exactly as it would on removable disks.
#include <cstdio>
#include <exception>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "pack/cPackLz.h"
#include "pack/cPackManifest.h"
#include "platform/FileSystem.h"
#include "platform/Hooks.h"
#include "platform/Interrupt.h"
#include "tools/vpack/ScratchFolder.h"
#include "tools/vpack/Selection.h"
#include "tools/vpack/Signing.h"
#include "tools/vpack/Terminal.h"
#include "tools/vpack/Verbs.h"

namespace vpack {

namespace {

namespace fs = std::filesystem;
using pack::ShortString;
using pack::TCustomPack;

// Stands for the drive that takes one disk after the other. Without volume
// folders the pack's name is used as given and the prompt goes to the
// terminal; with them, a private folder holds a link under the pack's name
// that each answer points at the next folder's volume. Every volume in a
// folder stays reachable, so none takes its name before the pack is complete.
class Drive {
public:
    Drive(const std::string& pack, const std::vector<std::string>& volumes, ProgressLine& progress)
        : volumes_(volumes), progress_(progress) {
        if (volumes_.empty()) {
            packPath_ = pack;
        } else {
            fileName_ = fs::path(pack).filename().string();
            folder_.emplace("vpack-drive-");
            packPath_ = folder_->Path() + "/" + fileName_;
            Insert(1);
        }
    }
    ~Drive() { platform::SetMessageBoxHook(nullptr); }
    Drive(const Drive&) = delete;
    Drive& operator=(const Drive&) = delete;

    const std::string& PackPath() const { return packPath_; }

    // `text` with the private link named as the volume it points at (the
    // --volume folder's file the user gave), for messages.
    std::string Named(std::string text) const {
        if (volumes_.empty() || inserted_ == 0) return text;
        const std::string volume = VolumeFile(inserted_);
        for (auto at = text.find(packPath_); at != std::string::npos; at = text.find(packPath_, at + volume.size()))
            text.replace(at, packPath_.size(), volume);
        return text;
    }

    // Runs `work` (which uses this drive); a failure it throws is thrown
    // again with the drive's link named as Named does.
    template <typename Work>
    auto Run(Work work) const {
        try {
            return work();
        } catch (const std::exception& e) {
            throw std::runtime_error(Named(e.what()));
        }
    }

    // Answers the component's prompts for `pack`.
    void Attach(TCustomPack& pack) {
        pack.VolumesStayReachable = !volumes_.empty();
        platform::SetMessageBoxHook([this, &pack](const platform::MessageBoxRequest& r) {
            progress_.Finish();
            if (volumes_.empty()) return AskOkCancel(r.text) ? platform::MsgResult::Ok : platform::MsgResult::Cancel;
            const auto disk = static_cast<std::size_t>(pack.Disk());
            if (disk == inserted_) {
                std::fprintf(stderr, "vpack: %s was not taken as volume %zu\n", VolumeFile(disk).c_str(), disk);
                return platform::MsgResult::Cancel;
            }
            if (disk > volumes_.size()) {
                std::fprintf(stderr, "vpack: volume %zu needed, but only %s given\n", disk,
                             Counted(static_cast<std::int64_t>(volumes_.size()), "--volume folder",
                                     "--volume folders").c_str());
                return platform::MsgResult::Cancel;
            }
            if (const std::size_t same = SameFolder(disk)) {
                std::fprintf(stderr, "vpack: %s is the folder of volume %zu; volume %zu needs a folder of its own\n",
                             volumes_[disk - 1].c_str(), same, disk);
                return platform::MsgResult::Cancel;
            }
            Insert(disk);
            return platform::MsgResult::Ok;
        });
    }

private:
    std::string VolumeFile(std::size_t disk) const { return (fs::path(volumes_[disk - 1]) / fileName_).string(); }

    // The disk before `disk` whose folder is the same (0: none). Volumes
    // written into one folder would take one name.
    std::size_t SameFolder(std::size_t disk) const {
        std::error_code ec;
        for (std::size_t before = 1; before < disk; ++before)
            if (fs::equivalent(volumes_[before - 1], volumes_[disk - 1], ec)) return before;
        return 0;
    }

    void Insert(std::size_t disk) {
        // Errors here are not reported on their own: a volume that cannot be
        // reached is refused by the component, and the prompt then ends the run.
        std::error_code ec;
        fs::remove(packPath_, ec);  // the link to the previous volume (if any)
        fs::create_symlink(fs::absolute(VolumeFile(disk)), packPath_, ec);
        inserted_ = disk;
    }

    std::vector<std::string> volumes_;
    ProgressLine& progress_;
    std::string fileName_, packPath_;
    std::optional<ScratchFolder> folder_;  // holds the link, with volume folders
    std::size_t inserted_ = 0;
};

// A pack component that tells when an entry has been restored, whichever
// way (here, or ahead on another thread and put in place at its turn): -v
// names only those. OnTarget sees the restored file first; when it answers
// false the entry has failed (and is not named).
template <typename Base>
class Reporting : public Base {
public:
    std::function<bool(const ShortString& target)> OnTarget;
    std::function<void(const pack::TEntry&)> OnRestored;

protected:
    void EntryRestored(const ShortString& target) override {
        if (OnTarget && !OnTarget(target)) return;
        Base::EntryRestored(target);
        if (OnRestored) OnRestored(this->Entry());
    }
};

// Each restored entry goes through `check` (when set) before -v names it.
using TargetCheck = std::function<bool(const ShortString& target)>;
template <class Lz = Reporting<pack::TPackLz>, class Plain = Reporting<TCustomPack>>
std::unique_ptr<TCustomPack> MakePack(bool plain, unsigned threads, ProgressLine& progress,
                                      compression::TCompressMode mode = compression::TCompressMode::Good,
                                      const TargetCheck& check = {}) {
    auto named = [&progress](const pack::TEntry& entry) { progress.Item(Printable(entry.Name.str())); };
    if (plain) {
        auto p = std::make_unique<Plain>();
        if (progress.Verbose()) p->OnRestored = named;
        p->OnTarget = check;
        return p;
    }
    auto lz = std::make_unique<Lz>();
    lz->CompressMode = mode;
    lz->Threads = threads;
    if (progress.Verbose()) lz->OnRestored = named;
    lz->OnTarget = check;
    return lz;
}

// The texts are made only where they are shown: an extract of many small
// entries fires two progress events for each.
void ShowProgress(ProgressLine& progress, const std::string& name, int percent) {
    if (name.empty() || !progress.Enabled()) return;
    progress.Show(std::to_string(percent) + "% " + Printable(name));
}

// The selection of an extract, test or list: --item masks and the member
// names after PACK, --exclude masks, matched as --dos-masks says.
Selection EntrySelection(const Options& o) {
    std::vector<std::string> items = o.items;
    items.insert(items.end(), o.operands.begin() + 1, o.operands.end());
    return Selection(std::move(items), o.excludes, o.dosMasks);
}

// The file of volume 1 of the pack that `o` names.
std::string FirstVolume(const Options& o) {
    const fs::path pack(o.operands[0]);
    return o.volumes.empty() ? pack.string() : (fs::path(o.volumes[0]) / pack.filename()).string();
}

// Whether the pack's entries are read as stored bytes: with --plain, when its
// manifest records the store mode, or, without a manifest, when its first
// entry is no compressed file (said in a note).
bool ReadsPlain(const Options& o) {
    if (o.plain) return true;
    const pack::TPackProbe probe = pack::ProbePack(FirstVolume(o));
    if (probe.Manifest) return probe.Manifest->Mode == pack::TPackMode::Store;
    if (!probe.FirstEntryPlain) return false;
    if (o.verbosity != Verbosity::Quiet)
        std::fprintf(stderr, "vpack: %s: its entries are not compressed files; reading it as a plain pack (as --plain)\n",
                     o.operands[0].c_str());
    return true;
}

// `what` followed by the component's reason for the failure that OnError reports.
std::string WithReason(const TCustomPack& p, const std::string& what) {
    const std::string& why = p.FailureReason();
    return why.empty() ? what : what + ": " + Printable(why);
}

// What makes an entry fail its manifest check, or `otherwise` with the reason.
std::string CheckFailure(const TCustomPack& p, const char* otherwise) {
    switch (p.EntryCheck()) {
        case pack::TEntryCheck::Mismatch: return "checksum mismatch: size or CRC-32 differ from the pack's record";
        case pack::TEntryCheck::NotInManifest: return "not among the files the pack records";
        default: return WithReason(p, otherwise);
    }
}

// ---- list ----------------------------------------------------------------------

const char* MethodText(pack::TStoredMethod method) {
    switch (method) {
        case pack::TStoredMethod::Lzh: return "lzh";
        case pack::TStoredMethod::Lzrw1KH: return "lzrw1kh";
        case pack::TStoredMethod::Stored: break;
    }
    return "stored";
}

std::string AttrText(std::uint32_t attr) {
    std::string s = "----";
    if (attr & 0x01) s[0] = 'R';
    if (attr & 0x02) s[1] = 'H';
    if (attr & 0x04) s[2] = 'S';
    if (attr & 0x20) s[3] = 'A';
    return s;
}

std::string CrcText(const pack::TManifestFile* record) {
    if (!record) return "       -";
    char text[16];
    std::snprintf(text, sizeof text, "%08x", static_cast<unsigned>(record->Crc));
    return text;
}

std::string DosTimeText(std::uint32_t t) {
    char text[32];
    std::snprintf(text, sizeof text, "%04u-%02u-%02u %02u:%02u:%02u", (t >> 25) + 1980, (t >> 21) & 0x0F,
                  (t >> 16) & 0x1F, (t >> 11) & 0x1F, (t >> 5) & 0x3F, (t & 0x1F) * 2);
    return text;
}

// ---- extract and test ------------------------------------------------------------

// The test verb's component: every entry is extracted into the one file
// kTestEntry of a scratch folder (Directory) and removed at once. Entries
// restored ahead on other threads are written for that file too, so the test
// gains from the threads as extract does.
constexpr const char* kTestEntry = "entry";
template <typename Base>
class Tester : public Reporting<Base> {
protected:
    ShortString AheadTarget(const ShortString&) const override { return TCustomPack::JoinPath(this->Directory, kTestEntry); }
    // Removed before the next is put in place: renaming over a file would
    // make the file system write the new one out at once.
    void EntryRestored(const ShortString& target) override {
        Reporting<Base>::EntryRestored(target);
        platform::DeleteFile(target);
    }
};

// The --verify check of extract and test: the pack's signature before
// anything is written, each restored entry's bytes (a failed one is removed
// and reported), and at the end that the pack read was the one checked. When
// any of that, or anything else, fails, the files written are removed again:
// nothing of a pack that is not the one signed stays.
class Verification {
public:
    explicit Verification(const Options& o) : pack_(o.operands[0]) {
        if (!o.verifyKey.empty()) verifier_.emplace(o.verifyKey);
    }
    // Throws the reason when the pack is refused.
    void Before(const Options& o) {
        if (!verifier_) return;
        const std::string reason = verifier_->Check(FirstVolume(o));
        if (!reason.empty()) throw std::runtime_error(Printable(pack_) + ": " + reason);
    }
    // For MakePack: none without --verify.
    TargetCheck EntryCheck(ProgressLine& progress) {
        if (!verifier_) return {};
        return [this, &progress](const ShortString& target) {
            const std::string reason = verifier_->CheckEntry(*pack, target.str());
            if (reason.empty()) {
                written_.push_back(target.str());
                return true;
            }
            platform::DeleteFile(target);
            progress.Finish();
            std::fprintf(stderr, "vpack: %s: %s\n", Printable(pack_).c_str(), Printable(reason).c_str());
            failed_ = true;
            return false;
        };
    }
    // False (said) when the unpack failed, an entry failed or the pack read
    // is not the one checked; the files written are then removed.
    bool After(bool unpacked) {
        if (!verifier_) return true;
        if (unpacked && !failed_) {
            const std::string reason = verifier_->Finish(*pack);
            if (reason.empty()) return true;
            std::fprintf(stderr, "vpack: %s: %s\n", Printable(pack_).c_str(), Printable(reason).c_str());
        }
        for (const std::string& file : written_) platform::DeleteFile(file);  // one already gone stays gone
        if (sayRemoved && !written_.empty())
            std::fprintf(stderr, "vpack: %s: %s written from it removed again\n", Printable(pack_).c_str(),
                         Counted(static_cast<std::int64_t>(written_.size()), "file", "files").c_str());
        return false;
    }
    // Whether After says how many files it removed (extract; test writes
    // none that stay).
    bool sayRemoved = false;
    const TCustomPack* pack = nullptr;  // the component checked, once made

private:
    std::string pack_;
    std::optional<PackVerifier> verifier_;
    bool failed_ = false;
    std::vector<std::string> written_;  // files that passed, in case the pack fails later
};

// Runs a verb's work: a failure the work throws is printed after "vpack: "
// and ends with exit status 1.
template <typename Work>
int Guarded(ProgressLine& progress, Work work) {
    try {
        return work();
    } catch (const std::exception& e) {
        progress.Finish();
        if (!platform::PendingInterrupt()) std::fprintf(stderr, "vpack: %s\n", Printable(e.what()).c_str());  // else main says why
        return kExitFailed;
    }
}

// Says why reading `pack` stopped early: a broken entry record, a cancelled
// prompt (an interrupt is reported by main), or else (when `unreadable`) the
// component's reason why its volume 1 could not be read.
void ReportPackEnd(const std::string& pack, const TCustomPack& p, bool broken, bool unreadable) {
    if (broken)
        std::fprintf(stderr, "vpack: %s: broken entry record; the rest of the pack cannot be read\n", pack.c_str());
    else if (p.Cancelled() && !platform::PendingInterrupt())
        std::fprintf(stderr, "vpack: %s: cancelled\n", pack.c_str());
    else if (!p.Cancelled() && unreadable)
        std::fprintf(stderr, "vpack: %s\n", WithReason(p, Printable(pack)).c_str());
}

// Unpacks the pack named in `o` with `p`, as extract and test do: on the
// pack's drive, with the progress line and the entries the options select;
// an entry whose name would leave the target folder is refused, every other
// entry's target name goes through `retarget` with the place of its folder.
// A failed entry is named with `failure` and the reason; an --item that
// matched no entry is named once the pack has been read. Counts the entries
// unpacked in `entries`; true when all went well.
using Retarget = std::function<void(ShortString& name, TCustomPack::TFolderPlace folder)>;
bool UnpackAll(TCustomPack& p, const Options& o, ProgressLine& progress, const char* failure, const Retarget& retarget,
               int& entries) {
    Drive drive(o.operands[0], o.volumes, progress);
    drive.Attach(p);
    p.PackFileName = drive.PackPath();
    Selection selection = EntrySelection(o);
    selection.Attach(p);
    int failures = 0;
    p.OnProgress = [&](TCustomPack&, const ShortString& name, std::int32_t percent, bool&) {
        ShowProgress(progress, name, percent);
    };
    p.OnOpen = [&](TCustomPack& sender, ShortString& name) {
        ++entries;
        // An unsafe name is refused by the component.
        const TCustomPack::TFolderPlace folder = sender.TargetPlace(name);
        if (folder != TCustomPack::TFolderPlace::Outside) retarget(name, folder);
    };
    p.OnError = [&](TCustomPack& sender, const ShortString&) {
        progress.Finish();
        ++failures;
        std::fprintf(stderr, "vpack: %s: %s\n", Printable(sender.Entry().Name.str()).c_str(),
                     CheckFailure(sender, failure).c_str());
    };
    bool ok = drive.Run([&] { return p.Unpack(); });
    progress.Finish();
    if (p.MissingEntries() > 0)
        std::fprintf(stderr, "vpack: %s: %zu of the files it records %s missing from the pack\n",
                     o.operands[0].c_str(), p.MissingEntries(), p.MissingEntries() == 1 ? "is" : "are");
    // Volume 1 was refused when, still on it, no entry failed and yet there is a reason.
    const bool unreadable = !ok && p.Disk() == 1 && failures == 0 && !p.FailureReason().empty() && !p.Cancelled() &&
                            !p.Damaged();
    ReportPackEnd(o.operands[0], p, p.Damaged(), unreadable);
    if (!unreadable && !p.Damaged() && !p.Cancelled() && !selection.ReportUnmatchedItems()) ok = false;
    return ok;
}

// ---- create ----------------------------------------------------------------------

// Thrown from OnPrepared when no file is left to pack: the pack is then not
// written at all.
struct NothingToPack {};

// create's progress line: the percent of the input bytes done, MB/s of
// input and the file being packed (last, where a narrow terminal cuts it), moved on at each file and, while this
// thread compresses one, as the compressor reads it.
class CreateProgress {
public:
    explicit CreateProgress(ProgressLine& line) : line_(line) {}

    // The files to be packed, in order.
    void Prepare(const std::vector<std::string>& files) {
        if (!line_.Enabled()) return;
        for (const std::string& file : files) {
            sizes_.push_back(std::max<std::int64_t>(platform::FileLength(file), 0));
            total_ += sizes_.back();
        }
    }
    // The next file of the list is being packed.
    void Next(const std::string& name) {
        if (!line_.Enabled()) return;
        if (next_ > 0 && next_ <= sizes_.size()) done_ += sizes_[next_ - 1];
        ++next_;
        name_ = Printable(name);
        Show(0);
    }
    // `within` bytes of the current file are read.
    void Show(std::int64_t within) {
        const std::int64_t done = done_ + within;
        line_.Show(Meter::Percent(done, total_) + " " + meter_.Rate(done) + " " + name_);
    }

private:
    ProgressLine& line_;
    Meter meter_;
    std::vector<std::int64_t> sizes_;
    std::int64_t total_ = 0;
    std::int64_t done_ = 0;  // bytes of the files before the current one
    std::size_t next_ = 0;   // files begun
    std::string name_;
};

// The operands of create that name something: a file or folder that exists,
// or a mask in a folder that exists. Each other one is reported as a file
// that cannot be packed, with the system's reason, and counted in `missing`.
std::vector<std::string> ExistingOperands(const std::vector<std::string>& operands, std::size_t& missing) {
    std::vector<std::string> found;
    for (const std::string& operand : operands) {
        const auto slash = operand.find_last_of('/');
        const bool mask = operand.find_first_of("*?", slash == std::string::npos ? 0 : slash + 1) != std::string::npos;
        const std::string named = !mask ? operand : slash == std::string::npos ? "." : operand.substr(0, slash + 1);
        if (platform::StatusOf(named).kind != platform::FileKind::Missing) {
            found.push_back(operand);
            continue;
        }
        ++missing;
        std::fprintf(stderr, "vpack: %s: cannot pack: %s\n", Printable(operand).c_str(),
                     platform::LastErrorText().c_str());
    }
    return found;
}

// Seals the signed manifest into volume 1 of the pack just written; when that
// fails, the pack's volumes are removed (an unsealed pack would pass for a
// changed one) and the failure is thrown.
void Seal(PackSigner& signer, const Options& o, const TCustomPack& p) {
    try {
        signer.Seal(FirstVolume(o), p.Stamp(), static_cast<std::uint32_t>(p.Disk()));
    } catch (const std::exception&) {
        const fs::path name = fs::path(o.operands[0]).filename();
        if (o.volumes.empty()) platform::DeleteFile(o.operands[0]);
        for (std::size_t disk = 1; disk <= o.volumes.size() && disk <= static_cast<std::size_t>(p.Disk()); ++disk)
            platform::DeleteFile((fs::path(o.volumes[disk - 1]) / name).string());
        throw;
    }
}

}  // namespace

int RunList(const Options& o) {
    if (o.operands.empty()) return UsageError("give a PACK");
    ProgressLine progress(o.verbosity);
    return Guarded(progress, [&] {
        Drive drive(o.operands[0], o.volumes, progress);
        // Compressed entries are listed with their method and original size.
        pack::TPackLz lister;
        drive.Attach(lister);
        lister.PackFileName = drive.PackPath();
        Selection selection = EntrySelection(o);
        std::int64_t count = 0, total = 0, stored = 0;
        bool ok = drive.Run([&] { return lister.List([&](const pack::TListedEntry& r) {
            if (!selection.SelectsEntry(lister, r.Entry.Name.str())) return;
            ++count;
            std::int64_t size = r.OriginalSize >= 0 ? r.OriginalSize : r.Entry.Size;
            total += size;
            stored += r.Entry.Size;
            std::printf("%12lld %12d %-7s %s %s %s %s\n", static_cast<long long>(size), r.Entry.Size,
                        MethodText(r.Method), CrcText(r.Record).c_str(), AttrText(r.Entry.Attr).c_str(),
                        DosTimeText(r.Entry.Time).c_str(), Printable(r.Entry.Name.str()).c_str());
        }); });
        // Volume 1 was read unless the walk ended for none of the other causes.
        const bool opened = ok || lister.Damaged() || lister.Cancelled();
        // A pack that could not be opened has no total.
        if (opened)
            std::printf("%12lld %12lld %s\n", static_cast<long long>(total), static_cast<long long>(stored),
                        Counted(count, "entry", "entries").c_str());
        if (opened && pack::TSignedManifest::IsSignedBlock(lister.PackHeader(), lister.PackHeaderSize())) {
            const auto m = pack::TSignedManifest::Decode(lister.PackHeader(), lister.PackHeaderSize());
            std::printf("signed by the key with fingerprint %s (test --verify checks it)\n",
                        m ? pack::FingerprintText(m->Signer).c_str() : "? (its manifest is damaged)");
        }
        ReportPackEnd(o.operands[0], lister, lister.Damaged(), !opened && !lister.Cancelled());
        if (ok && !selection.ReportUnmatchedItems()) ok = false;
        return ok ? kExitOk : kExitFailed;
    });
}

int RunExtract(const Options& o) {
    if (o.operands.empty()) return UsageError("give a PACK");
    ProgressLine progress(o.verbosity);
    return Guarded(progress, [&] {
        Verification verification(o);
        verification.sayRemoved = true;
        verification.Before(o);
        auto p = MakePack(ReadsPlain(o), o.threads, progress, compression::TCompressMode::Good,
                          verification.EntryCheck(progress));
        verification.pack = p.get();
        p->Directory = o.directory.empty() ? "." : o.directory;
        // Entries may name subfolders: the component makes them inside
        // Directory as it reaches them, never through a link that leads
        // out. If that fails, the entry fails and is reported.
        p->CreateFolders = true;
        int entries = 0;
        const bool ok =
            UnpackAll(*p, o, progress, "cannot extract", [](ShortString&, TCustomPack::TFolderPlace) {}, entries);
        return verification.After(ok) && ok ? kExitOk : kExitFailed;
    });
}

int RunTest(const Options& o) {
    if (o.operands.empty()) return UsageError("give a PACK");
    ProgressLine progress(o.verbosity);
    return Guarded(progress, [&] {
        Verification verification(o);
        verification.Before(o);
        auto p = MakePack<Tester<pack::TPackLz>, Tester<TCustomPack>>(
            ReadsPlain(o), o.threads, progress, compression::TCompressMode::Good, verification.EntryCheck(progress));
        verification.pack = p.get();
        ScratchFolder scratch("vpack-test-");
        p->Directory = scratch.Path();
        const ShortString target = TCustomPack::JoinPath(p->Directory, kTestEntry);
        int entries = 0;
        bool ok = UnpackAll(*p, o, progress, "damaged entry", [&](ShortString& name, auto) { name = target; }, entries);
        ok = verification.After(ok) && ok;
        if (ok && !progress.Quiet()) std::printf("%s OK\n", Counted(entries, "entry", "entries").c_str());
        return ok ? kExitOk : kExitFailed;
    });
}

int RunCreate(const Options& o) {
    if (o.operands.size() < 2) return UsageError("give a PACK and at least one PATH_OR_MASK");
    if (!o.signKey.empty() && o.noChecksums) return UsageError("--sign records checksums: it cannot go with --no-checksums");
    // Volume 1 is signed once the pack is complete, so it must still be there.
    if (!o.signKey.empty() && o.volumeSize > 0 && o.volumes.empty())
        return UsageError("--sign with --volume-size needs --volume folders, which keep volume 1 reachable");
    ProgressLine progress(o.verbosity);
    return Guarded(progress, [&] {
        std::optional<PackSigner> signer;
        if (!o.signKey.empty()) signer.emplace(o.signKey);
        Drive drive(o.operands[0], o.volumes, progress);
        try {
            const auto mode = o.mode.value_or(compression::TCompressMode::Good);
            auto p = MakePack(o.store, o.threads, progress, mode);
            drive.Attach(*p);
            p->PackFileName = drive.PackPath();
            // An operand that names nothing is reported and left out; when
            // nothing is left to pack, no pack is written and whatever the
            // pack's name holds stays as it is.
            std::size_t missing = 0;
            p->Items = ExistingOperands({o.operands.begin() + 1, o.operands.end()}, missing);
            Selection selection({}, o.excludes, o.dosMasks);
            selection.Attach(*p);
            p->PathOption = o.pathOption;
            p->VolumeSize = o.volumeSize;
            std::size_t chosen = 0;
            std::uint32_t unchecked = 0;
            std::vector<std::uint8_t> manifest;  // the pack header block, alive until Pack returns
            CreateProgress shown(progress);
            auto* lz = dynamic_cast<pack::TPackLz*>(p.get());
            if (lz && progress.Enabled())
                lz->Compressor().OnRepaint = [&](const std::string&) { shown.Show(lz->Compressor().BytesRead); };
            p->OnPrepared = [&](TCustomPack& sender, std::vector<std::string>& list) {
                chosen = list.size();
                if (chosen == 0) throw NothingToPack();
                shown.Prepare(list);
                if (o.noChecksums) return;
                const auto storedName = [&sender](const std::string& path) { return sender.StoredName(path).str(); };
                const auto m = pack::TPackManifest::Build(
                    storedName, list, o.store ? pack::TPackMode::Store : pack::PackModeOf(mode), o.threads);
                unchecked = m.Unchecked();
                manifest = signer ? signer->Block(sender, list, m) : m.Encode();
                sender.SetPackHeader(manifest.data(), static_cast<std::uint16_t>(manifest.size()));
            };
            p->OnProgress = [&](TCustomPack&, const ShortString& name, std::int32_t, bool&) {
                if (name.empty()) return;
                progress.Item(Printable(name.str()));
                shown.Next(name.str());
            };
            p->OnError = [&](TCustomPack& sender, const ShortString& name) {
                progress.Finish();
                const bool changed = sender.EntryCheck() == pack::TEntryCheck::Mismatch;
                std::fprintf(stderr, "vpack: %s: %s\n", Printable(name.str()).c_str(),
                             changed ? "changed while it was packed; its entry will not restore"
                                     : WithReason(sender, "cannot pack").c_str());
            };
            // A pack that is not finished leaves no volume: the component
            // removes every one that has not taken its name.
            bool ok = false;
            try {
                ok = p->Pack() && missing == 0;
            } catch (const NothingToPack&) {
                progress.Finish();
                const bool excluded = selection.FilesFound() > 0 && !o.excludes.empty();
                std::fprintf(stderr, "vpack: nothing to pack: %s; %s was not written\n",
                             excluded ? "every file was excluded" : "no file matched",
                             Printable(o.operands[0]).c_str());
                return kExitFailed;
            }
            progress.Finish();
            if (signer && !p->Cancelled()) Seal(*signer, o, *p);
            if (unchecked > 0 && !progress.Quiet())
                std::fprintf(stderr, "vpack: %u of %zu files %s unchecked: the pack records checksums of %zu files at most\n",
                             static_cast<unsigned>(unchecked), chosen, unchecked == 1 ? "is" : "are",
                             pack::manifest::kMaxRecords);
            if (p->Cancelled() && !platform::PendingInterrupt())  // else main says why
                std::fprintf(stderr, "vpack: %s: cancelled; the pack was not finished\n", o.operands[0].c_str());
            return ok ? kExitOk : kExitFailed;
        } catch (const std::exception& e) {
            throw std::runtime_error(drive.Named(e.what()));  // the volume named as the user gave it
        }
    });
}

}  // namespace vpack
