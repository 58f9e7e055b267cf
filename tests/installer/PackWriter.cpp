// Single-volume pack writer for tests: volume header, an empty pack header
// block, then for each file its entry record and its compressed form.
#include "tests/installer/PackWriter.h"

#include <sys/stat.h>

#include <cstdint>
#include <stdexcept>
#include <vector>

#include "pack/cPackFormat.h"
#include "platform/File.h"
#include "platform/FileSystem.h"
#include "platform/FileTimes.h"

namespace installer::testing {
namespace {

namespace fmt = pack::format;

void WriteAll(platform::File& out, const void* data, std::size_t size) {
    if (out.Write(data, size) != static_cast<std::int64_t>(size))
        throw std::runtime_error("cannot write " + out.Path());
}

void WriteVolumeHeader(platform::File& out) {
    std::uint8_t header[fmt::kVolumeHeaderSize + fmt::kHeaderBlockSizeField] = {};
    for (std::size_t i = 0; i < fmt::kSignature.size(); ++i)
        header[fmt::kSignatureOffset + i] = static_cast<std::uint8_t>(fmt::kSignature[i]);
    fmt::PutDouble(header + fmt::kStampOffset, platform::NowStamp());
    fmt::PutU32(header + fmt::kVolumeNumberOffset, 1);
    fmt::PutU16(header + fmt::kVolumeHeaderSize, 0);
    WriteAll(out, header, sizeof header);
}

std::string BaseName(const std::string& path) {
    const auto slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::vector<std::uint8_t> Compressed(const std::string& file, compression::TCompressMode mode) {
    const std::string temp = platform::NewTempFile(platform::TempDirectory(), "PCK");
    if (temp.empty()) throw std::runtime_error("cannot create a temporary file");
    compression::Tlzrw1 compressor;
    compressor.Visible = false;
    compressor.InputFile = file;
    compressor.OutputFile = temp;
    compressor.CompressMode = mode;
    std::vector<std::uint8_t> bytes;
    try {
        compressor.Compress();
        platform::File in;
        if (!in.OpenRead(temp)) throw std::runtime_error("cannot read " + temp);
        bytes.resize(static_cast<std::size_t>(in.Size()));
        if (in.Read(bytes.data(), bytes.size()) != static_cast<std::int64_t>(bytes.size()))
            throw std::runtime_error("cannot read " + temp);
    } catch (...) {
        platform::DeleteFile(temp);
        throw;
    }
    platform::DeleteFile(temp);
    return bytes;
}

void WriteEntry(platform::File& out, const std::string& file, compression::TCompressMode mode) {
    struct stat info {};
    if (stat(file.c_str(), &info) != 0) throw std::runtime_error("cannot read " + file);
    const std::vector<std::uint8_t> stored = Compressed(file, mode);
    const std::string name = BaseName(file);
    std::uint8_t record[fmt::kEntryFixedSize] = {};
    fmt::PutU32(record + fmt::kEntrySizeOffset, static_cast<std::uint32_t>(stored.size()));
    fmt::PutU32(record + fmt::kEntryAttrOffset, platform::AttrFromMode(info.st_mode));
    fmt::PutU32(record + fmt::kEntryTimeOffset, platform::DosTimeFromUnix(info.st_mtime));
    record[fmt::kEntryNameLengthOffset] = static_cast<std::uint8_t>(name.size());
    WriteAll(out, record, sizeof record);
    WriteAll(out, name.data(), name.size());
    WriteAll(out, stored.data(), stored.size());
}

}  // namespace

void WritePack(const std::string& packPath, const std::vector<std::string>& files,
               compression::TCompressMode mode) {
    platform::ReplacingOutput out;
    if (!out.Open(packPath)) throw std::runtime_error("cannot create " + packPath);
    WriteVolumeHeader(out.file());
    for (const std::string& file : files) WriteEntry(out.file(), file, mode);
    if (!out.Commit()) throw std::runtime_error("cannot write " + packPath);
}

}  // namespace installer::testing
