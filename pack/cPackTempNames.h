// SPDX-License-Identifier: MIT
// The names of TPackLz's temporary files: the prefix they share, and a fresh
// name for a compressor's output. Kept apart so that the code packing ahead
// and TPackLz take them from one place without including each other.
#pragma once

#include <string>

namespace pack {

// Prefix of TPackLz's temporary files (in the folder for temporary files).
inline constexpr const char* kPackTempPrefix = "PCK";

// A fresh name in the temporary folder for a compressor's output ("" when
// none can be made). The compressor writes under a name of its own and renames
// it into place; renaming over an empty placeholder would make the file system
// flush the data at once (ext4), which costs more than compressing small
// files. The name stays ours by its random part.
std::string NewCompressedTempName();

}  // namespace pack
