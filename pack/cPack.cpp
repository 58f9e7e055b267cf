// SPDX-License-Identifier: MIT
// TCustomPack: the pack header block, names, masks and the selection, the
// base component's file operations and the checks against the manifest. The
// unpack driver is in cPackUnpack.cpp, the volumes in cPackVolumes.cpp, the
// pack operation in cPackWrite.cpp.
#include "pack/cPack.h"

#include <algorithm>
#include <filesystem>

#include "platform/FileSystem.h"
#include "platform/FileTimes.h"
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

}  // namespace pack
