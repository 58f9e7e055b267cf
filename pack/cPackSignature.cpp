// SPDX-License-Identifier: MIT
// Keys, hashes, sealing and checking of signed manifests, through libsodium.
#include "pack/cPackSignature.h"

#include <sodium.h>

#include <algorithm>
#include <cctype>
#include <vector>

#include "platform/File.h"
#include "platform/FileSystem.h"

namespace pack {

namespace {
using namespace signature;

constexpr std::size_t kReadBlock = 1 << 16;
constexpr std::size_t kMaxKeyFileSize = 1024;

// libsodium picks its code for this processor once; every use waits for that.
void Ready() {
    // sodium_init returns 1 when the library is already started, so only a negative result is a
    // failure and repeated calls do no harm.
    if (sodium_init() < 0) throw ESignature("the cryptography library libsodium cannot start");
}

std::string KeyText(std::string_view label, const std::uint8_t* key, std::size_t size) {
    // sodium_bin2hex also writes a terminating zero, so the buffer has one byte more than the
    // digits, 65 for a 32-byte key, and pop_back drops it again.
    std::string hex(2 * size + 1, '\0');
    sodium_bin2hex(hex.data(), hex.size(), key, size);
    hex.pop_back();
    return std::string(label) + hex + "\n";
}

// The key bytes of a key file's text, which must be `label` and exactly
// `size` bytes in hexadecimal (spaces and line ends around them allowed).
bool ParseKey(std::string_view text, std::string_view label, std::uint8_t* key, std::size_t size) {
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back()))) text.remove_suffix(1);
    if (!text.starts_with(label)) return false;
    text.remove_prefix(label.size());
    std::size_t written = 0;
    const char* end = nullptr;
    // The length is compared first, so a short or long key never reaches the decoder.
    // sodium_hex2bin stops at the first character that is no hexadecimal digit, so the byte count
    // and the end pointer together show that the whole text was used.
    return text.size() == 2 * size &&
           sodium_hex2bin(key, size, text.data(), text.size(), nullptr, &written, &end) == 0 && written == size &&
           end == text.data() + text.size();
}

std::string ReadKeyFile(const std::string& path) {
    platform::File in;
    if (!in.OpenRegular(path)) throw ESignature(path + ": " + platform::LastErrorText());
    // At most 1025 bytes are read, however large the file is. A secret key line needs only 156: a
    // label of 27, 128 digits and the line end.
    std::string text(kMaxKeyFileSize + 1, '\0');
    const std::int64_t got = in.Read(text.data(), text.size());
    if (got < 0) throw ESignature(path + ": " + platform::LastErrorText());
    text.resize(static_cast<std::size_t>(got));
    return text;
}

// Writes a new file holding `text` with `mode`; false (with the file
// removed) when that fails, the system's reason in `reason`.
bool WriteNewFile(const std::string& path, const std::string& text, unsigned mode, std::string& reason) {
    platform::File out;
    if (!out.CreateNew(path, mode)) {
        reason = path + ": " + platform::LastErrorText();
        return false;
    }
    const bool written = out.Write(text.data(), text.size()) == static_cast<std::int64_t>(text.size());
    // Close is part of the success test, since a write error may only show up when the file is
    // closed.
    if (written && out.Close()) return true;
    // The reason is taken before closing and deleting, as those calls could replace the system's
    // last error.
    reason = path + ": " + platform::LastErrorText();
    out.Close();  // already failing: the file goes either way
    platform::DeleteFile(path);
    return false;
}
}  // namespace

// Moving an array copies its bytes, so without the wipe the secret would stay behind in the source
// object.
TSecretKey::TSecretKey(TSecretKey&& other) noexcept : bytes_(other.bytes_) {
    sodium_memzero(other.bytes_.data(), other.bytes_.size());
}

// sodium_memzero is used because a compiler may drop a plain memset on memory that is about to go
// away.
TSecretKey::~TSecretKey() { sodium_memzero(bytes_.data(), bytes_.size()); }

TPublicKey TSecretKey::PublicKey() const {
    TPublicKey key;
    // An Ed25519 secret key in libsodium carries its public key as the second half, so this copies
    // 32 bytes and derives nothing.
    crypto_sign_ed25519_sk_to_pk(key.data(), bytes_.data());
    return key;
}

TContentHash::TContentHash() {
    Ready();
    // The length given here must be the one Final asks for; both are 32 bytes. The null pointer
    // and zero mean a hash without a key.
    crypto_generichash_init(&state_, nullptr, 0, signedmanifest::kHashSize);
}

void TContentHash::Add(const std::uint8_t* data, std::size_t count) {
    crypto_generichash_update(&state_, data, count);
}

// Ends the hash: the state is used up, so call this once, after the last Add.
THash TContentHash::Final() {
    THash hash;
    crypto_generichash_final(&state_, hash.data(), hash.size());
    return hash;
}

std::optional<THash> HashFile(const std::string& path) {
    platform::File in;
    if (!in.OpenRegular(path)) return std::nullopt;
    std::vector<std::uint8_t> buffer(kReadBlock);
    TContentHash hash;
    for (;;) {
        const std::int64_t got = in.Read(buffer.data(), buffer.size());
        // A read error gives no hash at all, never the hash of the part read so far. An empty file
        // is no error and gets the hash of zero bytes.
        if (got < 0) return std::nullopt;
        if (got == 0) break;
        hash.Add(buffer.data(), static_cast<std::size_t>(got));
    }
    return hash.Final();
}

TFingerprint FingerprintOf(const TPublicKey& key) {
    Ready();
    TFingerprint fingerprint;
    // BLAKE2b mixes the output length into its result, so this 16-byte hash is not the first half
    // of a 32-byte hash of the same key.
    crypto_generichash(fingerprint.data(), fingerprint.size(), key.data(), key.size(), nullptr, 0);
    return fingerprint;
}

