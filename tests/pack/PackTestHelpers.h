// SPDX-License-Identifier: MIT
// Helpers of the pack tests: a temporary folder, file reading and writing, a
// writer of fixture packs byte by byte (so that volume ends can be put at any
// offset), and a scripted "drive" that answers the next-disk prompt by
// inserting the next volume under the pack's name.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "pack/cPackFormat.h"
#include "pack/cPackLz.h"
#include "platform/Hooks.h"

namespace packtest {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;

// A fresh folder removed with everything in it at the end of the test.
class TempDir {
public:
    TempDir() {
        std::string pattern = (fs::temp_directory_path() / "vpacktest-XXXXXX").string();
        std::vector<char> buf(pattern.begin(), pattern.end());
        buf.push_back('\0');
        path_ = ::mkdtemp(buf.data());
    }
    ~TempDir() {
        std::error_code ec;
        // Read-only files are removed by their folder's permissions; make folders writable first.
        for (auto it = fs::recursive_directory_iterator(path_, ec); !ec && it != fs::recursive_directory_iterator(); it.increment(ec))
            if (it->is_directory(ec) && !it->is_symlink(ec)) fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ec);
        fs::remove_all(path_, ec);
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    std::string operator/(const std::string& name) const { return (path_ / name).string(); }
    std::string str() const { return path_.string(); }

private:
    fs::path path_;
};

inline Bytes ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), {});
}

