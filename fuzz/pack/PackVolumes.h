// SPDX-License-Identifier: MIT
// One run of Unpack over a pack spread across several volumes, built from
// arbitrary bytes; shared by the fuzz target fuzz_pack_volumes and the test
// that replays its saved inputs.
//
// Input: byte 0 chooses the component (bit 0: TPackLz, else the base
// component) and the number of volumes (bits 1-2, plus one); then for each
// volume but the last a 16-bit little-endian length and that many bytes; the
// last volume is the rest. The next-disk prompt is answered by pointing the
// pack's name at the next volume (Cancel after the last one, or when a volume
// was refused).
//
// Checked: every target lies inside the target folder, nothing is written
// outside it, no temporary file remains, and the volumes are left unchanged.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "pack/cPackLz.h"
#include "platform/Hooks.h"

namespace fuzzpack {

namespace fs = std::filesystem;

inline std::vector<std::vector<std::uint8_t>> SplitVolumes(const std::uint8_t* data, std::size_t size) {
    std::vector<std::vector<std::uint8_t>> volumes;
    if (size < 1) return volumes;
    const std::size_t count = ((data[0] >> 1) & 3) + 1;
    std::size_t at = 1;
    for (std::size_t i = 0; i + 1 < count; ++i) {
        std::size_t length = at + 2 <= size ? (data[at] | (data[at + 1] << 8)) : 0;
        at = std::min(size, at + 2);
        length = std::min(length, size - at);
        volumes.emplace_back(data + at, data + at + length);
        at += length;
    }
    volumes.emplace_back(data + at, data + size);
    return volumes;
}

inline std::vector<std::uint8_t> ReadWhole(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

inline std::size_t FilesBelow(const std::string& dir) {
    std::size_t n = 0;
    std::error_code ec;
    for (auto it = fs::recursive_directory_iterator(dir, ec); !ec && it != fs::recursive_directory_iterator();
         it.increment(ec))
        n += !it->is_directory();
    return n;
}

inline bool Inside(const std::string& path, const std::string& folder) {
    auto rel = fs::path(path).lexically_normal().lexically_relative(fs::path(folder).lexically_normal());
    return !rel.empty() && *rel.begin() != ".." && !rel.is_absolute();
}

// Refuses (by the result) any target outside the folder before it is made.
template <typename Base>
class CheckedPack : public Base {
public:
    std::string folder;
    bool outside = false;

protected:
    bool CreateTargetFile(const pack::ShortString& FileName, platform::File& F) override {
        outside = outside || !Inside(FileName, folder);
        return Base::CreateTargetFile(FileName, F);
    }
};

// Runs the input in the empty folder `work` (which must also be TMPDIR's
// parent: TMPDIR is work/tmp). Returns what went wrong, empty when nothing did.
template <typename Pack>
std::string RunVolumes(const std::vector<std::vector<std::uint8_t>>& volumes, const std::string& work) {
    fs::create_directories(work + "/out");
    fs::create_directories(work + "/drive");
    for (std::size_t i = 0; i < volumes.size(); ++i)
        std::ofstream(work + "/v" + std::to_string(i + 1), std::ios::binary)
            .write(reinterpret_cast<const char*>(volumes[i].data()), static_cast<std::streamsize>(volumes[i].size()));
    const std::string name = work + "/drive/p.pck";
    auto insert = [&](std::size_t disk) {
        std::error_code ec;
        fs::remove(name, ec);
        fs::create_symlink(work + "/v" + std::to_string(disk), name, ec);
    };
    insert(1);
    CheckedPack<Pack> p;
    p.folder = work + "/out";
    p.PackFileName = name;
    p.Directory = p.folder;
    std::size_t inserted = 1;
    platform::SetMessageBoxHook([&](const platform::MessageBoxRequest&) {
        // A volume refused once is not offered again: Cancel, as a user would.
        auto disk = static_cast<std::size_t>(p.Disk());
        if (disk > volumes.size() || disk == inserted) return platform::MsgResult::Cancel;
        insert(disk);
        inserted = disk;
        return platform::MsgResult::Ok;
    });
    try {
        p.Unpack();
    } catch (const std::exception&) {
        // A broken pack may end with a file error; only what it wrote matters here.
    }
    platform::SetMessageBoxHook(nullptr);
    if (p.outside) return "a target outside the folder";
    if (FilesBelow(work) != volumes.size() + 1 + FilesBelow(work + "/out")) return "a file written outside the folder";
    if (FilesBelow(work + "/tmp") != 0) return "a temporary file left behind";
    for (std::size_t i = 0; i < volumes.size(); ++i)
        if (ReadWhole(work + "/v" + std::to_string(i + 1)) != volumes[i]) return "a volume was changed";
    return {};
}

inline std::string RunVolumesInput(const std::uint8_t* data, std::size_t size, const std::string& work) {
    if (size < 1) return {};
    const auto volumes = SplitVolumes(data, size);
    if (data[0] & 1) return RunVolumes<pack::TPackLz>(volumes, work);
    return RunVolumes<pack::TCustomPack>(volumes, work);
}

}  // namespace fuzzpack
