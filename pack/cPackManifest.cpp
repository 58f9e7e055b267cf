// SPDX-License-Identifier: MIT
// The pack manifest: building it from the files to be packed, its block
// encoding, the walk along a pack's entries, and the probe of volume 1.
#include "pack/cPackManifest.h"

#include <algorithm>
#include <limits>
#include <memory>

#include "compression/LZRW1Format.h"
#include "pack/cPackFormat.h"
#include "pack/cPackSignedManifest.h"
#include "platform/File.h"
#include "platform/FileTimes.h"
#include "platform/Threads.h"
#include "platform/WorkPool.h"

namespace pack {

namespace {
// Bytes asked for per read; Build allocates one buffer of this size for each reader thread.
constexpr std::size_t kReadBlock = 1 << 16;

// Size, CRC and permission bits of one file; a file that cannot be read whole
// gets the CRC of what could be read and the size it was measured with. Only
// a regular file is opened: the packer refuses anything else, and opening a
// FIFO would wait for a writer that never comes.
TManifestFile ReadFileRecord(const std::string& path, std::vector<std::uint8_t>& buffer) {
    // A file that cannot be opened returns this record with Size and Crc still 0; Build fills in
    // its name tag later, so the record keeps its place in pack order.
    TManifestFile record;
    platform::File in;
    if (!in.OpenRegular(path)) return record;
    int perms = platform::PermissionsOfDescriptor(in.Descriptor());
    record.Permissions = perms < 0 ? 0 : static_cast<std::uint16_t>(perms & manifest::kPermissionMask);
    std::int64_t total = 0;
    std::uint32_t crc = 0;
    for (;;) {
        // End of file and a read error both end the loop, so Size is the number of bytes that went
        // into Crc, not a length asked of the file system.
        std::int64_t got = in.Read(buffer.data(), buffer.size());
        if (got <= 0) break;
        crc = Crc32(crc, buffer.data(), static_cast<std::size_t>(got));
        total += got;
    }
    record.Crc = crc;
    // Clamped because the field has 32 bits: a 5 GiB file is recorded as 4294967295, where a plain
    // cast would wrap to 1 GiB.
    record.Size = static_cast<std::uint32_t>(std::min<std::int64_t>(total, std::numeric_limits<std::uint32_t>::max()));
    return record;
}
}  // namespace

// The cast keeps the low half, so a CRC of 0xCBF43926 gives the tag 0x3926. Different names can
// share a tag; it narrows a match but does not prove it.
std::uint16_t NameTagOf(const std::string& storedName) {
    return static_cast<std::uint16_t>(
        Crc32(0, reinterpret_cast<const std::uint8_t*>(storedName.data()), storedName.size()));
}

TPackManifest TPackManifest::Build(const TStoredNameOf& storedName, const std::vector<std::string>& files,
                                   TPackMode mode, unsigned threads) {
    TPackManifest m;
    m.Mode = mode;
    // Counts every file, also those beyond the record limit: 6000 files give FileCount 6000 but
    // 5460 records, and Unchecked() then returns 540.
    m.FileCount = static_cast<std::uint32_t>(files.size());
    const std::size_t described = std::min(files.size(), manifest::kMaxRecords);
    // Sized before any job starts, so each job writes its own element and the vector never
    // reallocates under the workers.
    m.Files.resize(described);
    // One job per file, each into its own record, with a read buffer per thread.
    const auto readers = static_cast<unsigned>(
        std::min<std::size_t>(platform::ThreadCount(threads), std::max<std::size_t>(described, 1)));
    std::vector<std::vector<std::uint8_t>> buffers(readers, std::vector<std::uint8_t>(kReadBlock));
    platform::WorkPool pool(readers);
    const auto records = std::make_shared<platform::PoolJobs>([&](std::size_t i, unsigned worker) {
        m.Files[i] = ReadFileRecord(files[i], buffers[worker]);
    });
    pool.Submit(records, described);
    // The jobs hold references to m, files and buffers, so they must all be done before the tags
    // are set and before this function returns.
    pool.Wait(*records);
    // Tags are set after the wait, since a job assigns its whole record and would overwrite one
    // set earlier. It also keeps the storedName calls on the calling thread.
    for (std::size_t i = 0; i < described; ++i) m.Files[i].NameTag = NameTagOf(storedName(files[i]));
    return m;
}

std::vector<std::uint8_t> TPackManifest::Encode() const {
    std::size_t count = std::min(Files.size(), manifest::kMaxRecords);
    // Three records take 12 + 3 * 12 = 48 bytes; the full 5460 take 65532, which still fits the
    // 16-bit size field of the header block.
    std::vector<std::uint8_t> block(manifest::kHeaderSize + count * manifest::kRecordSize);
    std::copy(std::begin(manifest::kMagic), std::end(manifest::kMagic), block.begin());
    block[manifest::kVersionOffset] = manifest::kVersion;
    block[manifest::kModeOffset] = static_cast<std::uint8_t>(Mode);
    // Never written lower than the record count, because Decode rejects such a block.
    format::PutU32(block.data() + manifest::kFileCountOffset, std::max<std::uint32_t>(FileCount, static_cast<std::uint32_t>(count)));
    format::PutU16(block.data() + manifest::kRecordCountOffset, static_cast<std::uint16_t>(count));
    for (std::size_t i = 0; i < count; ++i) {
        std::uint8_t* r = block.data() + manifest::kHeaderSize + i * manifest::kRecordSize;
        format::PutU32(r + manifest::kRecordSizeOffset, Files[i].Size);
        format::PutU32(r + manifest::kRecordCrcOffset, Files[i].Crc);
        format::PutU16(r + manifest::kRecordTagOffset, Files[i].NameTag);
        format::PutU16(r + manifest::kRecordPermissionsOffset, Files[i].Permissions & manifest::kPermissionMask);
    }
    return block;
}

std::optional<TPackManifest> TPackManifest::Decode(const std::uint8_t* block, std::size_t size) {
    // A signed manifest holds a version 1 manifest's fields, and more.
    if (TSignedManifest::IsSignedBlock(block, size)) {
        auto signedManifest = TSignedManifest::Decode(block, size);
        if (!signedManifest) return std::nullopt;
        return std::move(signedManifest->Manifest);
    }
    // The size test comes first, so that the fixed fields are read only from a block long enough
    // to hold them. The mode is range-checked here so that the cast below yields a named
    // TPackMode.
    if (!block || size < manifest::kHeaderSize ||
        !std::equal(std::begin(manifest::kMagic), std::end(manifest::kMagic), block) ||
        block[manifest::kVersionOffset] != manifest::kVersion ||
        block[manifest::kModeOffset] > static_cast<std::uint8_t>(TPackMode::Auto))
        return std::nullopt;
    std::size_t count = format::GetU16(block + manifest::kRecordCountOffset);
    TPackManifest m;
    m.Mode = static_cast<TPackMode>(block[manifest::kModeOffset]);
    m.FileCount = format::GetU32(block + manifest::kFileCountOffset);
    // The size must match exactly: two records need 36 bytes, and 35 or 37 are both refused.
    // FileCount below count is refused too, as Unchecked() would wrap around.
    if (size != manifest::kHeaderSize + count * manifest::kRecordSize || m.FileCount < count) return std::nullopt;
    m.Files.resize(count);
    for (std::size_t i = 0; i < count; ++i) {
        const std::uint8_t* r = block + manifest::kHeaderSize + i * manifest::kRecordSize;
        m.Files[i].Size = format::GetU32(r + manifest::kRecordSizeOffset);
        m.Files[i].Crc = format::GetU32(r + manifest::kRecordCrcOffset);
        m.Files[i].NameTag = format::GetU16(r + manifest::kRecordTagOffset);
        m.Files[i].Permissions = format::GetU16(r + manifest::kRecordPermissionsOffset) & manifest::kPermissionMask;
    }
    return m;
}

const TManifestFile* TManifestCursor::Next(const std::string& entryName) {
    std::string stored = entryName;
    // Tags were computed from stored names, so the separators must be turned back before hashing
    // or names in folders would not match.
    std::replace(stored.begin(), stored.end(), '/', format::kStoredSeparator);
    const std::uint16_t tag = NameTagOf(stored);
    // With records A, B, C and B never packed, entry A moves next_ to 1; entry C then passes over
    // B and moves it to 3, leaving Unmatched() at 1. When nothing matches, next_ stays put, so
    // later entries can still find their records.
    for (std::size_t i = next_; i < manifest_.Files.size(); ++i) {
        if (manifest_.Files[i].NameTag != tag) continue;
        next_ = i + 1;
        ++matched_;
        return &manifest_.Files[i];
    }
    return nullptr;
}

// Each early return hands back what was established so far; a pack cut off inside its header block
// still reports IsPack and Stamp.
TPackProbe ProbePack(const std::string& path) {
    TPackProbe probe;
    platform::File in;
    std::uint8_t header[format::kVolumeHeaderSize + format::kHeaderBlockSizeField];
    if (!in.OpenRegular(path) || in.Read(header, sizeof header) != static_cast<std::int64_t>(sizeof header) ||
        !std::equal(format::kSignature.begin(), format::kSignature.end(), header) ||
        format::GetU32(header + format::kVolumeNumberOffset) != 1)
        return probe;
    probe.IsPack = true;
    probe.Stamp = format::GetDouble(header + format::kStampOffset);
    std::vector<std::uint8_t> block(format::GetU16(header + format::kVolumeHeaderSize));
    if (in.Read(block.data(), block.size()) != static_cast<std::int64_t>(block.size())) return probe;
    // Decoded before the block is moved into the probe, which leaves the local vector without its
    // bytes.
    probe.Manifest = TPackManifest::Decode(block.data(), block.size());
    probe.HeaderBlock = std::move(block);
    std::uint8_t record[format::kEntryFixedSize];
    if (in.Read(record, sizeof record) != static_cast<std::int64_t>(sizeof record)) return probe;
    // Read as signed, so a value with the top bit set comes out negative; FirstEntryPlain then
    // stays false.
    auto size = static_cast<std::int32_t>(format::GetU32(record + format::kEntrySizeOffset));
    if (size >= 0 && size < static_cast<std::int32_t>(compression::lzrw1file::kHeaderSize)) {
        probe.FirstEntryPlain = true;
        return probe;
    }
    std::uint8_t id[compression::lzrw1file::kIdSize];
    // The position is just past the 13 fixed bytes, so skipping the name reaches the first stored
    // byte: with a 5-byte name, 18 bytes after the entry's start.
    if (size < 0 || !in.Seek(in.Position() + record[format::kEntryNameLengthOffset]) ||
        in.Read(id, sizeof id) != static_cast<std::int64_t>(sizeof id))
        return probe;
    const std::uint32_t value = format::GetU32(id);
    probe.FirstEntryPlain = value != compression::lzrw1file::kIdLzrw1KH && value != compression::lzrw1file::kIdLzh;
    return probe;
}

}  // namespace pack
