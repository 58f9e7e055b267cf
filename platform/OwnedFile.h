// SPDX-License-Identifier: MIT
// Opening a file whose contents count only when the right user wrote them
// (the setup program's installation record, the files it removes): a regular
// file only, never reached through a symbolic link at its name, with the
// owner and permission bits to check before it is believed.
#pragma once

#include <string>

#include "platform/File.h"
#include "platform/Folder.h"

namespace platform {

struct FileOwnership {
    unsigned user = 0;  // the owner's user id
    unsigned mode = 0;  // permission bits (07777)
    FileId id;          // which file it is
};

// Opens `path` for reading. False when it cannot be, errno saying why:
// ELOOP for a symbolic link, EINVAL for a folder, FIFO, device or socket,
// ENOENT when nothing is there.
bool OpenOwnedFile(const std::string& path, File& file, FileOwnership& ownership);

// The same for the file `name` (one name, no '/') inside `folder`.
bool OpenOwnedFileIn(const Folder& folder, const std::string& name, File& file, FileOwnership& ownership);

}  // namespace platform
