// SPDX-License-Identifier: MIT
// TCustomPack::Pack: chooses files on disk from Items and Excludes, and writes
// them as a pack on one volume or several. The volume writer keeps the two
// rules the reader relies on: an entry record is never split between volumes,
// and no volume but the last ends right after an entry's stored bytes.
#include "pack/cPack.h"

#include <algorithm>
#include <filesystem>
#include <functional>

#include "platform/FileSystem.h"
#include "platform/FileTimes.h"

namespace pack {

namespace fs = std::filesystem;

// Writes the byte stream of a pack across volumes.
//
// How the spanning rules are kept: the last stored byte of every entry is held
// back. It is written together with the next entry record, as one unit that
// never crosses a volume end; when the unit does not fit, it moves whole to the
// next volume, so the volume before ends inside the held-back entry's stored
// bytes (one stored byte is carried over). Records of entries without stored
// bytes join the unit too, since such an entry has no byte to carry. The last
// unit is written when the pack is finished. The room of a volume is
// VolumeSize when the application set one, otherwise the free space of the
// disk; a write that comes up short on a disk with free-space room also ends
// the volume (a unit cut that way is taken back first), and a disk too full
// for anything after its volume header is asked for again.
class TCustomPack::Writer {
public:
    explicit Writer(TCustomPack& pack) : pack_(pack), F_(pack.PackFile) {}

    // Volume 1 with its header and the pack header block.
    void Begin() {
        pack_.Disk_ = 1;
        if (!pack_.WriteVolumeHeader(F_)) {
            F_.Close();
            if (platform::StatusOf(pack_.VolumeName()).kind == platform::FileKind::Other)
                throw EInOutError("Cannot create " + pack_.VolumeName() + ": not a regular file");
            throw EInOutError("Cannot create " + pack_.VolumeName());
        }
        volumeStart_ = PositionOf();
    }

    // Adds one entry: its record, then its stored bytes from `source`. False
    // when the pack was cancelled on the next-disk prompt or by an interrupt.
    bool AddEntry(const std::vector<std::uint8_t>& record, std::int64_t size,
                  const std::function<std::int64_t(std::uint8_t*, std::size_t)>& read) {
        pending_.insert(pending_.end(), record.begin(), record.end());
        if (size == 0) return true;
        if (!WriteUnit()) return false;
        std::int64_t left = size;
        while (left > 0) {
            if (pack_.StopRequested()) return false;
            std::size_t count = static_cast<std::size_t>(std::min<std::int64_t>(left, format::kBlockSize));
            read(pack_.Buffer_.get(), count);
            left -= static_cast<std::int64_t>(count);
            // The last byte of the entry stays back for the next unit.
            std::size_t now = left == 0 ? count - 1 : count;
            if (!WriteSpanning(pack_.Buffer_.get(), now)) return false;
            if (left == 0) pending_.push_back(pack_.Buffer_[count - 1]);
        }
        return true;
    }

    // Writes what is held back and puts the last volume in place.
    bool Finish() {
        if (!pending_.empty() && !WriteUnit()) return false;
        if (!pack_.CloseVolume(F_)) throw EInOutError("Cannot close " + pack_.VolumeName());
        return true;
    }

    // After a cancel or a failure: the volume being written and the complete
    // ones that have not taken their names yet are removed (their temporary
    // files); what their names held before stays.
    void Abandon() {
        pack_.DiscardVolumes();
        F_.Close();
    }

private:
    std::int64_t PositionOf() const {
        std::int64_t pos = F_.Position();
        if (pos < 0) throw EInOutError("Cannot read the position in " + pack_.VolumeName());
        return pos;
    }

    std::int64_t Room() const {
        std::int64_t pos = PositionOf();
        if (pack_.VolumeSize > 0) return std::max<std::int64_t>(0, pack_.VolumeSize - pos);
        // While plenty is free, the room is counted down from the last
        // reading by what was written since, rather than asked of the disk
        // for every block: a disk that others fill meanwhile shows in a
        // short write, which ends the volume as a full disk does.
        if (freeAt_ >= 0 && pos >= freeAt_ && freeRoom_ - (pos - freeAt_) >= kCountedRoom)
            return freeRoom_ - (pos - freeAt_);
        platform::DiskSpace space;
        if (!platform::FreeSpaceOf(F_, space))
            throw EInOutError("Cannot read the free space of " + pack_.VolumeName());
        // The file the volume replaces gives its space back; one allocation
        // unit stays in reserve for the file system's own bookkeeping.
        std::int64_t free = space.available + pack_.Volume_->ReplacedBytes();
        freeAt_ = pos;
        freeRoom_ = std::max<std::int64_t>(0, free - space.unit);
        return freeRoom_;
    }

