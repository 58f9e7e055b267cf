// SPDX-License-Identifier: MIT
// Removing one file that an installation record names, only when it is the
// file that the installation wrote: its path lies inside a recorded folder,
// every folder on the way from the root is reached without following a
// symbolic link, and it is a regular file with the recorded size and
// SHA-256 checksum. Anything else is kept, with the reason.
#pragma once

#include <string>
#include <vector>

#include "installer/InstallRecord.h"

namespace installer {

enum class TRemoval {
    Removed,
    Gone,    // nothing is there any more
    Kept,    // not the file the installation wrote, or not reached safely
    Failed,  // the file it wrote, but it could not be removed
};

struct TRemovalResult {
    TRemoval outcome = TRemoval::Kept;
    std::string reason;  // for Kept and Failed
};

TRemovalResult RemoveRecordedFile(const TRecordedFile& file, const std::vector<std::string>& folders);

}  // namespace installer
