// SPDX-License-Identifier: MIT
// Packs for the setup program's tests, written by the pack component itself
// (TPackLz): each file compressed and stored under its own name with its date,
// time and attributes, on one volume.
#pragma once

#include <string>
#include <vector>

#include "compression/LZRW1.h"

namespace installer::testing {

// Writes `packPath` holding `files` (stored by file name alone); throws
// std::runtime_error when the pack cannot be written.
void WritePack(const std::string& packPath, const std::vector<std::string>& files,
               compression::TCompressMode mode);

}  // namespace installer::testing
