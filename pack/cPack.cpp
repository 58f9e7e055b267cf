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
constexpr const char* kNextDiskText = "Please, insert next disk [%d]";
constexpr const char* kNextDiskTitle = "Information";
// A volume follows a symbolic link at its name (a drive folder may link the
// name to where the volume belongs) and is always a regular file.
constexpr platform::OutputRules kVolumeRules {platform::OutputRules::Link::Follow,
                                              platform::OutputRules::Special::Refuse};
// The buffer that a volume being read is read through.
constexpr std::size_t kVolumeReadBuffer = 64 << 10;

// Why the volume `path` could not be opened, `error` being the system's text:
// a name that holds no regular file is said so (the open refused it).
std::string OpenFailureText(const std::string& path, const std::string& error) {
    switch (platform::StatusOf(path).kind) {
        case platform::FileKind::Directory: return "a folder, not a pack volume";
        case platform::FileKind::Other: return "not a regular file";
        default: return error;
    }
}

std::int64_t PositionOf(const platform::File& F) {
    std::int64_t pos = F.Position();
    if (pos < 0) throw EInOutError("Cannot read the position in " + F.Path());
    return pos;
}

std::int64_t SizeOf(const platform::File& F) {
    std::int64_t size = F.Size();
    if (size < 0) throw EInOutError("Cannot read the size of " + F.Path());
    return size;
}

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

std::string NextDiskText(std::int32_t disk) {
    char text[64];
    std::snprintf(text, sizeof text, kNextDiskText, static_cast<int>(disk));
    return text;
}
}  // namespace

TCustomPack::TCustomPack(platform::TComponent* owner)
    : platform::TComponent(owner), Buffer_(new std::uint8_t[format::kBlockSize]) {}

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

// ---- the volume format ------------------------------------------------------

// The header is checked before volume 1's pack header block is read, so a
// file that is no volume of this pack leaves no block behind in the component.
bool TCustomPack::ReadVolumeHeader(platform::File& F) {
    if (VolumeName_.empty()) VolumeName_ = PackFileName;
    ForgetReadVolume();
    F.OpenRegular(VolumeName_);  // a FIFO or device is no volume (and is never waited on)
    const std::string openFailure = F.IsOpen() ? std::string() : platform::LastErrorText();
    if (OnVolumeOpen) OnVolumeOpen(*this, F);
    // The records are small and read one after another: a buffer saves a
    // read per field and a seek per entry. (Unbuffered, it reads the same.)
    F.BufferReads(kVolumeReadBuffer);
    std::uint8_t header[format::kVolumeHeaderSize];
    if (!F.IsOpen()) return RefuseVolume(F, OpenFailureText(VolumeName_, openFailure));
    if (F.Read(header, sizeof header) != static_cast<std::int64_t>(sizeof header))
        return RefuseVolume(F, "too short to be a pack volume");
    if (!std::equal(format::kSignature.begin(), format::kSignature.end(), header))
        return RefuseVolume(F, "not a pack volume (no PCK10 signature)");
    const auto number = static_cast<std::int32_t>(format::GetU32(header + format::kVolumeNumberOffset));
    if (number != Disk_)
        return RefuseVolume(F, "volume " + std::to_string(number) + " where volume " + std::to_string(Disk_) +
                                   " was expected");
    // Volume 1 gives the stamp, so it always matches there (even a NaN).
    const double stamp = format::GetDouble(header + format::kStampOffset);
    if (Disk_ != 1 && stamp != Stamp_) return RefuseVolume(F, "a volume of another pack");
    if (Disk_ == 1) {
        Stamp_ = stamp;
        if (!ReadPackHeaderBlock(F)) return RefuseVolume(F, "its pack header block is cut short");
    }
    return true;
}

bool TCustomPack::RefuseVolume(platform::File& F, std::string reason) {
    FailureReason_ = std::move(reason);
    F.Close();
    return false;
}