    bool Fresh() const { return PositionOf() == volumeStart_; }

    bool NextVolume() {
        freeAt_ = -1;
        if (!pack_.RequestNextDisk(false, F_)) return false;
        volumeStart_ = PositionOf();
        return true;
    }

    // A disk that cannot take even the first bytes after its volume header.
    // With a set volume size every volume is like it, so that is an error;
    // with free-space room the disk is too full: its volume is removed and
    // the same disk number is asked for again.
    bool RetryFreshVolume() {
        if (pack_.VolumeSize > 0 || pack_.Disk_ == 1) TooSmall();
        pack_.Volume_->Discard();
        --pack_.Disk_;
        return NextVolume();
    }

    [[noreturn]] void TooSmall() const {
        throw EInOutError("Volume too small for the next entry record of " + pack_.VolumeName());
    }

    void WriteFailed() const { throw EInOutError("Cannot write to " + pack_.VolumeName()); }

    // Writes pending_ whole on one volume, moving to the next when it does not fit.
    bool WriteUnit() {
        for (;;) {
            auto size = static_cast<std::int64_t>(pending_.size());
            if (size > Room()) {
                if (!heldByte()) TooSmall();
                if (!(Fresh() ? RetryFreshVolume() : NextVolume())) return false;
                continue;
            }
            std::int64_t start = PositionOf();
            std::int64_t written = F_.Write(pending_.data(), pending_.size());
            if (written == size) break;
            if (pack_.VolumeSize > 0) WriteFailed();
            // The disk filled up before the unit was whole: take it back.
            if (!F_.Truncate(start) || !F_.Seek(start)) WriteFailed();
            if (!(Fresh() ? RetryFreshVolume() : NextVolume())) return false;
        }
        pending_.clear();
        return true;
    }

    // True when pending_ starts with a held-back stored byte (not a record at
    // the start of the pack), so the unit may move to another volume.
    bool heldByte() const { return anyStoredBytes_; }

    // Writes stored bytes, which may be cut at any volume end.
    bool WriteSpanning(const std::uint8_t* data, std::size_t count) {
        anyStoredBytes_ = true;
        while (count > 0) {
            std::int64_t room = Room();
            if (room == 0) {
                if (!(Fresh() ? RetryFreshVolume() : NextVolume())) return false;
                continue;
            }
            std::size_t now = static_cast<std::size_t>(std::min<std::int64_t>(room, static_cast<std::int64_t>(count)));
            std::int64_t written = F_.Write(data, now);
            if (written < 0) written = 0;
            if (written < static_cast<std::int64_t>(now)) {
                if (pack_.VolumeSize > 0) WriteFailed();
                if (!(written == 0 && Fresh() ? RetryFreshVolume() : NextVolume())) return false;
            }
            data += written;
            count -= static_cast<std::size_t>(written);
        }
        return true;
    }

    // Below this much room the disk is asked for its free space before every write.
    static constexpr std::int64_t kCountedRoom = 16 << 20;

