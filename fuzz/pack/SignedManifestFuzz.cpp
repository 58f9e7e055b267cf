// SPDX-License-Identifier: MIT
// fuzz_signed_manifest: the reader of the signed manifest block (decode,
// encode again, check against a key) on arbitrary bytes; the checks are in
// SignedManifestCheck.h.
#include <cstdio>
#include <cstdlib>

#include "SignedManifestCheck.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string failure = fuzzsigned::CheckSignedManifestInput(data, size);
    if (!failure.empty()) {
        std::fprintf(stderr, "fuzz_signed_manifest: %s\n", failure.c_str());
        std::abort();
    }
    return 0;
}
