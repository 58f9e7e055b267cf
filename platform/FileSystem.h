// SPDX-License-Identifier: MIT
// File-system services by name: existence, deletion, length and status, free
// space, the folder for temporary files, unique temporary files, and an output
// file that replaces its target only when it is committed.
//
// Failures come back through results (false, -1, an empty name or a Missing
// status) with errno set; nothing here throws but std::bad_alloc, and
// nothing reports through hooks.
#pragma once

#include <cstdint>
#include <ctime>
#include <memory>
#include <string>

#include "platform/File.h"
#include "platform/Folder.h"

namespace platform {

bool FileExists(const std::string& path);
// Whether anything at all is at `path`, a symbolic link to nothing included.
bool NameTaken(const std::string& path);
// Deletes a file (or symbolic link); true when it is gone afterwards.
bool DeleteFile(const std::string& path);
// Length in bytes of the named regular file, or -1 when it cannot be
// determined (errno says why: EISDIR for a folder, EINVAL for another kind).
std::int64_t FileLength(const std::string& path);
// `$TMPDIR`, else "/tmp"; without a trailing separator.
std::string TempDirectory();
// Creates a new unique empty file "<dir>/<prefix>XXXXXX" and returns its path
// (empty on failure). The file is left closed.
std::string NewTempFile(const std::string& dir, const std::string& prefix);
// The folder part of a path ("." when it has none).
std::string DirectoryOf(const std::string& path);
// The system's text for the error of the call that failed last on this
// thread (errno), for messages that say why a file could not be used.
std::string LastErrorText();

// What a name holds, following symbolic links.
enum class FileKind { Missing, Regular, Directory, Other };
struct FileStatus {
    FileKind kind = FileKind::Missing;  // Missing also when it cannot be read
    std::int64_t size = 0;
    unsigned mode = 0;  // permission bits and file type, as the system gives them
    std::time_t modified = 0;
    std::int64_t modifiedNs = 0;  // the nanoseconds of `modified` within its second
    // The file's identity and last change of content or status (to the
    // nanosecond): equal for two looks at one name when nothing touched the
    // file in between.
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    std::int64_t changedNs = 0;
    bool SameVersion(const FileStatus& other) const {
        return kind == other.kind && size == other.size && device == other.device && inode == other.inode &&
               changedNs == other.changedNs && modified == other.modified;
    }
};
FileStatus StatusOf(const std::string& path);
// Gives the open file `file` the permission bits of `source` (read, write and
// execute for user, group and others: never set-user-ID, set-group-ID or
// sticky) and its modification time; false when either cannot be set.
bool TakePermissionsAndTime(const File& file, const FileStatus& source);

// Free space of the disk that holds an open file: the bytes available to this
// process and the file system's allocation unit. False when it cannot be read.
struct DiskSpace {
    std::int64_t available = 0;
    std::int64_t unit = 0;
};
bool FreeSpaceOf(const File& file, DiskSpace& space);

// How an output treats what it finds at its name.
struct OutputRules {
    // A symbolic link is followed (its target is the output) or is itself
    // what gets replaced (never writing through a link: extracted entries).
    enum class Link { Follow, Replace } link = Link::Follow;
    // A device, FIFO or socket is written in place (an output the user
    // named), refused (pack volumes), or replaced by the new file without
    // being opened (extracted entries, as tar does).
    enum class Special { WriteInPlace, Refuse, Replace } special = Special::WriteInPlace;
};

// A name inside an open folder: an output reached through folder
// descriptors, which a folder swapped for a link cannot redirect. The folder
// is shared, so that work on other threads keeps it open.
struct NameIn {
    std::shared_ptr<const Folder> folder;
    std::string name;  // one name, no '/'
    explicit operator bool() const { return folder != nullptr; }
    // folder/name, for messages.
    std::string Path() const;
};

// An output file that replaces its target only when it is committed; the one
// rule for every output the system writes:
// - A missing name is written into a new file that has no name yet (where
//   the file system makes such files) in the target's folder, and Commit()
//   links it in under the target; nothing is left of it when it is discarded,
//   even after its folder was moved or the process ended.
// - A regular file (or a missing name, where no unnamed file can be made) is
//   written under a unique temporary name in the same folder and renamed over
//   the target by Commit(). A replaced file's permission bits (read, write
//   and execute only: never set-user-ID, set-group-ID or sticky, which new
//   content must not inherit) carry over, and its owner and group where the
//   process may set them.
// - A device, FIFO or socket is opened and written in place: no temporary, no
//   rename (or, by the rules, refused, or replaced without being opened).
// - A symbolic link is followed and the rule applied to what it points at, so
//   the link stays (or, by the rules, the link itself is replaced).
// - Where no temporary can be made beside a regular file (say its folder is
//   not writable) but the file itself is writable, it is written in place.
// Destroyed or discarded uncommitted, the temporary file is removed and the
// target is untouched (a target written in place keeps what was written).
class ReplacingOutput {
public:
    ReplacingOutput() = default;
    ~ReplacingOutput() { Discard(); }
    ReplacingOutput(const ReplacingOutput&) = delete;
    ReplacingOutput& operator=(const ReplacingOutput&) = delete;

