// SPDX-License-Identifier: MIT
// A fresh name for a compressor's output in the folder for temporary files.
#include "pack/cPackTempNames.h"

#include "platform/FileSystem.h"

namespace pack {

std::string NewCompressedTempName() {
    std::string name = platform::NewTempFile(platform::TempDirectory(), kPackTempPrefix);
    if (!name.empty()) platform::DeleteFile(name);
    return name;
}

}  // namespace pack
