// SPDX-License-Identifier: MIT
// File plumbing of the fuzz targets that go through files: a failed check
// aborts (libFuzzer reports the input), per-process scratch file names in the
// temporary folder, and whole files written and read back.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <unistd.h>

#include "platform/FileSystem.h"

namespace fuzzfiles {

inline void Check(bool condition) {
    if (!condition) std::abort();
}

// Scratch files of this process in the temporary folder, named `prefix`<pid>
// plus an extension. libFuzzer may end without running destructors, so every
// run removes its files itself.
struct ScratchFiles {
    std::string in, out, plain, packed, restored;
    explicit ScratchFiles(const std::string& prefix) {
        const std::string base = platform::TempDirectory() + "/" + prefix + std::to_string(::getpid());
        in = base + ".in";
        out = base + ".out";
        plain = base + ".plain";
        packed = base + ".packed";
        restored = base + ".restored";
    }
    void RemoveAll() const {
        for (const std::string* path : {&in, &out, &plain, &packed, &restored}) platform::DeleteFile(*path);
    }
};

inline void WriteBytes(const std::string& path, const std::uint8_t* data, std::size_t size) {
    std::FILE* f = std::fopen(path.c_str(), "wb");
    Check(f != nullptr);
    Check(size == 0 || std::fwrite(data, 1, size, f) == size);
    Check(std::fclose(f) == 0);
}

inline void WriteBytes(const std::string& path, const std::vector<std::uint8_t>& bytes) {
    WriteBytes(path, bytes.data(), bytes.size());
}

inline std::vector<std::uint8_t> ReadBytes(const std::string& path) {
    std::vector<std::uint8_t> bytes;
    std::FILE* f = std::fopen(path.c_str(), "rb");
    Check(f != nullptr);
    std::uint8_t buf[65536];
    std::size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) bytes.insert(bytes.end(), buf, buf + n);
    std::fclose(f);
    return bytes;
}

}  // namespace fuzzfiles
