// SPDX-License-Identifier: MIT
// The checks of fuzz_signed_manifest, shared with the test that replays its
// saved inputs. Arbitrary bytes read as a pack header block: Decode must
// return (never crash or read past the block), a block it decodes must encode
// back to the same bytes, and no block may pass as signed by a key whose
// secret half the input cannot know (the key below is made from a fixed
// value on every run, and nothing in the input is signed with it).
#pragma once

#include <sodium.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "pack/cPackSignature.h"

namespace fuzzsigned {

// The public half of a key no input was signed with.
inline pack::TPublicKey UnknownKey() {
    pack::TPublicKey key;
    std::uint8_t secret[crypto_sign_SECRETKEYBYTES];
    std::uint8_t value[crypto_sign_SEEDBYTES] = {'f', 'u', 'z', 'z'};
    crypto_sign_seed_keypair(key.data(), secret, value);
    return key;
}

// "" when the checks pass, else what failed.
inline std::string CheckSignedManifestInput(const std::uint8_t* data, std::size_t size) {
    if (sodium_init() < 0) return "libsodium cannot start";
    const auto decoded = pack::TSignedManifest::Decode(data, size);
    if (decoded) {
        if (decoded->EncodedSize() != size) return "a decoded block has another encoded size";
        const std::vector<std::uint8_t> again = decoded->Encode();
        if (again != std::vector<std::uint8_t>(data, data + size)) return "a decoded block encodes to other bytes";
    }
    const pack::TVerification check = pack::VerifyBlock(data, size, UnknownKey());
    if (check.Verdict == pack::TVerdict::Signed) return "a block passed as signed by a key nobody signed with";
    if ((check.Verdict == pack::TVerdict::NotSigned) == pack::TSignedManifest::IsSignedBlock(data, size))
        return "a signed block taken for an unsigned one, or the reverse";
    return "";
}

}  // namespace fuzzsigned
