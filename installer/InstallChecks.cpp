// SPDX-License-Identifier: MIT
// The checks before an unattended installation writes anything.
#include "installer/InstallChecks.h"

#include <algorithm>

#include "installer/InstallRecord.h"
#include "pack/cPackManifest.h"
#include "platform/File.h"
#include "platform/FileSystem.h"
#include "platform/Writable.h"
#include "platform/registry/Registry.h"

namespace installer {
namespace {

// Looks for the first thing that would stop an installation and returns it as text, with an empty
// string meaning no obstacle. InstallObstacle runs the checks in order: folder, disk room,
// settings store, record. Each later check runs only while the text is still empty, so a person
// sees one problem at a time.
constexpr auto kRoot = platform::RegistryRoot::HKEY_LOCAL_MACHINE;

// With a unit of 4096, a size of 4097 becomes 8192 and 4096 stays 4096; a unit of zero or less
// leaves the size as it is.
std::int64_t RoundedUp(std::int64_t size, std::int64_t unit) {
    return unit > 0 ? (size + unit - 1) / unit * unit : size;
}

std::string FolderObstacle(const std::string& folder) {
    if (platform::MayWriteFolder(folder)) return {};
    // Taken before NearestExisting runs, so that its own lookups cannot replace the error being
    // reported.
    const std::string reason = platform::LastErrorText();
    const std::string existing = platform::NearestExisting(folder);
    if (existing == folder) return "cannot install into " + folder + ": " + reason;
    return "cannot make the folder " + folder + ": " + reason + " (" + existing + ")";
}

std::string RoomObstacle(const std::string& folder, const std::string& packFile) {
    platform::File disk;
    platform::DiskSpace space;
    // Where the room cannot be read, the unpack names what does not fit.
    if (!disk.OpenRead(platform::NearestExisting(folder)) || !platform::FreeSpaceOf(disk, space)) return {};
    const std::int64_t needed = RoomNeeded(packFile, space.unit);
    if (needed <= space.available) return {};
    return "not enough room in " + folder + ": " + std::to_string(needed) + " bytes needed, " +
           std::to_string(space.available) + " available";
}

std::string StoreObstacle(const std::string& what, const std::string& file) {
    if (platform::MayCreateOrReplace(file)) return {};
    return "cannot write the " + what + " " + file + ": " + platform::LastErrorText();
}

std::string RecordObstacle() {
    const std::string file = WritableRecordFile();
    if (std::string obstacle = StoreObstacle("installation record", file); !obstacle.empty()) return obstacle;
    std::string refusal;
    // The loaded record is dropped, as only the refusal counts here; a record that does not exist
    // yet leaves it empty and is no obstacle.
    TInstallRecord::Load(file, refusal);
    if (refusal.empty()) return {};
    return "the installation record " + file + " is not used: " + refusal;
}

}  // namespace

// Files of 1 and 5000 bytes on 4096-byte units need 4096 + 8192 + 1048576 = 1060864 bytes.
std::int64_t RoomNeeded(const std::string& packFile, std::int64_t unit) {
    std::int64_t needed = kRoomMargin;
    if (const auto manifest = pack::ProbePack(packFile).Manifest) {
        for (const pack::TManifestFile& file : manifest->Files) needed += RoundedUp(file.Size, unit);
    } else {
        // A negative length counts as 0, so the result never drops below the margin.
        needed += RoundedUp(std::max<std::int64_t>(platform::FileLength(packFile), 0), unit);
    }
    return needed;
}

std::string InstallObstacle(const std::string& folder, const std::string& packFile) {
    std::string obstacle = FolderObstacle(folder);
    if (obstacle.empty()) obstacle = RoomObstacle(folder, packFile);
    if (obstacle.empty()) obstacle = StoreObstacle("settings store", platform::TRegistry::WritableStoreFile(kRoot));
    if (obstacle.empty()) obstacle = RecordObstacle();
    return obstacle;
}

}  // namespace installer