// Volume 1's pack header block: allocated and owned when the component holds
// none, otherwise it must have the size of the one it holds. A block that is
// cut short is not kept.
bool TCustomPack::ReadPackHeaderBlock(platform::File& F) {
    HeaderBlockRead_ = false;
    std::uint8_t sizeField[format::kHeaderBlockSizeField];
    if (F.Read(sizeField, sizeof sizeField) != static_cast<std::int64_t>(sizeof sizeField)) return false;
    std::uint16_t n = format::GetU16(sizeField);
    if (n == 0) return true;
    bool allocated = PackHeaderSize_ == 0;
    if (allocated) {
        PackHeader_ = new std::uint8_t[n];
        PackHeaderSize_ = n;
        PackHeaderOwned_ = true;
    } else if (PackHeaderSize_ != n) {
        throw EPackHeaderMismatch();
    }
    bool ok = F.Read(PackHeader_, PackHeaderSize_) == PackHeaderSize_;
    if (!ok && allocated) FreePackHeader();
    HeaderBlockRead_ = ok;
    return ok;
}

bool TCustomPack::WriteVolumeHeader(platform::File& F) {
    if (VolumeName_.empty()) VolumeName_ = PackFileName;
    if (Disk_ == 1) Stamp_ = platform::NowStamp();
    std::uint8_t header[format::kVolumeHeaderSize] = {};
    {
        // What the disk holds now; any error here just means "not this pack".
        platform::File existing;
        if (existing.OpenRegular(VolumeName_) &&
            existing.Read(header, sizeof header) == static_cast<std::int64_t>(sizeof header) &&
            std::equal(format::kSignature.begin(), format::kSignature.end(), header) &&
            format::GetDouble(header + format::kStampOffset) == Stamp_) {
            F.Close();
            return false;
        }
    }
    std::fill(std::begin(header), std::end(header), 0);
    std::copy(format::kSignature.begin(), format::kSignature.end(), header);
    format::PutDouble(header + format::kStampOffset, Stamp_);
    format::PutU32(header + format::kVolumeNumberOffset, static_cast<std::uint32_t>(Disk_));
    // The volume is written under a temporary name in its folder, so that
    // whatever the name holds stays until the volume is complete.
    if (!Volume_->Open(VolumeName_, F, kVolumeRules)) return false;
    bool ok = F.Write(header, sizeof header) == static_cast<std::int64_t>(sizeof header);
    if (Disk_ == 1) {
        std::uint8_t sizeField[format::kHeaderBlockSizeField];
        format::PutU16(sizeField, PackHeaderSize_);
        ok = F.Write(sizeField, sizeof sizeField) == static_cast<std::int64_t>(sizeof sizeField) && ok;
        if (PackHeaderSize_ > 0) ok = F.Write(PackHeader_, PackHeaderSize_) == PackHeaderSize_ && ok;
    }
    if (!ok) Volume_->Discard();
    return ok;
}

bool TCustomPack::CloseVolume(platform::File& F) {
    NameCompleteVolumes();
    return Volume_->IsOpen() ? Volume_->Commit() : F.Close();
}

bool TCustomPack::SetVolumeAside(platform::File& F) {
    if (!Volume_->IsOpen()) return F.Close();
    if (!Volume_->Finish()) return false;
    CompleteVolumes_.push_back(std::move(Volume_));
    Volume_ = std::make_unique<platform::ReplacingOutput>();
    return true;
}

// Each volume's target was taken when it was opened (through a link at
// PackFileName, where it pointed then), so each goes where it was written.
void TCustomPack::NameCompleteVolumes() {
    for (auto& volume : CompleteVolumes_)
        if (!volume->Commit()) throw EInOutError("Cannot close " + VolumeName_);
    CompleteVolumes_.clear();
}

void TCustomPack::DiscardVolumes() {
    Volume_->Discard();
    CompleteVolumes_.clear();  // each removes its temporary file
}