    // Opens the output for `target` in a file of its own; false when it cannot.
    bool Open(const std::string& target, OutputRules rules = {});
    // The same, opening `file` (owned by the caller, who keeps it alive until
    // Commit or Discard) instead.
    bool Open(const std::string& target, File& file, OutputRules rules = {});
    // The same for the name `at` inside its open folder: every look, the
    // temporary file and the rename go through the folder's descriptor.
    bool Open(const NameIn& at, File& file, OutputRules rules = {});
    bool Open(const NameIn& at, OutputRules rules = {}) { return Open(at, own_, rules); }
    // Opens a new file of its own for `target`, whose folder may not be made
    // yet, in `folder` (on the same file system; unnamed, or under a temporary
    // name): false when something is at `target` already. Commit moves it in
    // only while nothing is there and the folder is made; else it fails (and
    // discards).
    bool OpenElsewhere(const std::string& target, const std::string& folder);
    // The same in the open folder `folder`, for a target whose folder is not
    // open yet: CommitAt names it once it is.
    bool OpenElsewhere(std::shared_ptr<const Folder> folder);
    // Writes into the open file `file` (owned by the caller), from its
    // position, instead of into a file for a target: Commit and Finish leave
    // it open as it is, and Discard leaves it to the caller to drop.
    void OpenInto(File& file);
    File& file() { return *file_; }
    // Closes the file and puts it in place; false (and discarded) on failure.
    bool Commit();
    // Commit, for an output opened elsewhere in an open folder, moving it in
    // at `at` (only while nothing is there).
    bool CommitAt(const NameIn& at);
    // Closes the file, keeping it under its temporary name until Commit or
    // Discard; false (and discarded) when closing fails. A caller's File is
    // closed either way (a file without a name yet stays open in the
    // output's own until Commit or Discard).
    bool Finish();
    // Closes the file and removes the temporary file.
    void Discard();

    // True while an output is open.
    bool IsOpen() const { return active_ && file_->IsOpen(); }
    // True when the output goes straight into its target (no rename).
    bool InPlace() const { return IsOpen() && temp_.empty() && !unnamed_; }
    // True when the target is a device, FIFO or socket (written in place).
    bool Special() const { return special_; }
    // Bytes of disk space that the replaced file frees once Commit renames
    // over it (0 when nothing is replaced or its blocks stay in use).
    std::int64_t ReplacedBytes() const { return replacedBytes_; }

private:
    bool OpenFor(OutputRules rules);
    // The descriptors of the target's folder and of the folder that holds
    // the temporary file (AT_FDCWD: names are paths).
    int TargetDir() const;
    int TempDir() const;
    bool OpenTemporary(const std::string& dir);
    bool OpenUnnamed(const std::string& dir);
    bool LinkUnnamed(const std::string& name) const;
    bool CommitUnnamed();
    bool OpenInPlace(const std::string& path, bool empty);
    void Reset();

    File own_;
    File* file_ = &own_;
    std::shared_ptr<const Folder> at_;      // the target's folder (none: target_ is a path)
    std::shared_ptr<const Folder> tempAt_;  // where the temporary file is (none: by path)
    std::string target_;
    std::string temp_;
    bool elsewhere_ = false;  // opened by OpenElsewhere
    bool unnamed_ = false;    // a new file that has no name until Commit links it in
    bool into_ = false;       // opened by OpenInto
    bool active_ = false;  // between a successful Open and Commit or Discard
    bool finished_ = false;  // closed by Finish, waiting for Commit
    bool special_ = false;
    std::int64_t replacedBytes_ = 0;
};

}  // namespace platform