std::string FingerprintText(const TFingerprint& fingerprint) {
    std::string hex(2 * fingerprint.size() + 1, '\0');
    sodium_bin2hex(hex.data(), hex.size(), fingerprint.data(), fingerprint.size());
    hex.pop_back();
    return hex;
}

void MakeKeyFiles(const std::string& secretPath, const std::string& publicPath) {
    Ready();
    // Both names are tested before either file is made, so a taken public name does not leave a
    // new secret file behind.
    for (const std::string& path : {secretPath, publicPath})
        if (platform::NameTaken(path)) throw ESignature(path + ": exists already; a key file is never replaced");
    TPublicKey publicKey;
    TSecretKey secretKey;
    crypto_sign_keypair(publicKey.data(), secretKey.data());
    std::string secretText = KeyText(kSecretKeyLabel, secretKey.data(), kSecretKeySize);
    std::string reason;
    const bool made = WriteNewFile(secretPath, secretText, kSecretKeyMode, reason);
    // Wiped before the result is looked at, so the text also goes when the write failed and the
    // next line throws.
    sodium_memzero(secretText.data(), secretText.size());
    if (!made) throw ESignature(reason);
    if (!WriteNewFile(publicPath, KeyText(kPublicKeyLabel, publicKey.data(), kPublicKeySize), kPublicKeyMode,
                      reason)) {
        // Without its public file the pair is incomplete, so the secret file just written is
        // removed too.
        platform::DeleteFile(secretPath);
        throw ESignature(reason);
    }
}

TPublicKey ParsePublicKey(std::string_view text) {
    TPublicKey key;
    if (!ParseKey(text, kPublicKeyLabel, key.data(), key.size()))
        throw ESignature("not a public key (a line \"" + std::string(kPublicKeyLabel) + "\" and 64 hexadecimal digits)");
    return key;
}

TPublicKey ReadPublicKeyFile(const std::string& path) {
    try {
        return ParsePublicKey(ReadKeyFile(path));
    } catch (const ESignature& e) {
        // Errors from ReadKeyFile already begin with the path, while those from ParsePublicKey do
        // not; only the latter get it added.
        if (std::string_view(e.what()).starts_with(path)) throw;
        throw ESignature(path + ": " + e.what());
    }
}

TSecretKey ReadSecretKeyFile(const std::string& path) {
    Ready();
    std::string text = ReadKeyFile(path);
    TSecretKey key;
    const bool parsed = ParseKey(text, kSecretKeyLabel, key.data(), kSecretKeySize);
    // Wiped before the throw below, so a file that is refused leaves no copy in this string
    // either.
    sodium_memzero(text.data(), text.size());
    // The secret key's second half is its public key, which its first must give.
    TPublicKey derived;
    TSecretKey check;
    // The first 32 bytes are the seed, from which the whole pair is made again. The new public
    // half must equal bytes 32..63 of the file's key, so one wrong digit in either half is
    // noticed.
    if (parsed) crypto_sign_seed_keypair(derived.data(), check.data(), key.data());
    if (!parsed || sodium_memcmp(derived.data(), key.data() + crypto_sign_SEEDBYTES, derived.size()) != 0)
        throw ESignature(path + ": not a secret key");
    return key;
}

void SealBlock(std::uint8_t* block, std::size_t size, double stamp, std::uint32_t volumes, const TSecretKey& key) {
    Ready();
    // The stamp, volume count and signer lie within the signed bytes, so they must be in place
    // before crypto_sign_detached runs. Changing any of them afterwards makes the signature fail.
    TSignedManifest::PutStamp(block, size, stamp, volumes);
    TSignedManifest::PutSigner(block, size, FingerprintOf(key.PublicKey()));
    TSignatureBytes signature;
    crypto_sign_detached(signature.data(), nullptr, block, TSignedManifest::SignedLength(size), key.data());
    TSignedManifest::PutSignature(block, size, signature);
}

std::string TVerification::Reason() const {
    switch (Verdict) {
        case TVerdict::Signed: break;
        case TVerdict::NotSigned: return "not signed";
        case TVerdict::OtherKey:
            // Reading Manifest relies on VerifyBlock, which sets OtherKey only after the block has
            // decoded.
            return "signed by another key (fingerprint " + FingerprintText(Manifest->Signer) + ")";
        case TVerdict::Altered: return "its manifest differs from what was signed";
    }
    return {};
}

TVerification VerifyBlock(const std::uint8_t* block, std::size_t size, const TPublicKey& key) {
    Ready();
    TVerification result;
    // The result starts as NotSigned, so a block without the magic and version returns just that,
    // with no manifest.
    if (!TSignedManifest::IsSignedBlock(block, size)) return result;
    result.Manifest = TSignedManifest::Decode(block, size);
    // The block claims to be signed but its layout does not hold together, so it counts as
    // Altered, not as NotSigned.
    if (!result.Manifest) {
        result.Verdict = TVerdict::Altered;
    } else if (result.Manifest->Signer != FingerprintOf(key)) {
        result.Verdict = TVerdict::OtherKey;
    } else {
        const bool good = crypto_sign_verify_detached(result.Manifest->Signature.data(), block,
                                                      TSignedManifest::SignedLength(size), key.data()) == 0;
        // Manifest stays filled when the signature fails, so callers must go by Verdict and not by
        // whether a manifest is there.
        result.Verdict = good ? TVerdict::Signed : TVerdict::Altered;
    }
    return result;
}

std::string EntryDiffers(const std::string& name) { return "entry " + name + " differs from what was signed"; }

}  // namespace pack
