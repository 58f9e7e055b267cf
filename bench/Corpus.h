// SPDX-License-Identifier: MIT
// The benchmark corpus, built the same way on every run from files on this
// machine: text (headers under /usr/include), binaries (programs under
// /usr/bin), random bytes from a fixed rng key, and zeros. Files are taken in
// sorted path order until each part has its size, so the corpus is repeatable
// on one machine.
#pragma once

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

namespace bench {

using Bytes = std::vector<std::uint8_t>;

// Regular files under `root` (links left out) with one of `extensions` (empty:
// any), in sorted path order.
inline std::vector<std::filesystem::path> SortedFiles(const std::string& root,
                                                      const std::vector<std::string>& extensions) {
    namespace fs = std::filesystem;
    std::vector<fs::path> paths;
    std::error_code ec;
    for (fs::recursive_directory_iterator it(root, fs::directory_options::skip_permission_denied, ec), end;
         it != end; it.increment(ec)) {
        if (ec) break;
        if (!it->is_regular_file(ec) || it->is_symlink(ec)) continue;
        std::string ext = it->path().extension();
        if (extensions.empty() || std::find(extensions.begin(), extensions.end(), ext) != extensions.end())
            paths.push_back(it->path());
    }
    std::sort(paths.begin(), paths.end());
    return paths;
}

// The contents of those files one after the other, cut to `size`.
inline Bytes FromFiles(const std::string& root, const std::vector<std::string>& extensions,
                       std::size_t size) {
    Bytes out;
    for (const auto& p : SortedFiles(root, extensions)) {
        if (out.size() >= size) break;
        std::ifstream in(p, std::ios::binary);
        out.insert(out.end(), std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    out.resize(std::min(out.size(), size));
    return out;
}

inline Bytes Random(std::size_t size) {
    std::mt19937_64 rng(0x5EEDC0DE);
    Bytes out(size);
    for (auto& b : out) b = static_cast<std::uint8_t>(rng());
    return out;
}

struct CorpusPart {
    std::string name;
    Bytes data;
};

// Text 8 MB, binaries 4 MB, random 2 MB, zeros 2 MB.
inline const std::vector<CorpusPart>& Corpus() {
    static const std::vector<CorpusPart> parts = {
        {"text", FromFiles("/usr/include", {".h", ".hpp", ".hxx", ""}, 8 << 20)},
        {"binary", FromFiles("/usr/bin", {}, 4 << 20)},
        {"random", Random(2 << 20)},
        {"zeros", Bytes(2 << 20, 0)},
    };
    return parts;
}

}  // namespace bench
