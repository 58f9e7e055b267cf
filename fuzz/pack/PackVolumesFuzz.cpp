// SPDX-License-Identifier: MIT
// fuzz_pack_volumes: Unpack of arbitrary bytes cut into several volumes, with
// the next-disk prompt answered volume after volume (fuzz/pack/PackVolumes.h
// has the input layout and the checks). A failed check aborts.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <unistd.h>

#include "fuzz/pack/PackVolumes.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    char pattern[] = "/tmp/fuzz-volumes-XXXXXX";
    if (!::mkdtemp(pattern)) return 0;
    const std::string work = pattern;
    std::filesystem::create_directory(work + "/tmp");
    ::setenv("TMPDIR", (work + "/tmp").c_str(), 1);
    const std::string failure = fuzzpack::RunVolumesInput(data, size, work);
    if (!failure.empty()) {
        std::fprintf(stderr, "fuzz_pack_volumes: %s\n", failure.c_str());
        std::abort();
    }
    std::error_code ec;
    for (auto& e : std::filesystem::recursive_directory_iterator(work, ec))
        std::filesystem::permissions(e.path(), std::filesystem::perms::owner_all, std::filesystem::perm_options::add, ec);
    std::filesystem::remove_all(work, ec);
    return 0;
}
