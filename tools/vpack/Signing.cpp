// SPDX-License-Identifier: MIT
// create --sign and the --verify checks of test and extract.
#include "tools/vpack/Signing.h"

#include <algorithm>
#include <cstdio>
#include <stdexcept>

#include "pack/cPackFormat.h"
#include "platform/File.h"
#include "platform/FileSystem.h"
#include "platform/FileTimes.h"
#include "tools/vpack/Terminal.h"
#include "tools/vpack/Verbs.h"

namespace vpack {

namespace {
// Where volume 1's header block starts.
constexpr std::size_t kBlockOffset = pack::format::kVolumeHeaderSize + pack::format::kHeaderBlockSizeField;

// The stored name of an entry as the signed manifest holds it.
std::string StoredForm(std::string name) {
    // An entry's name uses '/', a signed record kStoredSeparator, so CheckEntry converts the name
    // before it compares the two.
    std::replace(name.begin(), name.end(), '/', pack::format::kStoredSeparator);
    return name;
}
}  // namespace

PackSigner::PackSigner(const std::string& secretPath) : key_(pack::ReadSecretKeyFile(secretPath)) {}

// Keeps the unsealed block in block_ as well as returning it, because Seal later looks for exactly
// these bytes in volume 1. Call it before Seal, on the same object.
std::vector<std::uint8_t> PackSigner::Block(const pack::TCustomPack& pack, const std::vector<std::string>& files,
                                            const pack::TPackManifest& manifest) {
    pack::TSignedManifest m;
    m.Manifest = manifest;
    m.Manifest.FileCount = static_cast<std::uint32_t>(files.size());
    for (const std::string& file : files) {
        // The entry record's fields as the pack writes them from the file.
        const platform::FileStatus st = platform::StatusOf(file);
        const auto hash = pack::HashFile(file);
        if (!hash) throw std::runtime_error(Printable(file) + ": cannot be read to be signed: " + platform::LastErrorText());
        // Records are added in the order of `files`; CheckEntry later finds a record by its index
        // alone. Attributes and time are converted to the entry's form here, since they are
        // compared for equality there.
        m.Signed.push_back({pack.StoredName(file).str(), platform::AttrFromMode(st.mode),
                            platform::DosTimeFromUnix(st.modified), *hash});
    }
    // An EncodedSize of 0 is taken as a block that does not fit. The manifest passed in must also
    // describe each file: 3 files with 2 manifest records end here too.
    if (manifest.Files.size() != files.size() || m.EncodedSize() == 0)
        throw std::runtime_error("too many files (or names too long) to sign: a signed pack's manifest holds at most " +
                                 std::to_string(pack::manifest::kMaxBlockSize) + " bytes, " +
                                 std::to_string(pack::signedmanifest::kRecordFixedSize) +
                                 " and the stored name for each file");
    block_ = m.Encode();
    return block_;
}

void PackSigner::Seal(const std::string& volume1, double stamp, std::uint32_t volumes) {
    // Only this copy is sealed. block_ stays as it was written, for the comparison with volume 1
    // below, and the sealed bytes have the same length, so they fit over the old ones.
    std::vector<std::uint8_t> sealed = block_;
    pack::SealBlock(sealed.data(), sealed.size(), stamp, volumes, key_);
    // Volume 1 must still hold the block it was written with, at its place.
    std::vector<std::uint8_t> there(kBlockOffset + block_.size());
    // The read starts at offset 0 and runs to the block's end, so it covers the volume number as
    // well; a shorter file gives a short count and is refused before anything is written.
    platform::File in;
    const bool same = in.OpenRegular(volume1) &&
                      in.Read(there.data(), there.size()) == static_cast<std::int64_t>(there.size()) &&
                      pack::format::GetU32(there.data() + pack::format::kVolumeNumberOffset) == 1 &&
                      std::equal(block_.begin(), block_.end(), there.begin() + kBlockOffset);
    in.Close();
    if (!same) throw std::runtime_error(Printable(volume1) + ": volume 1 is not reachable to be signed");
    platform::File out;
    // Overwrites just the block and leaves the rest of the volume alone. Close is part of the
    // condition so that an error reported only then still fails the signing.
    if (!out.OpenExisting(volume1) || !out.Seek(static_cast<std::int64_t>(kBlockOffset)) ||
        out.Write(sealed.data(), sealed.size()) != static_cast<std::int64_t>(sealed.size()) || !out.Close())
        throw std::runtime_error(Printable(volume1) + ": cannot be signed: " + platform::LastErrorText());
}

PackVerifier::PackVerifier(const std::string& publicPath) : key_(pack::ReadPublicKeyFile(publicPath)) {}

// Fills block_ and manifest_, which CheckEntry and Finish compare against, so it has to come first
// and return "".
std::string PackVerifier::Check(const std::string& volume1) {
    const pack::TPackProbe probe = pack::ProbePack(volume1);
    if (!probe.IsPack) return "not a pack volume";
    block_ = probe.HeaderBlock;
    const pack::TVerification verification = pack::VerifyBlock(block_.data(), block_.size(), key_);
    if (verification.Verdict != pack::TVerdict::Signed) return verification.Reason();
    // The manifest is dereferenced only after the Signed verdict.
    manifest_ = *verification.Manifest;
    // A signed manifest spliced into another pack names that pack's stamp.
    if (manifest_.Stamp != probe.Stamp) return "its manifest was signed for another pack";
    return {};
}

bool PackVerifier::SameBlock(const pack::TCustomPack& pack) const {
    // Sizes are compared first, which keeps std::equal within the component's header.
    return pack.PackHeaderSize() == block_.size() && std::equal(block_.begin(), block_.end(), pack.PackHeader()) &&
           pack.Stamp() == manifest_.Stamp;
}

std::string PackVerifier::CheckEntry(const pack::TCustomPack& pack, const std::string& target) {
    const pack::TEntry& entry = pack.Entry();
    const std::string& name = entry.Name.str();
    const pack::TManifestFile* record = pack.ManifestRecord();
    if (!SameBlock(pack) || !record || !pack.Manifest()) return pack::EntryDiffers(name);
    // The record's distance from the start of Files is its index: the third record gives 2.
    // SameBlock has already shown that both manifests come from the same bytes, so the index fits
    // Signed too.
    const auto index = static_cast<std::size_t>(record - pack.Manifest()->Files.data());
    if (index >= manifest_.Signed.size()) return pack::EntryDiffers(name);
    const pack::TSignedFile& file = manifest_.Signed[index];
    // Hashes the restored file itself, so what reached the target is checked; a file that cannot
    // be read gives no hash and is refused.
    const auto hash = pack::HashFile(target);
    if (file.Name != StoredForm(name) || file.Attr != entry.Attr || file.Time != entry.Time || !hash ||
        *hash != file.Hash)
        return pack::EntryDiffers(name);
    return {};
}

std::string PackVerifier::Finish(const pack::TCustomPack& pack) const {
    if (!SameBlock(pack)) return "its manifest differs from what was signed";
    // A signed count of 0 skips this check. Otherwise the last volume read must equal it: signed
    // with 3 but ending on volume 2 is refused.
    if (manifest_.Volumes != 0 && static_cast<std::uint32_t>(pack.Disk()) != manifest_.Volumes)
        return "it ends on volume " + std::to_string(pack.Disk()) + ", but was signed with " +
               std::to_string(manifest_.Volumes);
    return {};
}

int RunKeygen(const Options& o) {
    if (o.operands.size() != 2) return UsageError("keygen: give SECRET and PUBLIC, the files to make");
    try {
        pack::MakeKeyFiles(o.operands[0], o.operands[1]);
        // Reads the public key back from its new file, so the fingerprint printed belongs to what
        // was stored.
        const pack::TPublicKey key = pack::ReadPublicKeyFile(o.operands[1]);
        std::printf("fingerprint %s\n", pack::FingerprintText(pack::FingerprintOf(key)).c_str());
    } catch (const std::exception& e) {
        std::fprintf(stderr, "vpack: keygen: %s\n", Printable(e.what()).c_str());
        return kExitFailed;
    }
    return kExitOk;
}

}  // namespace vpack
