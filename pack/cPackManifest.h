// SPDX-License-Identifier: MIT
// The manifest that a pack may carry in its pack header block: the packing
// mode and, for each file in pack order, its original size, CRC-32 and Unix
// permission bits, so that a reader can check every entry it restores and
// give it its permissions back. Readers that do not know the manifest skip the
// block like any application data. An application fills the block in its
// OnPrepared handler, when FileList is known and nothing is written yet:
//
//     const auto storedName = [&pack](const std::string& path) { return pack.StoredName(path).str(); };
//     TPackManifest manifest = TPackManifest::Build(storedName, list, TPackMode::Good);
//     block = manifest.Encode();               // owned by the application
//     pack.SetPackHeader(block.data(), static_cast<std::uint16_t>(block.size()));
//
// Pack and Unpack then check each entry against it (TCustomPack::CheckManifest).
//
// Nothing here throws but std::bad_alloc (and std::system_error when Build
// cannot start a thread): Decode gives none for a block that is no manifest,
// ProbePack an empty probe for a file that is no pack, and Build records
// what it can read of each file (one it cannot read fails when Pack comes to
// it, through OnError).
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace pack {

namespace manifest {
// Block layout, little-endian: magic (4), version (1), packing mode (1), the
// number of files the pack was made from (u32), the number of records (u16),
// then one record per file, in pack order, for as many files as fit.
constexpr std::uint8_t kMagic[4] = {'V', 'C', 'R', 'C'};
constexpr std::uint8_t kVersion = 1;
constexpr std::size_t kVersionOffset = 4;
constexpr std::size_t kModeOffset = 5;
constexpr std::size_t kFileCountOffset = 6;
constexpr std::size_t kRecordCountOffset = 10;
constexpr std::size_t kHeaderSize = 12;
// Record: original size (u32), CRC-32 (u32), name tag (u16), permissions (u16).
constexpr std::size_t kRecordSizeOffset = 0;
constexpr std::size_t kRecordCrcOffset = 4;
constexpr std::size_t kRecordTagOffset = 8;
constexpr std::size_t kRecordPermissionsOffset = 10;
constexpr std::size_t kRecordSize = 12;
// The pack header block holds at most 65535 bytes.
constexpr std::size_t kMaxBlockSize = 0xFFFF;
constexpr std::size_t kMaxRecords = (kMaxBlockSize - kHeaderSize) / kRecordSize;  // 5460
constexpr std::uint16_t kPermissionMask = 0777;
}  // namespace manifest

// How the entries' stored bytes were made: Store keeps the files' bytes
// (TCustomPack), the others are TPackLz's compression modes (PackModeOf).
enum class TPackMode : std::uint8_t { Store = 0, Good = 1, Fast = 2, Auto = 3 };

// CRC-32 with the IEEE polynomial (as zip and gzip use), continued from `crc`
// (0 to start). (cPackCrc32.cpp)
std::uint32_t Crc32(std::uint32_t crc, const std::uint8_t* data, std::size_t count);

// What the manifest records of one file.
struct TManifestFile {
    std::uint32_t Size = 0;         // original size in bytes
    std::uint32_t Crc = 0;          // CRC-32 of the original bytes
    std::uint16_t NameTag = 0;      // ties the record to its entry: see NameTagOf
    std::uint16_t Permissions = 0;  // rwx bits for user, group and others
};

// The low 16 bits of the CRC-32 of a stored name ('\' between folders). A file
// that could not be packed has a record but no entry; the tag lets a reader
// step over such records instead of checking the next entry against them.
std::uint16_t NameTagOf(const std::string& storedName);

// The name a file is stored under in the pack ('\' between folders), from
// its path: TCustomPack::StoredName of the pack being made.
using TStoredNameOf = std::function<std::string(const std::string& path)>;

class TPackManifest {
public:
    TPackMode Mode = TPackMode::Good;
    std::uint32_t FileCount = 0;      // files the pack was made from
    std::vector<TManifestFile> Files;  // the first of them, in pack order

    // Reads each of `files` (FileList, in pack order) for its size, CRC and
    // permission bits, as many as the block can describe; the records' name
    // tags come from `storedName`. A file that cannot be read gets a record
    // that will not match, so packing it fails as it would anyway. The files
    // are read on `threads` threads (0: one per CPU).
    static TPackManifest Build(const TStoredNameOf& storedName, const std::vector<std::string>& files,
                               TPackMode mode, unsigned threads = 1);
    // The block's bytes (at most 65535).
    std::vector<std::uint8_t> Encode() const;
    // The manifest in a pack header block, or none when the block is not one
    // (another application's data, another version, a size that does not add
    // up). A signed manifest (version 2) gives its version 1 fields.
    static std::optional<TPackManifest> Decode(const std::uint8_t* block, std::size_t size);

    // Files of the pack that the manifest does not describe.
    std::uint32_t Unchecked() const { return FileCount - static_cast<std::uint32_t>(Files.size()); }
};

// Walks a manifest along the entries of a pack in pack order.
class TManifestCursor {
public:
    explicit TManifestCursor(const TPackManifest& m) : manifest_(m) {}
    // The record of the entry with this name (as TEntry holds it, '/' between
    // folders): the next record whose tag matches (records passed over belong
    // to files that were not packed), or none when no further record matches.
    const TManifestFile* Next(const std::string& entryName);
    // Whether an entry without a record is out of place: true when the
    // manifest describes every file of the pack.
    bool Complete() const { return manifest_.Unchecked() == 0; }
    // Records that no entry has matched so far.
    std::size_t Unmatched() const { return manifest_.Files.size() - matched_; }

private:
    const TPackManifest& manifest_;
    std::size_t next_ = 0;
    std::size_t matched_ = 0;
};

// What a pack's volume 1 tells before it is unpacked.
struct TPackProbe {
    bool IsPack = false;                    // volume 1 could be read as a pack volume
    std::optional<TPackManifest> Manifest;  // the manifest of its header block
    std::vector<std::uint8_t> HeaderBlock;  // the header block's bytes, when read whole
    double Stamp = 0.0;                     // the stamp of its volume header
    // The first entry's stored bytes are seen not to be a compressed file:
    // too short for one, or not beginning with a compressed-file identifier.
    // False when there is no entry or its bytes lie beyond volume 1.
    bool FirstEntryPlain = false;
};
// Reads volume 1 of the pack `path` up to its first entry's first bytes.
TPackProbe ProbePack(const std::string& path);

}  // namespace pack
