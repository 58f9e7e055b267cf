// SPDX-License-Identifier: MIT
// A private folder of vpack's own under the temporary folder.
#pragma once

#include <string>

namespace vpack {

// Made (mode 0700, a new random name starting with `prefix`) when constructed,
// removed with everything in it when destroyed. Removal never follows the
// symbolic links inside, so what they point at stays.
class ScratchFolder {
public:
    // Throws std::runtime_error "cannot create a folder in TMPDIR" on failure.
    explicit ScratchFolder(const std::string& prefix);
    ~ScratchFolder();
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;

    const std::string& Path() const { return path_; }

private:
    std::string path_;
};

}  // namespace vpack
