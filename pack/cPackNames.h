// SPDX-License-Identifier: MIT
// The character set of stored names. Packs made on the original media store
// names in Windows-1252; packs made here store the file names as they are on
// disk, normally UTF-8. A stored name that is valid UTF-8 is taken as it is;
// any other is read as Windows-1252 and written to disk in UTF-8.
//
// Nothing here throws but std::bad_alloc; every byte string has an answer.
#pragma once

#include <string>
#include <string_view>

namespace pack {

// Whether `text` is well-formed UTF-8 (no overlong forms, no surrogates,
// nothing above U+10FFFF, no sequence cut short).
bool IsValidUtf8(std::string_view text);

// `text` read as Windows-1252, in UTF-8. The five bytes that code page leaves
// undefined stand for the control characters of the same number.
std::string Windows1252ToUtf8(std::string_view text);

// The name under which a stored name is written to disk: unchanged when it is
// valid UTF-8, otherwise converted from Windows-1252.
std::string DiskName(std::string_view stored);

}  // namespace pack
