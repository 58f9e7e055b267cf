// SPDX-License-Identifier: MIT
// Where an extracted entry goes, or why it may not: the pack's guard of the
// target folder. A target must name a place inside Directory (no "..", no
// absolute form, no drive letter); its folder is then reached from the open
// Directory one folder at a time, never through a symbolic link that leads
// outside, and the output is written relative to that open folder. A folder
// swapped for a link while the pack is extracted cannot redirect anything:
// what was opened stays what is written into, and whether it is still at its
// name is looked at again before the entry is put in place. The folders opened
// are kept for the entries after, which spares most per-entry system calls.
#pragma once

#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/FileSystem.h"
#include "platform/Folder.h"

namespace pack {

// Where the folder that will hold a target lies.
enum class TFolderPlace { Outside, Inside, NotMade };

class TPackTargets {
public:
    // A folder reached from Directory, with every name looked up on the way
    // and the identity found there, to see later that it is still in place.
    struct TLook {
        std::shared_ptr<const platform::Folder> in;
        std::string name;
        platform::FileId id;
    };
    struct TNode {
        std::shared_ptr<const platform::Folder> folder;
        std::shared_ptr<const TNode> parent;  // none: Directory itself
        std::vector<TLook> looks;
    };
    struct TLocation {
        TFolderPlace place = TFolderPlace::Outside;
        // Inside: the target's folder and its name there.
        std::shared_ptr<const TNode> node;
        platform::NameIn at;
        // NotMade: the nearest folder above that is made and inside (none:
        // not even Directory), and what is in the way when something is.
        std::shared_ptr<const platform::Folder> madeAbove;
        std::string reason;
    };

    // The reason of a target refused for its name or a link leading outside.
    static constexpr const char* kLeavesFolder = "its name leaves the target folder";
    // The reason of a target whose folder was moved away while it was written.
    static constexpr const char* kFolderMoved = "a folder of its path was replaced while it was extracted";

    // The folder targets go into; a change forgets every folder opened.
    void SetDirectory(const std::string& directory);
    // Closes every folder opened: the next look starts from Directory afresh.
    void Forget();
    // Where `target` (a path that begins with Directory) goes; with
    // `makeFolders`, the missing folders inside Directory (and Directory
    // itself) are made on the way.
    TLocation Locate(const std::string& target, bool makeFolders = false);
    // Whether every name looked up to reach the folder of `where` still
    // holds what was found there; false (and every folder forgotten) when
    // one was swapped.
    bool StillInPlace(const TLocation& where);

private:
    struct TStep;
    // The folder `name` in `from`, made first with `make`; `depth` counts the
    // links followed.
    TStep Step(const std::shared_ptr<const TNode>& from, const std::string& name, bool make, int depth);
    TStep FollowLink(const std::shared_ptr<const TNode>& from, const std::string& text, int depth);
    bool OpenRoot(bool make);

    std::string directory_;
    bool keyed_ = false;
    std::shared_ptr<const TNode> root_;
    std::string rootPath_;  // Directory with its links resolved
    std::unordered_map<std::string, std::shared_ptr<const TNode>> folders_;
};

}  // namespace pack