inline void WriteAll(const std::string& path, const Bytes& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

inline Bytes Pattern(std::size_t size, std::uint32_t key = 1) {
    Bytes b(size);
    std::uint32_t x = key * 2654435761u + 1;
    for (auto& c : b) {
        x = x * 1103515245u + 12345u;
        c = static_cast<std::uint8_t>(x >> 16);
    }
    return b;
}

// Entries of a fixture pack. Name is the stored form (with '\').
struct FixtureEntry {
    std::string Name;
    Bytes Data;
    std::uint32_t Attr = 0x20;
    std::uint32_t Time = 0x5A8C6B2D;  // 12 April 2025 13:25:26
    std::int32_t SizeOverride = -2;   // -2: the data's size
};

inline Bytes VolumeHeader(double stamp, std::int32_t number, const char* signature = "PCK10") {
    Bytes h(pack::format::kVolumeHeaderSize, 0);
    std::copy(signature, signature + 5, h.begin());
    pack::format::PutDouble(h.data() + pack::format::kStampOffset, stamp);
    pack::format::PutU32(h.data() + pack::format::kVolumeNumberOffset, static_cast<std::uint32_t>(number));
    return h;
}

// The byte stream after the volume header of volume 1: pack header block and entries.
inline Bytes EntryStream(const std::vector<FixtureEntry>& entries, const Bytes& headerBlock = {}) {
    Bytes s(2);
    pack::format::PutU16(s.data(), static_cast<std::uint16_t>(headerBlock.size()));
    s.insert(s.end(), headerBlock.begin(), headerBlock.end());
    for (const auto& e : entries) {
        std::uint8_t fixed[pack::format::kEntryFixedSize];
        std::int32_t size = e.SizeOverride == -2 ? static_cast<std::int32_t>(e.Data.size()) : e.SizeOverride;
        pack::format::PutU32(fixed, static_cast<std::uint32_t>(size));
        pack::format::PutU32(fixed + 4, e.Attr);
        pack::format::PutU32(fixed + 8, e.Time);
        fixed[12] = static_cast<std::uint8_t>(e.Name.size());
        s.insert(s.end(), fixed, fixed + sizeof fixed);
        s.insert(s.end(), e.Name.begin(), e.Name.end());
        s.insert(s.end(), e.Data.begin(), e.Data.end());
    }
    return s;
}

// Cuts the stream into volumes: `cuts` are offsets into the stream where a
// volume ends; every volume gets its header.
inline std::vector<Bytes> Volumes(const Bytes& stream, const std::vector<std::size_t>& cuts, double stamp = 45000.5) {
    std::vector<Bytes> volumes;
    std::size_t from = 0;
    auto add = [&](std::size_t to) {
        Bytes v = VolumeHeader(stamp, static_cast<std::int32_t>(volumes.size() + 1));
        v.insert(v.end(), stream.begin() + static_cast<std::ptrdiff_t>(from), stream.begin() + static_cast<std::ptrdiff_t>(to));
        volumes.push_back(std::move(v));
        from = to;
    };
    for (std::size_t c : cuts) add(c);
    add(stream.size());
    return volumes;
}

// Answers the next-disk prompt from a script: each answer inserts the given
// volume bytes at the pack's name (an empty optional-like flag: Cancel).
class Drive {
public:
    struct Answer {
        bool Ok = true;
        Bytes Insert;             // bytes put under the pack's name (none: the disk is left as it is)
        bool RemoveOnly = false;  // an empty disk: the pack file is removed
    };
    explicit Drive(std::string packPath) : path_(std::move(packPath)) {
        platform::SetMessageBoxHook([this](const platform::MessageBoxRequest& r) { return Answer_(r); });
    }
    ~Drive() { platform::SetMessageBoxHook(nullptr); }
    Drive(const Drive&) = delete;
    Drive& operator=(const Drive&) = delete;

    void Insert(const Bytes& volume) { script_.push_back({true, volume, false}); }
    void InsertEmptyDisk() { script_.push_back({true, {}, true}); }
    void Cancel() { script_.push_back({false, {}, false}); }
    // Called at each prompt before the scripted answer is applied.
    std::function<void()> BeforeAnswer;

    std::vector<platform::MessageBoxRequest> Prompts;

private:
    platform::MsgResult Answer_(const platform::MessageBoxRequest& r) {
        Prompts.push_back(r);
        if (BeforeAnswer) BeforeAnswer();
        if (next_ >= script_.size()) return platform::MsgResult::Cancel;
        const Answer& a = script_[next_++];
        if (!a.Ok) return platform::MsgResult::Cancel;
        if (a.RemoveOnly)
            std::remove(path_.c_str());
        else if (!a.Insert.empty())
            WriteAll(path_, a.Insert);
        return platform::MsgResult::Ok;
    }
    std::string path_;
    std::vector<Answer> script_;
    std::size_t next_ = 0;
};

// Stands for the removable disks while packing: at each prompt whatever the
// disk holds is taken out and the drive is empty again. A volume takes its
// name only once the prompt after it is answered OK, so the first prompt for
// each disk finds it empty; the same disk is then refused (it holds the
// volume) and the prompt that follows takes the volume out.
class WriteDrive {
public:
    explicit WriteDrive(std::string packPath) : path_(std::move(packPath)) {
        platform::SetMessageBoxHook([this](const platform::MessageBoxRequest&) {
            ++prompts;
            if (OnPrompt) OnPrompt();
            TakeOut();
            return platform::MsgResult::Ok;
        });
    }
    ~WriteDrive() { platform::SetMessageBoxHook(nullptr); }
    WriteDrive(const WriteDrive&) = delete;
    WriteDrive& operator=(const WriteDrive&) = delete;
    void TakeOut() {
        if (!fs::exists(path_)) return;
        volumes.push_back(ReadAll(path_));
        fs::remove(path_);
    }
    std::vector<Bytes> volumes;
    int prompts = 0;
    // Called at each prompt before the volume is taken out.
    std::function<void()> OnPrompt;

private:
    std::string path_;
};

// Points the temporary folder of the process at `dir` for one test.
class TempFolderScope {
public:
    explicit TempFolderScope(const std::string& dir) {
        const char* old = std::getenv("TMPDIR");
        had_ = old != nullptr;
        if (had_) old_ = old;
        ::setenv("TMPDIR", dir.c_str(), 1);
    }
    ~TempFolderScope() {
        if (had_)
            ::setenv("TMPDIR", old_.c_str(), 1);
        else
            ::unsetenv("TMPDIR");
    }
    TempFolderScope(const TempFolderScope&) = delete;
    TempFolderScope& operator=(const TempFolderScope&) = delete;

private:
    bool had_ = false;
    std::string old_;
};

// The pack component for a mode: -1 the base component (stored bytes
// unchanged), otherwise TPackLz with that compression mode.
inline std::unique_ptr<pack::TCustomPack> MakePack(int mode) {
    if (mode < 0) return std::make_unique<pack::TCustomPack>();
    auto lz = std::make_unique<pack::TPackLz>();
    lz->CompressMode = static_cast<compression::TCompressMode>(mode);
    return lz;
}

// The stored names that `p` gives the files it packs, for a manifest.
inline pack::TStoredNameOf StoredNames(const pack::TCustomPack& p) {
    return [&p](const std::string& path) { return p.StoredName(path).str(); };
}

inline const char* ModeName(int mode) {
    switch (mode) {
        case -1: return "store";
        case 0: return "good";
        case 1: return "fast";
        default: return "auto";
    }
}

inline std::size_t CountFiles(const std::string& dir) {
    std::size_t n = 0;
    for (auto& e : fs::recursive_directory_iterator(dir)) n += e.is_regular_file() || e.is_symlink();
    return n;
}

}  // namespace packtest
