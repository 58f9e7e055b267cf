// SPDX-License-Identifier: MIT
// vpack's scratch folders.
#include "tools/vpack/ScratchFolder.h"

#include <stdlib.h>

#include <filesystem>
#include <stdexcept>
#include <vector>

#include "platform/FileSystem.h"

namespace vpack {

// The folder exists once the constructor returns; a throw leaves no object, so the destructor runs
// only with path_ set.
ScratchFolder::ScratchFolder(const std::string& prefix) {
    const std::string parent = platform::TempDirectory();
    const std::string pattern = parent + "/" + prefix + "XXXXXX";
    // mkdtemp overwrites the six X's in place, so it needs a writable, null-terminated copy.
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    if (!::mkdtemp(name.data())) throw std::runtime_error("cannot create a folder in " + parent);
    path_ = name.data();
}

ScratchFolder::~ScratchFolder() {
    // With an error_code a failed removal is not thrown out of the destructor.
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);  // nothing to be done about leftovers here
}

}  // namespace vpack
