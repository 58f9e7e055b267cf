// SPDX-License-Identifier: MIT
// Signed packs in vpack: create --sign makes the signed manifest and seals it
// into volume 1 once the pack is written (its stamp and volume count are
// known only then); test and extract --verify check volume 1's signed
// manifest before anything is written, each entry's restored bytes against
// its record's hash, and at the end that the pack read is the one checked.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "pack/cPack.h"
#include "pack/cPackSignature.h"

namespace vpack {

class PackSigner {
public:
    // Throws pack::ESignature when the secret key file cannot be read.
    explicit PackSigner(const std::string& secretPath);

    // The signed manifest block for `files` (the pack's FileList) as `pack`
    // stores them, with the fields of `manifest` (which describes every one);
    // unsealed. Throws std::runtime_error when the block cannot hold them or
    // a file cannot be read.
    std::vector<std::uint8_t> Block(const pack::TCustomPack& pack, const std::vector<std::string>& files,
                                    const pack::TPackManifest& manifest);
    // Seals the block in volume 1 (`volume1`) of the written pack, whose
    // stamp and number of volumes are given. Throws std::runtime_error when
    // volume 1 is not the one written with the block or cannot be written.
    void Seal(const std::string& volume1, double stamp, std::uint32_t volumes);

private:
    pack::TSecretKey key_;
    std::vector<std::uint8_t> block_;
};

class PackVerifier {
public:
    // Throws pack::ESignature when the public key file cannot be read.
    explicit PackVerifier(const std::string& publicPath);

    // Before unpacking: why the pack whose volume 1 is `volume1` is refused,
    // or "" when it is signed by the key.
    std::string Check(const std::string& volume1);
    // After an entry was restored into `target`: why it is refused, or "".
    std::string CheckEntry(const pack::TCustomPack& pack, const std::string& target);
    // After the unpack: why the pack read is not the one checked, or "".
    std::string Finish(const pack::TCustomPack& pack) const;

private:
    // Whether the component read the header block that was checked.
    bool SameBlock(const pack::TCustomPack& pack) const;

    pack::TPublicKey key_;
    std::vector<std::uint8_t> block_;  // volume 1's header block, as checked
    pack::TSignedManifest manifest_;
};

}  // namespace vpack
