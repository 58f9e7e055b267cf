// SPDX-License-Identifier: MIT
// What the vpack fault tests look at around a run: the names a run may leave
// behind, and a small disk of their own (a tmpfs mounted in the test's folder)
// to fill.
#pragma once

#include <sys/mount.h>

#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

namespace vpacktest {

// Names below `dir` (recursively) that a run may leave behind: the output's
// temporary files, the pack's "PCK" files and vpack's scratch folders.
inline std::vector<std::string> Leftovers(const std::string& dir) {
    namespace fs = std::filesystem;
    std::vector<std::string> found;
    std::error_code ec;
    for (auto it = fs::recursive_directory_iterator(dir, ec); !ec && it != fs::recursive_directory_iterator();
         it.increment(ec)) {
        const std::string name = it->path().filename();
        if (name.starts_with(".vantrel-") || name.starts_with("PCK") || name.starts_with("vpack-"))
            found.push_back(it->path().string());
    }
    return found;
}

// A small tmpfs mounted in the test's folder for the length of a test; not
// mounted where the process may not mount.
class SmallDisk {
public:
    // `size` as the tmpfs option takes it ("1m").
    explicit SmallDisk(const std::string& path, const std::string& size = "1m") : path_(path) {
        std::filesystem::create_directory(path_);
        const std::string options = "size=" + size + ",mode=0700";
        mounted_ = ::mount("tmpfs", path_.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, options.c_str()) == 0;
    }
    ~SmallDisk() {
        if (mounted_ && ::umount(path_.c_str()) != 0) ::umount2(path_.c_str(), MNT_DETACH);
    }
    SmallDisk(const SmallDisk&) = delete;
    SmallDisk& operator=(const SmallDisk&) = delete;
    bool Mounted() const { return mounted_; }

private:
    std::string path_;
    bool mounted_ = false;
};

}  // namespace vpacktest