// A record that is cut short, or whose Size is negative, is refused: it gives
// False, and Unpack ends there instead of guessing where a next record starts.
// At the end of the volume the read finds no record, and that gives False too.
bool TCustomPack::ReadEntry(TEntry& entry, platform::File& F) {
    std::uint8_t fixed[format::kEntryFixedSize];
    if (F.Read(fixed, sizeof fixed) != static_cast<std::int64_t>(sizeof fixed)) return false;
    entry.Size = static_cast<std::int32_t>(format::GetU32(fixed + format::kEntrySizeOffset));
    entry.Attr = format::GetU32(fixed + format::kEntryAttrOffset);
    entry.Time = format::GetU32(fixed + format::kEntryTimeOffset);
    std::size_t length = fixed[format::kEntryNameLengthOffset];
    std::string name(length, '\0');
    if (length > 0 && F.Read(name.data(), length) != static_cast<std::int64_t>(length)) return false;
    std::replace(name.begin(), name.end(), format::kStoredSeparator, kSeparator);
    entry.Name = name;
    return entry.Size >= 0;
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
    Ahead_.clear();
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
    AheadWindow_ = RestoreAheadThreads() > 1 ? kAheadEntries : 0;
    AheadStopped_ = false;
    RenamedInARow_ = 0;
    bool failed = false;
    for (;;) {
        std::optional<TAheadEntry> ahead = TakeAhead();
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
    if (!PackFile.Close()) throw EInOutError("Cannot close " + VolumeName_);
    if (Cursor_) MissingEntries_ = Cursor_->Unmatched();
    return !failed && MissingEntries_ == 0;
}

// ---- restoring ahead ------------------------------------------------------------

std::unique_ptr<TCustomPack::TRestoreAhead> TCustomPack::RestoreAhead(const TEntry&, const TManifestFile*,
                                                                      const std::string&,
                                                                      const TPackTargets::TLocation&, TStoredBytes) {
    return nullptr;
}

std::shared_ptr<const platform::File> TCustomPack::VolumeReader() {
    if (!VolumeReader_) {
        auto reader = std::make_shared<platform::File>();
        if (!reader->Duplicate(PackFile)) return nullptr;
        VolumeReader_ = std::move(reader);
    }
    return VolumeReader_;
}

std::int64_t TCustomPack::ReadVolumeSize() const {
    // A volume being read does not change; its size is read once.
    if (ReadVolumeSize_ < 0) ReadVolumeSize_ = SizeOf(PackFile);
    return ReadVolumeSize_;
}

void TCustomPack::ForgetReadVolume() {
    ReadVolumeSize_ = -1;
    VolumeReader_.reset();
}

std::optional<TStoredBytes> TCustomPack::TakeStoredBytes() {
    if (!StoredOffer_) return std::nullopt;
    TStoredBytes stored {VolumeReader(), *StoredOffer_, Entry_.Size};
    if (!stored.volume || !PackFile.Seek(stored.offset + stored.size)) return std::nullopt;
    StoredOffer_.reset();
    StoredTaken_ = true;
    return stored;
}

std::optional<TCustomPack::TAheadEntry> TCustomPack::TakeAhead() {
    if (AheadWindow_ > 0 && !AheadStopped_) ReadAhead();
    if (Ahead_.empty()) {
        // The next entry is read at its turn; reading ahead goes on after it.
        AheadStopped_ = false;
        return std::nullopt;
    }
    std::optional<TAheadEntry> next(std::move(Ahead_.front()));
    Ahead_.pop_front();
    return next;
}

bool TCustomPack::RestoringAhead() const {
    return std::any_of(Ahead_.begin(), Ahead_.end(), [](const TAheadEntry& a) { return a.work != nullptr; });
}

void TCustomPack::ReadAhead() {
    // With nothing read ahead, the manifest cursor stands where the entries
    // read ahead start.
    if (Ahead_.empty()) {
        AheadCursor_.reset();
        if (Cursor_) AheadCursor_.emplace(*Cursor_);
    }
    std::int64_t bytes = 0;
    for (const TAheadEntry& a : Ahead_) bytes += a.bytes;
    // Entries are read ahead in runs, whose folders are looked at once per
    // run; short ones, so that the threads always find entries to restore.
    if (!Ahead_.empty() && Ahead_.size() + kAheadRun > AheadWindow_) return;
    while (Ahead_.size() < AheadWindow_ && bytes < kAheadBytes && PackFile.IsOpen() &&
           PositionOf(PackFile) < ReadVolumeSize()) {
        const std::int64_t start = PositionOf(PackFile);
        TAheadEntry a;
        if (!ReadOneAhead(a)) {
            a.work.reset();
            if (!PackFile.Seek(start)) throw EInOutError("Cannot seek in " + VolumeName_);
            AheadStopped_ = true;
            return;
        }
        bytes += a.bytes;
        Ahead_.push_back(std::move(a));
    }
}

// The entry's stored bytes must lie on this volume: reading ahead never
// asks for a disk.
bool TCustomPack::ReadOneAhead(TAheadEntry& a) {
    if (!ReadEntry(a.entry, PackFile)) return false;
    a.dataPos = PositionOf(PackFile);
    const std::int64_t end = a.dataPos + a.entry.Size;
    if (end > ReadVolumeSize()) return false;
    a.percentBefore = VolumePercent();
    std::optional<TManifestCursor> cursor = AheadCursor_;
    if (cursor) a.record = cursor->Next(a.entry.Name);
    a.selected = Selects(a.entry);
    if (a.selected) {
        a.target = AheadTarget(TargetOf(a.entry));
        Targets_.SetDirectory(Directory);
        a.where = Targets_.Locate(a.target);
        if (a.where.place == TFolderPlace::Outside) return false;
        // A folder not made yet may be made by OnOpen (or CreateFolders)
        // before the entry's turn: the entry is restored meanwhile in the
        // nearest folder above that is made. Without one, it is started once
        // its folder is made (or restored at its turn), and those after it
        // can still be done ahead.
        a.waitsForFolder = a.where.place == TFolderPlace::NotMade && !a.where.madeAbove;
        if (!a.waitsForFolder) {
            TargetChecked(a.target);
            if (!StartAhead(a)) return false;
        }
    }
    if (!PackFile.Seek(end)) return false;
    a.percentAfter = VolumePercent();
    if (cursor) AheadCursor_.emplace(*cursor);
    return true;
}

// Starts restoring a selected entry read ahead, whose folder is made.
bool TCustomPack::StartAhead(TAheadEntry& a) {
    TStoredBytes stored {VolumeReader(), a.dataPos, a.entry.Size};
    if (!stored.volume) return false;
    a.work = RestoreAhead(a.entry, a.record, a.target, a.where, std::move(stored));
    if (!a.work) return false;
    a.bytes = a.record ? static_cast<std::int64_t>(a.record->Size) : a.entry.Size;
    return true;
}

// The folder of `target` and those above it are made: the entries read ahead
// that wait for one of these start now.
void TCustomPack::StartWaitingAhead(const std::string& target) {
    const std::string made = platform::DirectoryOf(target);
    for (TAheadEntry& a : Ahead_) {
        if (!a.waitsForFolder) continue;
        const std::string folder = platform::DirectoryOf(a.target);
        const bool madeNow = made.compare(0, folder.size(), folder) == 0 &&
                             (made.size() == folder.size() || made[folder.size()] == kSeparator);
        if (!madeNow) continue;
        a.where = Targets_.Locate(a.target);
        if (a.where.place != TFolderPlace::Inside) continue;
        a.waitsForFolder = false;
        // One that cannot be started is restored at its turn.
        StartAhead(a);
    }
}

bool TCustomPack::PlaceAhead(TAheadEntry& ahead, const ShortString& target) {
    if (!ahead.work || !(target == ahead.target) || ahead.record != EntryRecord_ ||
        EntryCheck_ == TEntryCheck::NotInManifest)
        return false;
    Targets_.SetDirectory(Directory);
    const TPackTargets::TLocation where = Targets_.Locate(target, CreateFolders);
    if (where.place != TFolderPlace::Inside) return false;
    std::uint32_t crc = 0;
    std::int64_t size = 0;
    try {
        if (!ahead.work->Wait(crc, size)) return false;
    } catch (const std::exception&) {
        // Letting messages run raised (an interrupt request): the entry is
        // restored here instead, where that is seen again.
        return false;
    }
    BeginEntryCheck(EntryRecord_);
    TakeEntryCheck(crc, size);
    return FinishEntryCheck() && Targets_.StillInPlace(where) && ahead.work->Commit(where.at);
}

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

std::int32_t TCustomPack::VolumePercent() const {
    std::int64_t size = ReadVolumeSize();
    if (size <= 0) return 100;
    return static_cast<std::int32_t>(std::min<std::int64_t>(PositionOf(PackFile), size) * 100 / size);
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

// An entry restored ahead that cannot be put in place as it is goes back to
// its stored bytes and is restored here.
bool TCustomPack::ExtractEntry(std::optional<TAheadEntry>& ahead) {
    ShortString target = TargetOf(Entry_);
    const ShortString proposed = target;
    if (OnOpen) OnOpen(*this, target);
    if (!ahead) return ExtractTo(target, proposed);
    if (PlaceAhead(*ahead, target)) {
        EntryRestored(target);
        return true;
    }
    // A handler that names its own targets (entry after entry) gets none
    // restored ahead: the work would be done twice.
    RenamedInARow_ = target == ahead->target ? 0 : RenamedInARow_ + 1;
    if (RenamedInARow_ >= 2) AheadWindow_ = 0;
    // The entry is restored from its stored bytes, then the pack goes on
    // after the entries read ahead, unless that reading failed or reading
    // ahead has ended (their work is then dropped, and they are read again).
    const std::int64_t resume = PositionOf(PackFile);
    const std::int32_t disk = Disk_;
    ahead->work.reset();
    // The entries read ahead that wait for this entry's folder (made by OnOpen,
    // say) start now, while this one is restored here.
    if (AheadWindow_ > 0 && TargetPlace(target) == TFolderPlace::Inside) StartWaitingAhead(target);
    if (!PackFile.Seek(ahead->dataPos)) throw EInOutError("Cannot seek in " + VolumeName_);
    const bool ok = ExtractTo(target, proposed);
    if (AheadWindow_ > 0 && !Cancelled_ && PackFile.IsOpen() && Disk_ == disk &&
        PositionOf(PackFile) == ahead->dataPos + Entry_.Size) {
        if (!PackFile.Seek(resume)) throw EInOutError("Cannot seek in " + VolumeName_);
    } else {
        Ahead_.clear();
        AheadStopped_ = false;
        ahead.reset();
    }
    return ok;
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

void TCustomPack::SkipData(platform::File& F, std::int64_t Count) {
    std::int64_t size = SizeOf(F);
    std::int64_t pos = PositionOf(F);
    while (!Cancelled_ && pos + Count > size) {
        Count -= size - pos;
        if (RequestNextDisk(true, F)) {
            size = SizeOf(F);
            pos = PositionOf(F);
        }
    }
    if (!Cancelled_ && !F.Seek(pos + Count)) throw EInOutError("Cannot seek in " + VolumeName_);
}

void TCustomPack::ReadData(platform::File& F, std::uint8_t* Buf, std::int64_t Count) {
    try {
        std::int64_t got = F.Read(Buf, static_cast<std::size_t>(Count));
        while (!Cancelled_ && got < Count) {
            if (got < 0) throw EInOutError("Cannot read from " + VolumeName_);
            Count -= got;
            Buf += got;
            got = RequestNextDisk(true, F) ? F.Read(Buf, static_cast<std::size_t>(Count)) : 0;
        }
    } catch (const std::exception&) {
        // A read error inside stored bytes is reported only through Cancelled.
        Cancelled_ = true;
    }
}

// When writing, the complete volume waits under its temporary name while the
// next disk is asked for: Cancel leaves what its name held (the volume is
// removed with the pack), and OK gives it its name before the next volume is
// written, unless every volume waits for the pack to be complete.
bool TCustomPack::RequestNextDisk(bool Reading, platform::File& F) {
    if (!(Reading ? F.Close() : SetVolumeAside(F))) throw EInOutError("Cannot close " + VolumeName_);
    ++Disk_;
    platform::MessageBoxRequest request;
    request.title = kNextDiskTitle;
    request.text = NextDiskText(Disk_);
    request.icon = platform::MsgIcon::Information;
    request.buttons = platform::MsgButtons::OkCancel;
    do {
        if (platform::ShowMessageBox(request) != platform::MsgResult::Ok) {
            Cancelled_ = true;
            return false;
        }
        if (Reading) {
            ReadVolumeHeader(F);
        } else {
            if (!VolumesStayReachable) NameCompleteVolumes();
            WriteVolumeHeader(F);
        }
    } while (!F.IsOpen());
    return true;
}

}  // namespace pack
