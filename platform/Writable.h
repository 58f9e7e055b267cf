// SPDX-License-Identifier: MIT
// Whether this process may write somewhere, asked before anything is written
// (the setup program checks its target folder, settings store and record
// first, so that a run that cannot finish writes nothing). The answers follow
// the system's own rules for this process, a read-only file system included.
#pragma once

#include <string>

namespace platform {

// Whether this process may make and remove files in the folder `path`, or,
// where it is not there yet, make it and the folders missing above it.
// False, with errno saying why (ENOTDIR when something else is in the way),
// when it may not.
bool MayWriteFolder(const std::string& path);

// Whether this process may write the file `path`: replace it (by a new file
// renamed over it) or create it, making the folders missing above it. False,
// with errno saying why, when it may not.
bool MayCreateOrReplace(const std::string& path);

// The folder `path` when something is there, else the nearest folder above
// it that is (for messages about where a folder would be made).
std::string NearestExisting(const std::string& path);

}  // namespace platform
