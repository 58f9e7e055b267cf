// Tlzrw1: the compressed file header, the LZRW1/KH block framing and its file
// loops, the read and write checks, the progress captions and final reports.
// The output is written under a temporary name beside OutputFile and renamed
// over it only when the operation succeeds, so a failure leaves no partial
// output and an existing OutputFile intact.
#include "compression/LZRW1.h"

#include <filesystem>
#include <string>

#include "platform/Hooks.h"

namespace compression {

namespace {

void PutLe16(std::uint8_t* p, std::uint32_t v) {
    p[0] = static_cast<std::uint8_t>(v);
    p[1] = static_cast<std::uint8_t>(v >> 8);
}

void PutLe32(std::uint8_t* p, std::uint32_t v) {
    PutLe16(p, v);
    PutLe16(p + 2, v >> 16);
}

std::uint32_t GetLe16(const std::uint8_t* p) { return p[0] | (std::uint32_t{p[1]} << 8); }

std::uint32_t GetLe32(const std::uint8_t* p) { return GetLe16(p) | (GetLe16(p + 2) << 16); }

// Opens the output under a temporary name beside `path`. As with creating the
// file in place, an empty name or a folder cannot be the output.
void OpenOutput(platform::ReplacingOutput& output, const std::string& path) {
    std::error_code ec;
    if (path.empty() || std::filesystem::is_directory(path, ec) || !output.Open(path))
        throw ELzrw1Exception("Lzrw1 : Outputfile " + path + " can not be opened !");
}

[[noreturn]] void SizesDoNotMatch() {
    throw ELzrw1Exception("Lzrw1/KH : Sizes do not match !! Corruption");
}

}  // namespace

void Tlzrw1::CheckWrite(std::int64_t actual, std::int64_t expected) {
    if (actual != expected) throw ELzrw1Exception("Lzrw1 : ERROR WRITING TO " + OutputFile + " !");
    platform::ProcessMessages();
}

void Tlzrw1::CheckRead(std::int64_t actual, std::int64_t expected) {
    if (actual != expected) throw ELzrw1Exception("Lzrw1 : ERROR READING FROM " + InputFile + " !");
    platform::ProcessMessages();
}

void Tlzrw1::CommitOutput() {
    InFile.Close();
    if (OnBeforeCommit) OnBeforeCommit();
    if (!OutFile.Commit()) throw ELzrw1Exception("Lzrw1 : ERROR WRITING TO " + OutputFile + " !");
}

void Tlzrw1::ShowProgress(const std::string& text) {
    if (!Visible) return;
    caption_ = text;
    if (OnRepaint) OnRepaint(caption_);
}

std::int32_t Tlzrw1::InputLength() const {
    std::int64_t length = platform::FileLength(InputFile);
    // A length the signed 32-bit size field cannot hold is refused here, before
    // any output exists, rather than recorded wrongly.
    if (length < 0 || length > lzrw1file::kMaxFileSize)
        throw ELzrw1Exception("Lzrw1 : Cannot obtain size of " + InputFile);
    return static_cast<std::int32_t>(length);
}

std::string Tlzrw1::Percentage() const {
    return std::to_string(BytesWritten * 100 / BytesRead);
}

std::int64_t Tlzrw1::Compress() {
    TCompressMode mode = CompressMode;
    if (mode == TCompressMode::Auto) mode = Advise();

    OperationScope scope(*this, "Lzrw1 : Cannot get memory for I/O Buffers");
    const std::uint32_t id = mode == TCompressMode::Fast ? lzrw1file::kIdLzrw1KH : lzrw1file::kIdLzh;
    const std::int32_t length = InputLength();
    if (!InFile.OpenRead(InputFile))
        throw ELzrw1Exception("LZRWKH1 : Inputfile " + InputFile + " not found !");
    OpenOutput(OutFile, OutputFile);

    std::uint8_t field[4];
    PutLe32(field, id);
    CheckWrite(OutFile.file().Write(field, sizeof field), sizeof field);
    BytesWritten = 4;
    BytesRead = 0;
    PutLe32(field, static_cast<std::uint32_t>(length));
    CheckWrite(OutFile.file().Write(field, sizeof field), sizeof field);
    BytesWritten += 4;

    if (mode == TCompressMode::Fast)
        CompressKH();
    else
        CompressLzh();

    CommitOutput();

    // An empty input gives no percentage (nothing was read); the report then
    // names the file and the outcome alone.
    if (BytesRead == 0)
        ShowProgress(InputFile + " SUCCESFULLY COMPRESSED");
    else
        ShowProgress(InputFile + " SUCCESFULLY COMPRESSED (" + Percentage() + "%)");
    return BytesWritten;
}

void Tlzrw1::CompressKH() {
    std::uint8_t lengthField[lzrw1file::kBlockLengthSize];
    std::int64_t count;
    do {
        count = InFile.Read(InBuffer.get(), lzrw1file::kBlockSize);
        if (count == 0) break;
        if (count < 0) throw ELzrw1Exception("Lzrw1/KH : READ ERROR ON " + InputFile + " !");
        platform::ProcessMessages();
        BytesRead += count;
        if (OnPlainData) OnPlainData(InBuffer.get(), static_cast<std::size_t>(count));

        std::size_t encoded =
            CompressBlock(InBuffer.get(), static_cast<std::size_t>(count), OutBuffer.get(), Table);
        PutLe16(lengthField, static_cast<std::uint32_t>(encoded));
        std::int64_t written = OutFile.file().Write(lengthField, sizeof lengthField);
        CheckWrite(written, sizeof lengthField);
        BytesWritten += written;
        written = OutFile.file().Write(OutBuffer.get(), encoded);
        CheckWrite(written, static_cast<std::int64_t>(encoded));
        BytesWritten += written;

        ShowProgress("(LZRW1/KH) READ : " + std::to_string(BytesRead) +
                     "  WRITTEN : " + std::to_string(BytesWritten));
    } while (count == static_cast<std::int64_t>(lzrw1file::kBlockSize));
}

std::int64_t Tlzrw1::Decompress() {
    OperationScope scope(*this, "Lzrw1 : no memory for I/O Buffers !!");
    // A folder opens for reading on POSIX but is no input file.
    if (!platform::FileExists(InputFile) || !InFile.OpenRead(InputFile))
        throw ELzrw1Exception("Lzrw1 : Inputfile " + InputFile + " not found !");
    OpenOutput(OutFile, OutputFile);

    std::uint8_t field[lzrw1file::kIdSize];
    CheckRead(InFile.Read(field, sizeof field), sizeof field);
    const std::uint32_t id = GetLe32(field);
    if (id != lzrw1file::kIdLzrw1KH && id != lzrw1file::kIdLzh)
        throw ELzrw1Exception("Lzrw1 : " + InputFile + " : NOT A COMPRESSED FILE !");
    BytesRead = 4;
    BytesWritten = 0;

    if (id == lzrw1file::kIdLzrw1KH)
        DecompressKH();
    else
        DecompressLzh();

    CommitOutput();
    ShowProgress(InputFile + " SUCCESFULLY DECOMPRESSED (" + Percentage() + "%)");
    return BytesWritten;
}

void Tlzrw1::DecompressKH() {
    std::uint8_t field[lzrw1file::kSizeFieldSize];
    CheckRead(InFile.Read(field, sizeof field), sizeof field);
    BytesRead += 4;
    const auto size = static_cast<std::int32_t>(GetLe32(field));

    std::size_t lastLength = lzrw1kh::kMaxBlockSize;
    while (lastLength == lzrw1kh::kMaxBlockSize) {
        std::int64_t count = InFile.Read(field, lzrw1file::kBlockLengthSize);
        // The end of the file where a length field would start ends the
        // payload; the size comparison below still runs, so a file cut after a
        // full block is noticed.
        if (count == 0) break;
        CheckRead(count, lzrw1file::kBlockLengthSize);
        const std::size_t encoded = GetLe16(field);
        if (encoded > lzrw1kh::kMaxEncodedSize) SizesDoNotMatch();
        count = InFile.Read(InBuffer.get(), encoded);
        CheckRead(count, static_cast<std::int64_t>(encoded));
        BytesRead += count + 2;

        DecodeResult block =
            DecompressBlock(InBuffer.get(), encoded, OutBuffer.get(), lzrw1file::kBufferSize);
        // A malformed block, or more output than the header records, can only
        // end in a size mismatch; say so before writing anything of it.
        if (block.malformed || BytesWritten + static_cast<std::int64_t>(block.size) > size)
            SizesDoNotMatch();
        lastLength = block.size;
        if (OnPlainData) OnPlainData(OutBuffer.get(), lastLength);
        std::int64_t written = OutFile.file().Write(OutBuffer.get(), lastLength);
        CheckWrite(written, static_cast<std::int64_t>(lastLength));
        BytesWritten += written;

        ShowProgress("(LZRW1/KH) READ : " + std::to_string(BytesRead) +
                     "  WRITTEN : " + std::to_string(BytesWritten));
    }
    if (BytesWritten != size) SizesDoNotMatch();
}

}  // namespace compression