    TCustomPack& pack_;
    platform::File& F_;
    // The room read from the disk last, at the position freeAt_ (-1: none
    // read on this volume).
    mutable std::int64_t freeAt_ = -1;
    mutable std::int64_t freeRoom_ = 0;
    std::vector<std::uint8_t> pending_;
    std::int64_t volumeStart_ = 0;
    bool anyStoredBytes_ = false;
};

namespace {
constexpr char kSeparator = '/';

bool HasWildcard(const std::string& text) { return text.find_first_of("*?") != std::string::npos; }

std::string BaseName(const std::string& path) {
    auto slash = path.find_last_of(kSeparator);
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string WithoutTrailingSeparators(std::string path) {
    while (path.size() > 1 && path.back() == kSeparator) path.pop_back();
    return path;
}

std::string JoinFolder(const std::string& folder, const std::string& name) {
    if (folder.empty()) return name;
    return folder.back() == kSeparator ? folder + name : folder + kSeparator + name;
}

// A path in a form that names one file one way, so the pack never packs itself.
std::string PathKey(const std::string& path) {
    std::error_code ec;
    auto key = fs::weakly_canonical(fs::absolute(path, ec), ec);
    return ec ? path : key.string();
}

// A file found in a folder, and whether its name is a symbolic link.
struct ListedFile {
    std::string name;
    bool link = false;
    friend bool operator<(const ListedFile& a, const ListedFile& b) { return a.name < b.name; }
};

// The key of a file listed in the folder whose key is `folderKey`: a name
// that is no link adds itself to the folder's key, which spares resolving the
// path of every file again.
std::string ListedKey(const std::string& folderKey, const std::string& path, const ListedFile& file) {
    return file.link ? PathKey(path) : JoinFolder(folderKey, file.name);
}

// Names in one folder, sorted, split into files and subfolders. Symbolic
// links to folders are not descended (they could loop); links to files count
// as the files they name.
void ListFolder(const std::string& folder, std::vector<ListedFile>& files, std::vector<std::string>& folders) {
    std::error_code ec;
    fs::directory_iterator it(folder.empty() ? "." : folder, ec), end;
    for (; !ec && it != end; it.increment(ec)) {
        std::string name = it->path().filename().string();
        std::error_code sec;
        const bool link = it->is_symlink(sec);
        if (!link && it->is_directory(sec))
            folders.push_back(name);
        else if (it->is_regular_file(sec))
            files.push_back({name, link});
    }
    std::sort(files.begin(), files.end());
    std::sort(folders.begin(), folders.end());
}

// Calls `add` with the path, the path relative to the first folder and the
// key of every file in `folder` and below; `folderKey` is the folder's key.
void WalkFolder(const std::string& folder, const std::string& relative, const std::string& folderKey,
                const std::function<void(const std::string&, const std::string&, const std::string&)>& add) {
    std::vector<ListedFile> files;
    std::vector<std::string> folders;
    ListFolder(folder, files, folders);
    for (const auto& file : files) {
        const std::string path = JoinFolder(folder, file.name);
        add(path, JoinFolder(relative, file.name), ListedKey(folderKey, path, file));
    }
    for (const auto& name : folders)
        WalkFolder(JoinFolder(folder, name), JoinFolder(relative, name), JoinFolder(folderKey, name), add);
}

std::vector<std::uint8_t> EntryRecord(std::uint32_t size, std::uint32_t attr, std::uint32_t time,
                                      const std::string& name) {
    std::vector<std::uint8_t> record(format::kEntryFixedSize + name.size());
    format::PutU32(record.data() + format::kEntrySizeOffset, size);
    format::PutU32(record.data() + format::kEntryAttrOffset, attr);
    format::PutU32(record.data() + format::kEntryTimeOffset, time);
    record[format::kEntryNameLengthOffset] = static_cast<std::uint8_t>(name.size());
    std::copy(name.begin(), name.end(), record.begin() + format::kEntryFixedSize);
    return record;
}
}  // namespace

// ---- choosing files -----------------------------------------------------------

void TCustomPack::AddChosen(const std::string& path, const std::string& relative, const std::string& key,
                            const std::string& mask) {
    if (RelativeNames_.count(path)) return;
    TSelectQuery query {path, {}, mask, true};
    if (OnSelect) query.Stored = NameToStore(path, relative, kSeparator);
    if (!(OnSelect ? OnSelect(*this, query) : SelectedByMasks(query))) return;
    if ((key.empty() ? PathKey(path) : key) == PackPathKey_) return;
    RelativeNames_.emplace(path, relative);
    FileList.push_back(path);
}

// An exclude mask without a folder is matched against the file name alone, in
// any folder; one with a folder against the file's path, the folders compared
// as paths ("./src/*.key", "src/*.key" and the absolute form are one folder).
bool TCustomPack::IsExcludedFile(const std::string& path) const {
    return std::any_of(Excludes.begin(), Excludes.end(), [&](const std::string& mask) {
        bool hasFolder = mask.find(kSeparator) != std::string::npos;
        return hasFolder ? MatchPathMask(mask, path) : MatchMask(mask, BaseName(path));
    });
}

// A folder chooses every file in it and in all its subfolders (names relative
// to that folder). A mask chooses the matching files of the folder it names,
// without descending. A plain file name chooses that file; one that does not
// exist is still chosen, so that packing it fails with OnError.
void TCustomPack::ChooseFromItem(const std::string& item) {
    std::error_code ec;
    if (!HasWildcard(item) && fs::is_directory(item, ec)) {
        std::string folder = WithoutTrailingSeparators(item);
        WalkFolder(folder, "", PathKey(folder),
                   [this](const std::string& p, const std::string& r, const std::string& k) { AddChosen(p, r, k); });
        return;
    }
    auto slash = item.find_last_of(kSeparator);
    std::string folder = slash == std::string::npos ? "" : item.substr(0, slash + 1);
    std::string mask = slash == std::string::npos ? item : item.substr(slash + 1);
    if (!HasWildcard(mask)) {
        AddChosen(item, mask);
        return;
    }
    std::vector<ListedFile> files;
    std::vector<std::string> folders;
    ListFolder(folder, files, folders);
    const std::string folderKey = PathKey(folder.empty() ? "." : WithoutTrailingSeparators(folder));
    for (const auto& file : files) {
        const std::string path = JoinFolder(folder, file.name);
        AddChosen(path, file.name, ListedKey(folderKey, path, file), mask);
    }
}

void TCustomPack::ChooseFiles() {
    FileList.clear();
    RelativeNames_.clear();
    PackPathKey_ = PathKey(VolumeName());
    for (const auto& item : Items)
        if (!item.empty()) ChooseFromItem(item);
}

// poNone: the file name; poFullPath: the absolute path without its leading
// separator; poRelative: the path below the folder that chose it (a file that
// the OnPrepared handler added keeps its file name). '\' between folders.
ShortString TCustomPack::StoredName(const std::string& path) const {
    std::string name = NameInPack(path);
    std::replace(name.begin(), name.end(), kSeparator, format::kStoredSeparator);
    return ShortString(name);
}

std::string TCustomPack::NameInPack(const std::string& path) const {
    auto it = RelativeNames_.find(path);
    return NameToStore(path, it != RelativeNames_.end() ? it->second : BaseName(path), kSeparator);
}

std::string TCustomPack::NameToStore(const std::string& path, const std::string& relative, char separator) const {
    std::string name;
    switch (PathOption) {
        case TPathOption::poNone: name = BaseName(path); break;
        case TPathOption::poFullPath: {
            std::error_code ec;
            name = fs::absolute(path, ec).lexically_normal().string();
            if (ec) name = path;
            name.erase(0, name.find_first_not_of(kSeparator));
            break;
        }
        case TPathOption::poRelative: name = relative; break;
    }
    std::replace(name.begin(), name.end(), kSeparator, separator);
    return name;
}

// ---- the pack operation ---------------------------------------------------------

// Writes the pack. OnPrepared sees FileList before anything is written;
// OnProgress comes before each file (percent of files done) and once at the
// end with an empty name and 100, and its Cancel stops the pack. A file that
// cannot be read, is too large for the format or whose stored name would be
// longer than a record holds fails with OnError (FailureReason says why) and
// the rest go on. True only when every chosen file was stored. Every volume is
// written under a temporary name and takes its name only once complete: the
// last when the pack is, the others when the next disk is asked for and the
// answer is OK (or with the last, when VolumesStayReachable). After a cancel
// or an exception the volumes that have not taken their names are removed,
// and whatever their names held stays.
bool TCustomPack::Pack() {
    Cancelled_ = false;
    VolumeName_ = PackFileName;
    Writer writer(*this);
    bool result = false;
    try {
        ChooseFiles();
        if (OnPrepared) OnPrepared(*this, FileList);
        LoadManifest();
        BeginWorkAhead();
        writer.Begin();
        result = PackFiles(writer);
        EndWorkAhead();
        if (Cancelled_) writer.Abandon();
    } catch (...) {
        EndWorkAhead();
        writer.Abandon();
        FireProgress(ShortString(), 100);
        throw;
    }
    FireProgress(ShortString(), 100);
    return result && !Cancelled_;
}

bool TCustomPack::PackFiles(Writer& writer) {
    bool failed = false;
    const auto count = static_cast<std::int64_t>(FileList.size());
    for (std::int64_t i = 0; i < count; ++i) {
        const std::string path = FileList[static_cast<std::size_t>(i)];
        SourceIndex_ = static_cast<std::size_t>(i);
        FireProgress(path, static_cast<std::int32_t>(i * 100 / count));
        if (Cancelled_) return false;
        if (!PackOneFile(writer, path, static_cast<std::size_t>(i))) failed = true;
        if (Cancelled_) return false;
    }
    if (!writer.Finish()) return false;
    return !failed;
}

// Stores one file. Its record gets the file's attributes and date and time;
// Size is the number of bytes the source (the file, or its compressed form)
// holds. The source is closed on every path (TPackLz deletes its temporary file).
// With a manifest, the bytes read from the file must be those it describes: a
// file that changed since the manifest was made fails (its entry is stored).
bool TCustomPack::PackOneFile(Writer& writer, const std::string& path, std::size_t index) {
    EntryCheck_ = TEntryCheck::Unchecked;
    BeginEntryCheck(Manifest_ && index < Manifest_->Files.size() ? &Manifest_->Files[index] : nullptr);
    const platform::FileStatus st = platform::StatusOf(path);
    switch (st.kind) {
        case platform::FileKind::Regular: break;
        case platform::FileKind::Missing: return FailFile(path, platform::LastErrorText());
        case platform::FileKind::Directory: return FailFile(path, "it is a folder");
        case platform::FileKind::Other: return FailFile(path, "not a regular file");
    }
    // A name the record cannot hold whole fails its file: a cut name could
    // repeat another entry's and would restore somewhere else. So does a
    // backslash in a name on disk, which would come back as a separator.
    if (NameInPack(path).find(format::kStoredSeparator) != std::string::npos)
        return FailFile(path, "its name holds a backslash, which packs read as a folder separator");
    const ShortString name = StoredName(path);
    if (name.size() > format::kMaxNameLength)
        return FailFile(path, "its name in the pack would be longer than " +
                                  std::to_string(format::kMaxNameLength) + " bytes");
    platform::File source;
    std::string reason;
    try {
        if (!OpenSourceFile(path, source)) reason = platform::LastErrorText();
    } catch (const std::exception& e) {
        // The file could not be read or compressed: it fails alone, below
        // (an interrupt request cancels the pack instead).
        reason = e.what();
        StopRequested();
    }
    std::int64_t size = reason.empty() ? source.Size() : -1;
    if (reason.empty() && size < 0) reason = platform::LastErrorText();
    if (size > format::kMaxEntrySize) reason = "too large for a pack entry";
    bool stored = false;
    if (reason.empty()) {
        auto record = EntryRecord(static_cast<std::uint32_t>(size), platform::AttrFromMode(st.mode),
                                  platform::DosTimeFromUnix(st.modified), name);
        try {
            stored = CopySource(writer, source, size, record);
        } catch (...) {
            CloseSourceFile(path, source);
            throw;
        }
        if (!stored) reason = "it changed size while it was packed";
    }
    CloseSourceFile(path, source);
    if (stored && !FinishEntryCheck()) {
        stored = false;
        reason = "it changed while it was packed";
    }
    if (stored || Cancelled_) return stored;
    return FailFile(path, std::move(reason));
}

// Reports a file that was not stored; always false.
bool TCustomPack::FailFile(const std::string& path, std::string reason) {
    FailureReason_ = std::move(reason);
    if (OnError) OnError(*this, path);
    return false;
}

// Copies the source's bytes after the record. A source that gives fewer bytes
// than it held when it was measured (it shrank meanwhile) is padded with
// zeros so the pack stays readable, and the file counts as failed; so does a
// source that goes on past that size (it grew meanwhile).
bool TCustomPack::CopySource(Writer& writer, platform::File& source, std::int64_t size,
                             const std::vector<std::uint8_t>& record) {
    bool complete = true;
    auto read = [&](std::uint8_t* buffer, std::size_t count) {
        std::int64_t got = complete ? source.Read(buffer, count) : 0;
        if (got > 0 && StoresPlainBytes()) CheckPlainData(buffer, static_cast<std::size_t>(got));
        if (got < static_cast<std::int64_t>(count)) {
            complete = false;
            std::fill(buffer + std::max<std::int64_t>(got, 0), buffer + count, 0);
        }
        return got;
    };
    if (!writer.AddEntry(record, size, read)) return false;
    std::uint8_t beyond;
    return complete && source.Read(&beyond, 1) == 0;
}

}  // namespace pack
