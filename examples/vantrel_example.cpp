// SPDX-License-Identifier: MIT
// Uses the two Vantrel components from another program:
//   vantrel_example compress IN OUT   compresses IN into OUT with Tlzrw1 (Fast mode)
//   vantrel_example list PACK         lists the entries of a pack
//   vantrel_example unpack PACK DIR   extracts a pack made by vpack into DIR
#include <compression/LZRW1.h>
#include <pack/cPack.h>
#include <pack/cPackLz.h>

#include <cstdio>
#include <exception>
#include <string>

namespace {

int Compress(const std::string& in, const std::string& out) {
    compression::Tlzrw1 compressor;
    compressor.InputFile = in;
    compressor.OutputFile = out;
    compressor.CompressMode = compression::TCompressMode::Fast;
    compressor.Visible = false;  // no progress texts
    std::int64_t written = compressor.Compress();
    std::printf("%s: %lld bytes -> %lld bytes\n", in.c_str(), static_cast<long long>(compressor.BytesRead),
                static_cast<long long>(written));
    return 0;
}

int List(const std::string& path) {
    // The entry records are read across the volumes, the stored bytes passed over.
    pack::TCustomPack lister;
    lister.PackFileName = path;
    bool ok = lister.List([](const pack::TListedEntry& listed) {
        std::printf("%10d  %s\n", static_cast<int>(listed.Entry.Size), listed.Entry.Name.str().c_str());
    });
    if (!ok) {
        std::fprintf(stderr, "vantrel_example: %s is not a readable pack\n", path.c_str());
        return 1;
    }
    return 0;
}

// Extracts every entry into `folder`. CreateFolders makes the folders the
// entries name (and `folder` itself) inside it; no entry can be written
// outside it, whatever its name or the links found there.
int Unpack(const std::string& path, const std::string& folder) {
    pack::TPackLz unpacker;
    unpacker.PackFileName = path;
    unpacker.Directory = folder;
    unpacker.CreateFolders = true;
    unpacker.Compressor().Visible = false;
    unpacker.OnError = [](pack::TCustomPack& sender, const pack::ShortString& name) {
        std::fprintf(stderr, "vantrel_example: %s: %s\n", name.str().c_str(), sender.FailureReason().c_str());
    };
    return unpacker.Unpack() ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
    const std::string verb = argc > 1 ? argv[1] : "";
    try {
        if (verb == "compress" && argc == 4) return Compress(argv[2], argv[3]);
        if (verb == "list" && argc == 3) return List(argv[2]);
        if (verb == "unpack" && argc == 4) return Unpack(argv[2], argv[3]);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "vantrel_example: %s\n", e.what());
        return 1;
    }
    std::fprintf(stderr,
                 "usage: vantrel_example compress IN OUT\n       vantrel_example list PACK\n"
                 "       vantrel_example unpack PACK DIR\n");
    return 2;
}
