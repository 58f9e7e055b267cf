// SPDX-License-Identifier: MIT
// The bytes of the signed manifest block: encoding, decoding, and the fields
// written into an encoded block once the pack's stamp and signature are known.
#include "pack/cPackSignedManifest.h"

#include <algorithm>

#include "pack/cPackFormat.h"

namespace pack {

namespace {
using namespace signedmanifest;

// Where the trailer of a block of `size` bytes starts.
constexpr std::size_t TrailerOffset(std::size_t size) { return size - kTrailerSize; }

// Writes the fixed fields and then the name, and checks no bounds: the caller must have room for
// kRecordFixedSize plus the name's length.
void PutRecord(std::uint8_t* r, const TManifestFile& file, const TSignedFile& more) {
    format::PutU32(r + manifest::kRecordSizeOffset, file.Size);
    format::PutU32(r + manifest::kRecordCrcOffset, file.Crc);
    format::PutU16(r + manifest::kRecordTagOffset, file.NameTag);
    format::PutU16(r + manifest::kRecordPermissionsOffset, file.Permissions & manifest::kPermissionMask);
    format::PutU32(r + kRecordAttrOffset, more.Attr);
    format::PutU32(r + kRecordTimeOffset, more.Time);
    std::copy(more.Hash.begin(), more.Hash.end(), r + kRecordHashOffset);
    // The length has one byte, which is enough because EncodedSize refuses names above 255 bytes.
    r[kRecordNameLengthOffset] = static_cast<std::uint8_t>(more.Name.size());
    std::copy(more.Name.begin(), more.Name.end(), r + kRecordFixedSize);
}

// Reads back what PutRecord wrote. Decode must first have checked that the fixed part and the name
// lie within the block.
TManifestFile GetRecord(const std::uint8_t* r, TSignedFile& more) {
    TManifestFile file;
    file.Size = format::GetU32(r + manifest::kRecordSizeOffset);
    file.Crc = format::GetU32(r + manifest::kRecordCrcOffset);
    file.NameTag = format::GetU16(r + manifest::kRecordTagOffset);
    file.Permissions = format::GetU16(r + manifest::kRecordPermissionsOffset) & manifest::kPermissionMask;
    more.Attr = format::GetU32(r + kRecordAttrOffset);
    more.Time = format::GetU32(r + kRecordTimeOffset);
    std::copy(r + kRecordHashOffset, r + kRecordHashOffset + kHashSize, more.Hash.begin());
    more.Name.assign(reinterpret_cast<const char*>(r + kRecordFixedSize), r[kRecordNameLengthOffset]);
    return file;
}
}  // namespace

std::size_t TSignedManifest::EncodedSize() const {
    const std::size_t count = Manifest.Files.size();
    // The record count is stored in 16 bits, so 65535 files is the most it can hold. The two lists
    // are matched by index and must be equally long.
    if (Signed.size() != count || count > 0xFFFF) return 0;
    std::size_t size = manifest::kHeaderSize + kTrailerSize;
    for (const TSignedFile& file : Signed) {
        if (file.Name.size() > kMaxNameLength) return 0;
        // Two files with names of 5 and 10 bytes add 2 * kRecordFixedSize + 15 to the header and
        // the 92-byte trailer.
        size += kRecordFixedSize + file.Name.size();
    }
    return size <= manifest::kMaxBlockSize ? size : 0;
}

std::vector<std::uint8_t> TSignedManifest::Encode() const {
    std::vector<std::uint8_t> block(EncodedSize());
    const std::size_t count = Manifest.Files.size();
    std::copy(std::begin(manifest::kMagic), std::end(manifest::kMagic), block.begin());
    block[manifest::kVersionOffset] = kVersion;
    block[manifest::kModeOffset] = static_cast<std::uint8_t>(Manifest.Mode);
    // The count comes from the list, not from Manifest.FileCount, and is written twice, in 32 and
    // 16 bits; Decode refuses a block where the two differ.
    format::PutU32(block.data() + manifest::kFileCountOffset, static_cast<std::uint32_t>(count));
    format::PutU16(block.data() + manifest::kRecordCountOffset, static_cast<std::uint16_t>(count));
    std::uint8_t* r = block.data() + manifest::kHeaderSize;
    for (std::size_t i = 0; i < count; ++i) {
        PutRecord(r, Manifest.Files[i], Signed[i]);
        // Records have no fixed stride, so this step must match the size EncodedSize added for the
        // same file.
        r += kRecordFixedSize + Signed[i].Name.size();
    }
    // These three fill the whole trailer from the members. SealBlock can later overwrite the same
    // places without moving any record.
    PutSigner(block.data(), block.size(), Signer);
    PutStamp(block.data(), block.size(), Stamp, Volumes);
    PutSignature(block.data(), block.size(), Signature);
    return block;
}

bool TSignedManifest::IsSignedBlock(const std::uint8_t* block, std::size_t size) {
    // The size is tested before any byte is read, so a short block is simply not a signed one.
    return block && size > manifest::kVersionOffset &&
           std::equal(std::begin(manifest::kMagic), std::end(manifest::kMagic), block) &&
           block[manifest::kVersionOffset] == kVersion;
}

std::optional<TSignedManifest> TSignedManifest::Decode(const std::uint8_t* block, std::size_t size) {
    // The minimum size keeps TrailerOffset from wrapping below zero, and the mode is checked
    // before it is cast to the enum.
    if (!IsSignedBlock(block, size) || size < manifest::kHeaderSize + kTrailerSize ||
        block[manifest::kModeOffset] > static_cast<std::uint8_t>(TPackMode::Auto))
        return std::nullopt;
    const std::size_t count = format::GetU16(block + manifest::kRecordCountOffset);
    if (format::GetU32(block + manifest::kFileCountOffset) != count) return std::nullopt;
    TSignedManifest m;
    m.Manifest.Mode = static_cast<TPackMode>(block[manifest::kModeOffset]);
    m.Manifest.FileCount = static_cast<std::uint32_t>(count);
    m.Manifest.Files.resize(count);
    m.Signed.resize(count);
    const std::size_t end = TrailerOffset(size);
    std::size_t at = manifest::kHeaderSize;
    for (std::size_t i = 0; i < count; ++i) {
        // Here at never exceeds end, so the subtraction cannot wrap. Both this test and the one
        // for the name are needed to keep that true for the next record.
        if (end - at < kRecordFixedSize) return std::nullopt;
        const std::uint8_t* r = block + at;
        const std::size_t nameLength = r[kRecordNameLengthOffset];
        // With kRecordFixedSize + 7 bytes left before the trailer, a name of 7 fits exactly and
        // one of 8 is refused.
        if (end - at - kRecordFixedSize < nameLength) return std::nullopt;
        // Only the permission bits are defined; the writer sets no others.
        if (format::GetU16(r + manifest::kRecordPermissionsOffset) & ~manifest::kPermissionMask) return std::nullopt;
        m.Manifest.Files[i] = GetRecord(r, m.Signed[i]);
        // The component finds an entry's record by its tag: it must be the name's.
        if (m.Manifest.Files[i].NameTag != NameTagOf(m.Signed[i].Name)) return std::nullopt;
        at += kRecordFixedSize + nameLength;
    }
    // The records must end exactly where the trailer starts, so spare bytes between them are
    // refused.
    if (at != end) return std::nullopt;
    const std::uint8_t* t = block + end;
    m.Stamp = format::GetDouble(t);
    m.Volumes = format::GetU32(t + kStampSize);
    // Within the trailer the stamp is at 0, the volume count at 8, the fingerprint at 12 and the
    // signature at 28.
    std::copy(t + kStampSize + kVolumeCountSize, t + kStampSize + kVolumeCountSize + kFingerprintSize,
              m.Signer.begin());
    std::copy(block + SignedLength(size), block + size, m.Signature.begin());
    return m;
}

// Overwrites the first 12 bytes of the trailer. They are covered by the signature, so this has to
// come before signing.
void TSignedManifest::PutStamp(std::uint8_t* block, std::size_t size, double stamp, std::uint32_t volumes) {
    std::uint8_t* t = block + TrailerOffset(size);
    format::PutDouble(t, stamp);
    format::PutU32(t + kStampSize, volumes);
}

void TSignedManifest::PutSigner(std::uint8_t* block, std::size_t size, const TFingerprint& signer) {
    std::copy(signer.begin(), signer.end(), block + TrailerOffset(size) + kStampSize + kVolumeCountSize);
}

// Fills the last 64 bytes, the only ones outside the signed length, so writing them does not
// change what was signed.
void TSignedManifest::PutSignature(std::uint8_t* block, std::size_t size, const TSignatureBytes& signature) {
    std::copy(signature.begin(), signature.end(), block + SignedLength(size));
}

}  // namespace pack
