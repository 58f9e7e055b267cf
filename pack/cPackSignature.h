// SPDX-License-Identifier: MIT
// Signed packs: the key pair of a pack's maker, the hash of each file's bytes,
// and the signature of the manifest block (cPackSignedManifest.h), all made
// and checked with libsodium (Ed25519 signatures, BLAKE2b hashes).
//
// A maker makes a key pair once (MakeKeyFiles), keeps the secret file to
// itself and hands the public one to whoever checks its packs. A writer
// builds the signed manifest from the files (HashFile per file), encodes it,
// and seals it (SealBlock) once the pack's stamp is known. A reader checks
// the block against the public key it trusts (VerifyBlock) before it writes
// anything, then each entry's restored bytes against its record's hash.
//
// Key files are one line of text: a label naming the kind of key, then the
// key's bytes in hexadecimal.
//
// Failures: ESignature with a message for the user (a key file that cannot
// be read, made or parsed; libsodium that cannot start); std::bad_alloc.
// VerifyBlock and HashFile report through their results.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

#include <sodium/crypto_generichash.h>

#include "pack/cPackSignedManifest.h"

namespace pack {

namespace signature {
constexpr std::size_t kPublicKeySize = 32;
constexpr std::size_t kSecretKeySize = 64;
constexpr std::string_view kPublicKeyLabel = "vantrel-public-key-ed25519 ";
constexpr std::string_view kSecretKeyLabel = "vantrel-secret-key-ed25519 ";
constexpr unsigned kSecretKeyMode = 0600;
constexpr unsigned kPublicKeyMode = 0644;
}  // namespace signature

class ESignature : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

using TPublicKey = std::array<std::uint8_t, signature::kPublicKeySize>;

// A secret key in memory, wiped when it goes.
class TSecretKey {
public:
    TSecretKey() = default;
    ~TSecretKey();
    TSecretKey(const TSecretKey&) = delete;
    TSecretKey& operator=(const TSecretKey&) = delete;
    TSecretKey(TSecretKey&& other) noexcept;  // wipes `other`
    TSecretKey& operator=(TSecretKey&&) = delete;

    std::uint8_t* data() { return bytes_.data(); }
    const std::uint8_t* data() const { return bytes_.data(); }
    TPublicKey PublicKey() const;

private:
    std::array<std::uint8_t, signature::kSecretKeySize> bytes_ {};
};

// The hash of a file's bytes, fed in pieces.
class TContentHash {
public:
    TContentHash();
    void Add(const std::uint8_t* data, std::size_t count);
    THash Final();

private:
    crypto_generichash_state state_;
};

// The hash of the file `path`'s bytes; none when it cannot be read whole.
std::optional<THash> HashFile(const std::string& path);

// Identifies a public key in messages and in the block: a short hash of it.
TFingerprint FingerprintOf(const TPublicKey& key);
std::string FingerprintText(const TFingerprint& fingerprint);

// Makes a new key pair: the secret key in `secretPath` (mode 0600) and the
// public key in `publicPath`. Refused, touching neither, when either name is
// taken; a pair that cannot be written whole leaves neither file.
void MakeKeyFiles(const std::string& secretPath, const std::string& publicPath);
TPublicKey ReadPublicKeyFile(const std::string& path);
TSecretKey ReadSecretKeyFile(const std::string& path);
// A public key file's text (as compiled into a program); throws ESignature
// when it is not one.
TPublicKey ParsePublicKey(std::string_view text);

// Writes the stamp, the volume count, the key's fingerprint and the signature
// into an encoded signed manifest block.
void SealBlock(std::uint8_t* block, std::size_t size, double stamp, std::uint32_t volumes, const TSecretKey& key);

// What a reader learns of a pack header block with the key it trusts.
enum class TVerdict : std::uint8_t {
    Signed,     // by that key, and the block is as it was signed
    NotSigned,  // no signed manifest
    OtherKey,   // signed by another key
    Altered,    // its signature does not match the block
};
struct TVerification {
    TVerdict Verdict = TVerdict::NotSigned;
    std::optional<TSignedManifest> Manifest;  // when the block decodes
    // Why a pack is refused ("not signed", ...); empty when Signed.
    std::string Reason() const;
};
TVerification VerifyBlock(const std::uint8_t* block, std::size_t size, const TPublicKey& key);

// The reason an entry whose restored bytes do not match its record fails.
std::string EntryDiffers(const std::string& name);

}  // namespace pack
