// SPDX-License-Identifier: MIT
// What an unattended installation checks before it writes anything: that the
// target folder is there or can be made and can be written, that its disk
// has room for the product, and that the settings store and the installation
// record can be written. A run that could not finish stops before its first
// file instead of leaving files that nothing records.
#pragma once

#include <cstdint>
#include <string>

namespace installer {

// Room asked for beyond the files' own blocks: the record, the settings
// store and the file system's own bookkeeping.
inline constexpr std::int64_t kRoomMargin = 1 << 20;

// Bytes that the files of the pack `packFile` take on a disk whose
// allocation unit is `unit`, margin included: the sizes its manifest records,
// or without a manifest at least the pack's own size.
std::int64_t RoomNeeded(const std::string& packFile, std::int64_t unit);

// What stands in the way of installing the pack `packFile` into the absolute
// folder `folder`, in words for a person; empty when nothing does.
std::string InstallObstacle(const std::string& folder, const std::string& packFile);

}  // namespace installer
