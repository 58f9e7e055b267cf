// SPDX-License-Identifier: MIT
// TCustomPack: the volume format operations, entry selection and the unpack
// driver (extraction across volumes, the next-disk prompt, progress and
// cancelling). The pack operation is in cPackWrite.cpp.
#include "pack/cPack.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>

#include "pack/cPackNames.h"
#include "pack/cPackPositions.h"
#include "pack/cPackUnpackAhead.h"
#include "platform/FileSystem.h"
#include "platform/FileTimes.h"
#include "platform/Hooks.h"
#include "platform/Interrupt.h"

namespace pack {

namespace fs = std::filesystem;

namespace {
constexpr char kSeparator = '/';
constexpr std::size_t kMaskFolderLength = 80;
constexpr std::size_t kMaskBaseLength = 8;
constexpr std::size_t kMaskExtLength = 12;
constexpr std::size_t kMaskExtTaken = 13;
std::string PadUpper(std::string text, std::size_t width) {
    text.resize(width, ' ');
    for (char& c : text)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    auto star = text.find('*');
    if (star != std::string::npos) std::fill(text.begin() + static_cast<std::ptrdiff_t>(star), text.end(), '?');
    return text;
}

bool SamePositions(const std::string& pattern, const std::string& name) {
    for (std::size_t i = 0; i < pattern.size(); ++i)
        if (pattern[i] != '?' && pattern[i] != name[i]) return false;
    return true;
}
}  // namespace

TCustomPack::TCustomPack(platform::TComponent* owner)
    : platform::TComponent(owner),
      Ahead_(std::make_unique<TUnpackAhead>(*this)),
      Buffer_(new std::uint8_t[format::kBlockSize]) {}

TCustomPack::~TCustomPack() { FreePackHeader(); }

// ---- the pack header block ----------------------------------------------

void TCustomPack::SetPackHeader(std::uint8_t* block, std::uint16_t size) {
    FreePackHeader();
    PackHeader_ = size > 0 ? block : nullptr;
    PackHeaderSize_ = PackHeader_ ? size : 0;
}

void TCustomPack::FreePackHeader() {
    if (PackHeaderOwned_) delete[] PackHeader_;
    PackHeader_ = nullptr;
    PackHeaderSize_ = 0;
    PackHeaderOwned_ = false;
}

// ---- names and masks ------------------------------------------------------

ShortString TCustomPack::JoinPath(const ShortString& Folder, const ShortString& Name) {
    std::string path = Folder;
    if (!path.empty() && path.back() != kSeparator) path += kSeparator;
    std::string_view name = Name.str();
    if (!name.empty() && name.front() == kSeparator) name.remove_prefix(1);
    path += name;
    return ShortString(path);
}

TMaskParts TCustomPack::SplitMask(const ShortString& Text) {
    const std::string& text = Text;
    auto cut = text.find_last_of(kSeparator);
    std::size_t fileStart = cut == std::string::npos ? 0 : cut + 1;
    std::string file = text.substr(fileStart);
    std::string base = file, ext;
    auto dot = file.find_last_of('.');
    if (dot != std::string::npos) {
        base = file.substr(0, dot);
        ext = file.substr(dot + 1, kMaskExtTaken);
    }
    TMaskParts parts;
    parts.Folder = text.substr(0, std::min(fileStart, kMaskFolderLength));
    parts.Name8 = PadUpper(base, kMaskBaseLength);
    parts.Ext12 = PadUpper(ext, kMaskExtLength);
    return parts;
}

bool TCustomPack::MatchMask(const ShortString& Pattern, const ShortString& Name) {
    TMaskParts p = SplitMask(Pattern), n = SplitMask(Name);
    return p.Folder == n.Folder && SamePositions(p.Name8, n.Name8) && SamePositions(p.Ext12, n.Ext12);
}

namespace {
// A folder in one form: absolute, without "." or ".." steps and without
// doubled or trailing separators ("" stands for the current folder).
std::string NormalFolder(const std::string& folder) {
    std::error_code ec;
    fs::path path = fs::absolute(folder.empty() ? fs::path(".") : fs::path(folder), ec);
    if (ec) path = folder;
    std::string text = path.lexically_normal().string();
    while (text.size() > 1 && text.back() == kSeparator) text.pop_back();
    return text;
}
}  // namespace

bool TCustomPack::MatchPathMask(const std::string& Mask, const std::string& Path) {
    auto cutMask = Mask.find_last_of(kSeparator), cutPath = Path.find_last_of(kSeparator);
    auto fileOf = [](const std::string& text, std::size_t cut) {
        return cut == std::string::npos ? text : text.substr(cut + 1);
    };
    auto folderOf = [](const std::string& text, std::size_t cut) {
        return cut == std::string::npos ? std::string() : text.substr(0, cut + 1);
    };
    return MatchMask(fileOf(Mask, cutMask), fileOf(Path, cutPath)) &&
           NormalFolder(folderOf(Mask, cutMask)) == NormalFolder(folderOf(Path, cutPath));
}

// An entry is extracted when Items is empty or one of its masks matches, and
// no mask of Excludes matches (an exclude always removes, whatever Items holds).
// An exclude names its folder below Directory, or as an absolute path; it is
// compared as a path, so "./sub/*.txt", "sub/*.txt" and the absolute form
// leave out the same entries.
bool TCustomPack::IsSelected() const { return Selects(Entry_); }

bool TCustomPack::Selects(const TEntry& entry) const {
    const TSelectQuery query {entry.Name, entry.Name, {}, false};
    return OnSelect ? OnSelect(*this, query) : SelectedByMasks(query);
}

bool TCustomPack::ItemMatches(const std::string& Mask, const ShortString& EntryName) const {
    return MatchMask(JoinPath(Directory, Mask), JoinPath(Directory, EntryName));
}

bool TCustomPack::ExcludeMatches(const std::string& Mask, const ShortString& EntryName) const {
    const std::string mask = !Mask.empty() && Mask.front() == kSeparator ? Mask : JoinPath(Directory, Mask).str();
    return MatchPathMask(mask, JoinPath(Directory, EntryName));
}

bool TCustomPack::SelectedByMasks(const TSelectQuery& Query) const {
    if (Query.Packing) {
        const auto slash = Query.Name.find_last_of(kSeparator);
        const std::string file = slash == std::string::npos ? Query.Name : Query.Name.substr(slash + 1);
        return (Query.Mask.empty() || MatchMask(Query.Mask, file)) && !IsExcludedFile(Query.Name);
    }
    const ShortString name(Query.Name);
    auto matches = [&](const std::string& mask) { return ItemMatches(mask, name); };
    auto excludes = [&](const std::string& mask) { return ExcludeMatches(mask, name); };
    bool selected = Items.empty() || std::any_of(Items.begin(), Items.end(), matches);
    return selected && std::none_of(Excludes.begin(), Excludes.end(), excludes);
}

// ---- the four file operations of the base component ------------------------

bool TCustomPack::OpenSourceFile(const ShortString& FileName, platform::File& F) {
    return F.OpenRead(FileName);
}

bool TCustomPack::CloseSourceFile(const ShortString&, platform::File& F) { return F.Close(); }

// The target is written under a temporary name beside FileName, which keeps
// what it holds until FinishTargetFile puts the complete target in place.
bool TCustomPack::CreateTargetFile(const ShortString& FileName, platform::File& F) {
    return TargetAt() ? Target_.Open(TargetAt(), F, kTargetRules) : Target_.Open(FileName, F, kTargetRules);
}

// Stamps the date, time and attributes on the open target (errors there are
// ignored; a device or FIFO written in place keeps its own), then puts it in
// place. A target whose bytes could not all be written, or that did not close
// cleanly, is discarded: no partial file stays behind, and the file it would
// have replaced stays as it was.
bool TCustomPack::FinishTargetFile(const ShortString&, platform::File& F) {
    if (!Target_.IsOpen()) {
        F.Close();
        return false;
    }
    if (TargetFailed_) {
        Target_.Discard();
        return false;
    }
    if (!Target_.Special()) StampTarget(F.Descriptor(), Entry_, EntryRecord_);
    CheckTargetInPlace();
    return Target_.Commit();
}

void TCustomPack::StampTarget(int fd, const TEntry& entry, const TManifestFile* record) {
    platform::SetDosTimeOfDescriptor(fd, entry.Time);
    if (record)
        platform::SetPermissionsOfDescriptor(fd, record->Permissions, entry.Attr);
    else
        platform::SetAttrOfDescriptor(fd, entry.Attr);
}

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

// ---- the manifest ------------------------------------------------------------

void TCustomPack::LoadManifest() {
    Manifest_.reset();
    if (CheckManifest) Manifest_ = TPackManifest::Decode(PackHeader_, PackHeaderSize_);
}

void TCustomPack::MatchManifestRecord() {
    EntryRecord_ = nullptr;
    EntryCheck_ = TEntryCheck::Unchecked;
    if (!Cursor_) return;
    EntryRecord_ = Cursor_->Next(Entry_.Name);
    if (!EntryRecord_ && Cursor_->Complete()) EntryCheck_ = TEntryCheck::NotInManifest;
}

void TCustomPack::BeginEntryCheck(const TManifestFile* record) {
    EntryRecord_ = record;
    CheckCrc_ = 0;
    CheckSize_ = 0;
}

void TCustomPack::CheckPlainData(const std::uint8_t* data, std::size_t count) {
    if (!EntryRecord_) return;
    CheckCrc_ = Crc32(CheckCrc_, data, count);
    CheckSize_ += static_cast<std::int64_t>(count);
}

void TCustomPack::TakeEntryCheck(std::uint32_t crc, std::int64_t size) {
    if (!EntryRecord_) return;
    CheckCrc_ = crc;
    CheckSize_ = size;
}

bool TCustomPack::FinishEntryCheck() {
    if (!EntryRecord_) return EntryCheck_ != TEntryCheck::NotInManifest;
    bool same = CheckSize_ == EntryRecord_->Size && CheckCrc_ == EntryRecord_->Crc;
    EntryCheck_ = same ? TEntryCheck::Passed : TEntryCheck::Mismatch;
    return same;
}

void TCustomPack::FireProgress(const ShortString& name, std::int32_t percent) {
    if (OnProgress) {
        bool cancel = Cancelled_;
        OnProgress(*this, name, percent, cancel);
        Cancelled_ = cancel;
    }
    StopRequested();
}

// An interrupt request (platform/Interrupt.h) ends the operation exactly as
// the user's Cancel does; it is looked at wherever Cancelled is.
bool TCustomPack::StopRequested() {
    if (platform::PendingInterrupt()) Cancelled_ = true;
    return Cancelled_;
}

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
