// A small writer of single-volume packs for the setup program's tests and the
// demo medium: each file is compressed by Tlzrw1 and stored under its own name
// with its date, time and attributes.
#pragma once

#include <string>
#include <vector>

#include "compression/LZRW1.h"

namespace installer::testing {

// Writes `packPath` holding `files` (stored by file name alone, in the order
// given); throws std::runtime_error when a file cannot be read or written.
void WritePack(const std::string& packPath, const std::vector<std::string>& files,
               compression::TCompressMode mode);

}  // namespace installer::testing
