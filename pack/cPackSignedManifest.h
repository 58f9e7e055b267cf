// SPDX-License-Identifier: MIT
// The signed manifest: version 2 of the manifest block in a pack's header
// block. Besides what version 1 records of each file (size, CRC-32, name tag,
// permissions) it holds what its entry record holds (attributes, date and
// time, stored name) and a 256-bit hash of its restored bytes, then the pack's stamp and volume count, the fingerprint of
// the signing key and an Ed25519 signature over every byte before it. Readers
// of version 1 skip the block as they skip any other application data.
//
// This file holds only the layout: reading and writing the bytes, with no
// cryptography. Signing, verifying and hashing are in cPackSignature.h.
//
// Nothing here throws but std::bad_alloc: Decode gives none for a block that
// is no signed manifest.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "pack/cPackManifest.h"

namespace pack {

namespace signedmanifest {
// The header is version 1's (magic, version, mode, file count, record
// count); the file count always equals the record count: a signed manifest
// describes every file of the pack.
constexpr std::uint8_t kVersion = 2;
constexpr std::size_t kHashSize = 32;
// Record: version 1's 12 bytes, then the entry's attributes (u32) and DOS
// date and time (u32), the hash, the name length (u8) and the stored name
// ('\' between folders).
constexpr std::size_t kRecordAttrOffset = manifest::kRecordSize;
constexpr std::size_t kRecordTimeOffset = kRecordAttrOffset + 4;
constexpr std::size_t kRecordHashOffset = kRecordTimeOffset + 4;
constexpr std::size_t kRecordNameLengthOffset = kRecordHashOffset + kHashSize;
constexpr std::size_t kRecordFixedSize = kRecordNameLengthOffset + 1;
// Trailer, after the last record: the pack's stamp (the double of its volume
// headers), its volume count (u32), the key's fingerprint and the signature.
constexpr std::size_t kStampSize = 8;
constexpr std::size_t kVolumeCountSize = 4;
constexpr std::size_t kFingerprintSize = 16;
constexpr std::size_t kSignatureSize = 64;
constexpr std::size_t kTrailerSize = kStampSize + kVolumeCountSize + kFingerprintSize + kSignatureSize;
constexpr std::size_t kMaxNameLength = 255;
}  // namespace signedmanifest

using THash = std::array<std::uint8_t, signedmanifest::kHashSize>;
using TFingerprint = std::array<std::uint8_t, signedmanifest::kFingerprintSize>;
using TSignatureBytes = std::array<std::uint8_t, signedmanifest::kSignatureSize>;

// What a signed manifest records of a file besides its version 1 record: the
// fields of its entry record but the stored size, and the hash.
struct TSignedFile {
    std::string Name;        // stored name, '\' between folders
    std::uint32_t Attr = 0;  // as the entry record holds them
    std::uint32_t Time = 0;
    THash Hash {};           // of the restored bytes
    friend bool operator==(const TSignedFile&, const TSignedFile&) = default;
};

class TSignedManifest {
public:
    // Mode, FileCount and Files as in version 1 (FileCount == Files.size()).
    TPackManifest Manifest;
    std::vector<TSignedFile> Signed;  // the rest of each file's record
    double Stamp = 0.0;              // the stamp of the pack's volumes
    std::uint32_t Volumes = 0;       // volumes of the pack; 0 when not known
    TFingerprint Signer {};
    TSignatureBytes Signature {};

    // The block's size, or 0 when the manifest does not fit in a pack header
    // block (too many files, a name too long, the lists of unequal length).
    std::size_t EncodedSize() const;
    // The block's bytes, the signature as held (EncodedSize() must not be 0).
    std::vector<std::uint8_t> Encode() const;
    // The signed manifest in a pack header block, or none when the block is
    // not one (another version, a size or count that does not add up).
    static std::optional<TSignedManifest> Decode(const std::uint8_t* block, std::size_t size);
    // Whether the block claims to be a signed manifest (magic and version),
    // whether or not it decodes.
    static bool IsSignedBlock(const std::uint8_t* block, std::size_t size);
    // The bytes of an encoded block that the signature covers: all before it.
    static std::size_t SignedLength(std::size_t blockSize) { return blockSize - signedmanifest::kSignatureSize; }
    // Write the stamp and volume count, the signer and the signature into an
    // encoded block in place (the pack's stamp is known only as volume 1 is
    // written, and the signature covers it).
    static void PutStamp(std::uint8_t* block, std::size_t size, double stamp, std::uint32_t volumes);
    static void PutSigner(std::uint8_t* block, std::size_t size, const TFingerprint& signer);
    static void PutSignature(std::uint8_t* block, std::size_t size, const TSignatureBytes& signature);
};

}  // namespace pack
