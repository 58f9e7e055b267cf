// SPDX-License-Identifier: MIT
// Signed manifests: the block's bytes as laid out by hand, its decoding of
// damaged and inconsistent blocks, sealing and checking against the right
// key, another key and no signature, every single byte changed refused, the
// file hash against an independent value, key files (made exclusively, the
// secret one private, refused when malformed), and the saved fuzz inputs.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <filesystem>

#include "../../fuzz/pack/SignedManifestCheck.h"
#include "PackTestHelpers.h"
#include "pack/cPackSignature.h"

namespace {

using namespace packtest;
using pack::TSignedManifest;
using pack::TVerdict;

// BLAKE2b-256 of "hello\n", computed by Python's hashlib.
constexpr std::uint8_t kHelloHash[32] = {0x93, 0xbe, 0xcc, 0x6e, 0x98, 0x82, 0x21, 0x1c, 0x3e, 0xc3, 0x70,
                                         0x8c, 0x95, 0xbc, 0xd6, 0x9b, 0xaa, 0xb7, 0xbb, 0x59, 0xc7, 0xf4,
                                         0xbc, 0x84, 0xce, 0x63, 0x7b, 0x88, 0xa5, 0x34, 0xb7, 0x83};

pack::THash HashOf(const std::string& text) {
    pack::TContentHash hash;
    hash.Add(reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
    return hash.Final();
}

// Two files, as a writer would describe "a.txt" (hello) and "sub\b.txt".
TSignedManifest TwoFiles() {
    TSignedManifest m;
    m.Manifest.Mode = pack::TPackMode::Good;
    m.Manifest.FileCount = 2;
    m.Manifest.Files = {{6, 0x363A3020, 0xF7BA, 0644}, {12, 0x5A6E2A34, pack::NameTagOf("sub\\b.txt"), 0755}};
    m.Signed = {{"a.txt", 0x20, 0x586573C6, HashOf("hello\n")}, {"sub\\b.txt", 0x21, 0x586573C6, HashOf("abcabcabcabc")}};
    return m;
}

// A key pair made from a fixed value, so that tests need no key files.
struct KeyPair {
    pack::TSecretKey secret;
    pack::TPublicKey pub;
    explicit KeyPair(std::uint8_t value) {
        std::uint8_t from[crypto_sign_SEEDBYTES] = {value};
        EXPECT_EQ(sodium_init() < 0, false);
        crypto_sign_seed_keypair(pub.data(), secret.data(), from);
    }
};

Bytes SealedBlock(const TSignedManifest& m, const KeyPair& key, double stamp = 45356.5, std::uint32_t volumes = 1) {
    Bytes block = m.Encode();
    pack::SealBlock(block.data(), block.size(), stamp, volumes, key.secret);
    return block;
}

TEST(PackSignature, HashOfBytesIsBlake2b256) {
    const pack::THash hash = HashOf("hello\n");
    EXPECT_TRUE(std::equal(hash.begin(), hash.end(), std::begin(kHelloHash)));
    // Fed in pieces, the same.
    pack::TContentHash pieces;
    pieces.Add(reinterpret_cast<const std::uint8_t*>("hel"), 3);
    pieces.Add(reinterpret_cast<const std::uint8_t*>("lo\n"), 3);
    EXPECT_EQ(pieces.Final(), hash);
    TempDir dir;
    WriteAll(dir / "f", Bytes {'h', 'e', 'l', 'l', 'o', '\n'});
    EXPECT_EQ(pack::HashFile(dir / "f"), hash);
    EXPECT_FALSE(pack::HashFile(dir / "missing"));
}

TEST(PackSignature, BlockLayout) {
    TSignedManifest m = TwoFiles();
    m.Manifest.Files.resize(1);
    m.Manifest.FileCount = 1;
    m.Signed.resize(1);
    m.Stamp = 2.0;  // 00 00 00 00 00 00 00 40
    m.Volumes = 3;
    m.Signer.fill(0xAA);
    m.Signature.fill(0x55);
    Bytes expected = {'V', 'C', 'R', 'C', 2, 1, 1, 0, 0, 0, 1, 0,       // magic, version 2, good, 1 file, 1 record
                      6, 0, 0, 0, 0x20, 0x30, 0x3A, 0x36, 0xBA, 0xF7, 0xA4, 0x01,   // size, CRC, tag, 0644
                      0x20, 0, 0, 0, 0xC6, 0x73, 0x65, 0x58};                         // archive, time
    expected.insert(expected.end(), std::begin(kHelloHash), std::end(kHelloHash));
    expected.insert(expected.end(), {5, 'a', '.', 't', 'x', 't'});
    expected.insert(expected.end(), {0, 0, 0, 0, 0, 0, 0, 0x40, 3, 0, 0, 0});
    expected.insert(expected.end(), 16, 0xAA);
    expected.insert(expected.end(), 64, 0x55);
    EXPECT_EQ(m.EncodedSize(), expected.size());
    EXPECT_EQ(m.Encode(), expected);
    const auto back = TSignedManifest::Decode(expected.data(), expected.size());
    ASSERT_TRUE(back);
    EXPECT_EQ(back->Signed, m.Signed);
    EXPECT_EQ(back->Manifest.Files[0].Crc, 0x363A3020u);
    EXPECT_EQ(back->Manifest.Files[0].Permissions, 0644);
    EXPECT_EQ(back->Stamp, 2.0);
    EXPECT_EQ(back->Volumes, 3u);
    EXPECT_EQ(back->Signer, m.Signer);
    EXPECT_EQ(back->Signature, m.Signature);
    // The component reads its version 1 fields (older readers, which take
    // version 1 alone, skip it).
    const auto fields = pack::TPackManifest::Decode(expected.data(), expected.size());
    ASSERT_TRUE(fields);
    EXPECT_EQ(fields->FileCount, 1u);
    ASSERT_EQ(fields->Files.size(), 1u);
    EXPECT_EQ(fields->Files[0].Crc, 0x363A3020u);
    EXPECT_EQ(fields->Files[0].NameTag, 0xF7BA);
}

TEST(PackSignature, DecodeRefusesBlocksThatDoNotAddUp) {
    const Bytes good = TwoFiles().Encode();
    ASSERT_TRUE(TSignedManifest::Decode(good.data(), good.size()));
    for (std::size_t size = 0; size < good.size(); ++size)
        EXPECT_FALSE(TSignedManifest::Decode(good.data(), size)) << "cut to " << size;
    Bytes longer = good;
    longer.push_back(0);
    EXPECT_FALSE(TSignedManifest::Decode(longer.data(), longer.size()));
    const auto changed = [&](std::size_t at, std::uint8_t value) {
        Bytes b = good;
        b[at] = value;
        return TSignedManifest::Decode(b.data(), b.size()).has_value();
    };
    EXPECT_FALSE(changed(4, 1));     // version 1
    EXPECT_FALSE(changed(5, 4));     // no such mode
    EXPECT_FALSE(changed(6, 3));     // file count other than the records
    EXPECT_FALSE(changed(10, 3));    // record count beyond the block
    EXPECT_FALSE(changed(10, 1));    // fewer records than the block holds
    EXPECT_FALSE(changed(12 + 8, 0));  // name tag not the name's
    EXPECT_FALSE(changed(12 + 11, 0x10));  // bits beyond the permissions
    EXPECT_FALSE(changed(12 + 52, 200));   // name running past the records
    EXPECT_FALSE(changed(12 + 53, 'b'));   // name changed under its tag
}

TEST(PackSignature, WhatDoesNotFitIsNotEncoded) {
    TSignedManifest m = TwoFiles();
    m.Signed[1].Name = std::string(256, 'n');
    EXPECT_EQ(m.EncodedSize(), 0u);
    m = TwoFiles();
    m.Signed.pop_back();
    EXPECT_EQ(m.EncodedSize(), 0u);
    // 65535 bytes hold (65535 - 12 - 92) / (53 + 20) files with 20-letter names.
    m = TwoFiles();
    const std::size_t fit = (0xFFFF - 12 - 92) / 73;
    const pack::TSignedFile file {std::string(20, 'x'), 0, 0, {}};
    m.Manifest.Files.assign(fit, {});
    m.Signed.assign(fit, file);
    EXPECT_NE(m.EncodedSize(), 0u);
    m.Manifest.Files.push_back({});
    m.Signed.push_back(file);
    EXPECT_EQ(m.EncodedSize(), 0u);
}

TEST(PackSignature, SealedBlockPassesWithItsKeyOnly) {
    const KeyPair maker(1), other(2);
    const Bytes block = SealedBlock(TwoFiles(), maker, 45356.25, 3);
    const pack::TVerification good = pack::VerifyBlock(block.data(), block.size(), maker.pub);
    EXPECT_EQ(good.Verdict, TVerdict::Signed);
    EXPECT_EQ(good.Reason(), "");
    ASSERT_TRUE(good.Manifest);
    EXPECT_EQ(good.Manifest->Stamp, 45356.25);
    EXPECT_EQ(good.Manifest->Volumes, 3u);
    EXPECT_EQ(good.Manifest->Signer, pack::FingerprintOf(maker.pub));

    const pack::TVerification wrong = pack::VerifyBlock(block.data(), block.size(), other.pub);
    EXPECT_EQ(wrong.Verdict, TVerdict::OtherKey);
    EXPECT_EQ(wrong.Reason(),
              "signed by another key (fingerprint " + pack::FingerprintText(pack::FingerprintOf(maker.pub)) + ")");
    EXPECT_EQ(pack::FingerprintText(pack::FingerprintOf(maker.pub)).size(), 32u);

    // Another key's block with this maker's fingerprint written in.
    Bytes forged = SealedBlock(TwoFiles(), other);
    TSignedManifest::PutSigner(forged.data(), forged.size(), pack::FingerprintOf(maker.pub));
    EXPECT_EQ(pack::VerifyBlock(forged.data(), forged.size(), maker.pub).Verdict, TVerdict::Altered);

    // A version 1 manifest, another application's block, no block.
    pack::TPackManifest v1;
    v1.Files = {{6, 1, 2, 0644}};
    v1.FileCount = 1;
    const Bytes plain = v1.Encode();
    for (const Bytes& unsigned_ : {plain, Bytes {'x', 'y'}, Bytes {}}) {
        const pack::TVerification none = pack::VerifyBlock(unsigned_.data(), unsigned_.size(), maker.pub);
        EXPECT_EQ(none.Verdict, TVerdict::NotSigned);
        EXPECT_EQ(none.Reason(), "not signed");
    }
}

TEST(PackSignature, EveryByteChangedIsRefused) {
    const KeyPair maker(1);
    const Bytes block = SealedBlock(TwoFiles(), maker);
    for (std::size_t i = 0; i < block.size(); ++i) {
        Bytes b = block;
        b[i] ^= 0x01;
        EXPECT_NE(pack::VerifyBlock(b.data(), b.size(), maker.pub).Verdict, TVerdict::Signed) << "byte " << i;
    }
    // The stamp and volume count are signed too: sealing again with another
    // stamp gives a block that passes only with the new values.
    Bytes restamped = block;
    TSignedManifest::PutStamp(restamped.data(), restamped.size(), 45356.75, 1);
    EXPECT_EQ(pack::VerifyBlock(restamped.data(), restamped.size(), maker.pub).Verdict, TVerdict::Altered);
}

TEST(PackSignature, KeyFiles) {
    TempDir dir;
    const std::string secret = dir / "maker.key", pub = dir / "maker.pub";
    pack::MakeKeyFiles(secret, pub);
    struct stat st {};
    ASSERT_EQ(::stat(secret.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    const pack::TSecretKey key = pack::ReadSecretKeyFile(secret);
    const pack::TPublicKey publicKey = pack::ReadPublicKeyFile(pub);
    EXPECT_EQ(key.PublicKey(), publicKey);
    Bytes block = TwoFiles().Encode();
    pack::SealBlock(block.data(), block.size(), 1.0, 1, key);
    EXPECT_EQ(pack::VerifyBlock(block.data(), block.size(), publicKey).Verdict, TVerdict::Signed);

    // Never over an existing file, nor leaving half a pair.
    const Bytes secretBefore = ReadAll(secret);
    EXPECT_THROW(pack::MakeKeyFiles(secret, dir / "new.pub"), pack::ESignature);
    EXPECT_THROW(pack::MakeKeyFiles(dir / "new.key", pub), pack::ESignature);
    EXPECT_EQ(ReadAll(secret), secretBefore);
    EXPECT_FALSE(std::filesystem::exists(dir / "new.key"));
    EXPECT_FALSE(std::filesystem::exists(dir / "new.pub"));
    std::filesystem::create_symlink(dir / "elsewhere", dir / "link.key");
    EXPECT_THROW(pack::MakeKeyFiles(dir / "link.key", dir / "link.pub"), pack::ESignature);
    EXPECT_FALSE(std::filesystem::exists(dir / "elsewhere"));
    EXPECT_THROW(pack::MakeKeyFiles(dir / "nofolder/a.key", dir / "a.pub"), pack::ESignature);
    EXPECT_FALSE(std::filesystem::exists(dir / "a.pub"));
    EXPECT_THROW(pack::MakeKeyFiles(dir / "b.key", dir / "nofolder/b.pub"), pack::ESignature);
    EXPECT_FALSE(std::filesystem::exists(dir / "b.key"));

    // The secret file is no public key, and the reverse.
    EXPECT_THROW(pack::ReadPublicKeyFile(secret), pack::ESignature);
    EXPECT_THROW(pack::ReadSecretKeyFile(pub), pack::ESignature);
    EXPECT_THROW(pack::ReadPublicKeyFile(dir / "missing"), pack::ESignature);
}

TEST(PackSignature, MalformedKeyTextIsRefused) {
    const std::string label(pack::signature::kPublicKeyLabel);
    const std::string hex(64, 'a');
    EXPECT_NO_THROW(pack::ParsePublicKey(label + hex));
    EXPECT_NO_THROW(pack::ParsePublicKey(label + hex + "\n"));
    for (const std::string& text : {std::string(), hex, label + hex.substr(1), label + hex + "a", label + hex + " x",
                                    label + hex.substr(1) + "g", "vantrel-secret-key-ed25519 " + hex})
        EXPECT_THROW(pack::ParsePublicKey(text), pack::ESignature) << text;

    // A secret key whose second half is not its first half's public key.
    TempDir dir;
    const std::string secret = dir / "k", pub = dir / "p";
    pack::MakeKeyFiles(secret, pub);
    Bytes text = ReadAll(secret);
    const std::size_t last = text.size() - 2;  // before the line end
    text[last] = text[last] == '0' ? '1' : '0';
    WriteAll(dir / "bad", text);
    EXPECT_THROW(pack::ReadSecretKeyFile(dir / "bad"), pack::ESignature);
}

TEST(PackSignature, SavedFuzzInputsPass) {
    if (!std::filesystem::exists(VANTREL_SIGNED_CORPUS)) GTEST_SKIP() << "no saved inputs";
    std::size_t inputs = 0;
    for (const auto& input : std::filesystem::directory_iterator(VANTREL_SIGNED_CORPUS)) {
        SCOPED_TRACE(input.path().filename().string());
        const Bytes data = ReadAll(input.path().string());
        EXPECT_EQ(fuzzsigned::CheckSignedManifestInput(data.data(), data.size()), "");
        ++inputs;
    }
    EXPECT_GT(inputs, 0u);
}

}  // namespace
