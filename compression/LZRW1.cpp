// SPDX-License-Identifier: MIT
// Tlzrw1: the compressed file header, the read and write checks, the progress
// captions and final reports (the LZRW1/KH file loops are in LZRW1Fast.cpp).
// The output is written under a temporary name beside OutputFile and renamed
// over it only when the operation succeeds, so a failure leaves no partial
// output and an existing OutputFile intact (a device or FIFO is written in
// place: platform::ReplacingOutput).
#include "compression/LZRW1.h"

#include <algorithm>
#include <cerrno>
#include <new>
#include <optional>
#include <string>

#include "compression/OverlappedFiles.h"
#include "platform/Hooks.h"

namespace compression {

namespace {

// The most of an input part read at once.
constexpr std::int64_t kPartReadBuffer = 64 << 10;

}  // namespace

// Out of line, where OverlappedFiles is complete.
Tlzrw1::Tlzrw1() = default;
Tlzrw1::~Tlzrw1() = default;

void Tlzrw1::OperationScope::AllocateBuffers(const char* noMemoryMessage) {
    owner_.inBuffer_.reset(new (std::nothrow) std::uint8_t[lzrw1file::kBufferSize]);
    owner_.outBuffer_.reset(new (std::nothrow) std::uint8_t[lzrw1file::kBufferSize]);
    if (!owner_.inBuffer_ || !owner_.outBuffer_) throw ELzrw1Exception(noMemoryMessage);
}

Tlzrw1::OperationScope::~OperationScope() {
    owner_.overlap_.reset();  // before the files it reads and writes close
    if (!owner_.held_) owner_.outFile_.Discard();
    owner_.inFile_.Close();
    owner_.inBuffer_.reset();
    owner_.outBuffer_.reset();
}

// Opens the output for OutputFile (under a temporary name beside it, or in
// HoldFolder, unless it is a device or FIFO), or the file set to write into.
// As with creating the file in place, an empty name or a folder cannot be
// the output.
void Tlzrw1::OpenOutput() {
    if (outputInto_) {
        outFile_.OpenInto(*outputInto_);
        return;
    }
    const std::string& path = OutputFile;
    bool opened = false;
    if (HoldOutput && HoldIn)
        opened = outFile_.OpenElsewhere(HoldIn);
    else if (HoldOutput && !HoldFolder.empty())
        opened = outFile_.OpenElsewhere(path, HoldFolder);
    else if (OutputAt)
        opened = outFile_.Open(OutputAt, OutputRules);
    else
        opened = !path.empty() && outFile_.Open(path, OutputRules);
    if (!opened) {
        const int error = errno;
        throw ELzrw1Exception("Lzrw1 : Outputfile " + path + " can not be opened !", error);
    }
}

void Tlzrw1::CheckWrite(std::int64_t actual, std::int64_t expected) {
    if (actual != expected) {
        const int error = actual < 0 ? errno : 0;  // a short count leaves no reason
        throw ELzrw1Exception("Lzrw1 : ERROR WRITING TO " + OutputFile + " !", error);
    }
    LetMessagesRun();
}

void Tlzrw1::RaiseReadError() const {
    throw ELzrw1Exception("Lzrw1 : ERROR READING FROM " + InputFile + " !");
}

void Tlzrw1::CheckRead(std::int64_t actual, std::int64_t expected) {
    if (actual != expected) RaiseReadError();
    LetMessagesRun();
}

void Tlzrw1::LetMessagesRun() {
    if (OnMessages)
        OnMessages();
    else
        platform::ProcessMessages();
}

void Tlzrw1::CommitOutput() {
    inFile_.Close();
    if (OnBeforeCommit) OnBeforeCommit();
    if (OnOutputReady && !outFile_.Special()) OnOutputReady(outFile_.file());
    const bool done = HoldOutput ? !outFile_.InPlace() && outFile_.Finish() : outFile_.Commit();
    if (!done) throw ELzrw1Exception("Lzrw1 : ERROR WRITING TO " + OutputFile + " !");
    held_ = HoldOutput;
}

bool Tlzrw1::CommitHeldOutput() {
    if (!held_) return false;
    held_ = false;
    return outFile_.Commit();
}

bool Tlzrw1::CommitHeldOutput(const platform::NameIn& at) {
    if (!held_) return false;
    held_ = false;
    return outFile_.CommitAt(at);
}

void Tlzrw1::DiscardHeldOutput() {
    held_ = false;
    outFile_.Discard();
}

void Tlzrw1::ShowProgress(const std::string& text) {
    if (!Visible) return;
    caption_ = text;
    if (OnRepaint) OnRepaint(caption_);
}

bool Tlzrw1::OpenInput() {
    if (!inputPart_.file) return inFile_.OpenRead(InputFile);
    if (!inFile_.OpenPart(*inputPart_.file, inputPart_.offset, inputPart_.length)) return false;
    // A part is mostly a small entry of a pack: read whole at once, not
    // field by field and then block by block. (Unbuffered, it reads the same.)
    inFile_.BufferReads(static_cast<std::size_t>(std::min<std::int64_t>(inputPart_.length, kPartReadBuffer)));
    return true;
}

std::int32_t Tlzrw1::InputLength() const {
    std::int64_t length = inputPart_.file ? inputPart_.length : platform::FileLength(InputFile);
    // A length the signed 32-bit size field cannot hold is refused here, before
    // any output exists, rather than recorded wrongly.
    if (length < 0 || length > lzrw1file::kMaxFileSize) {
        const int error = length < 0 ? errno : EFBIG;
        throw ELzrw1Exception("Lzrw1 : Cannot obtain size of " + InputFile, error);
    }
    return static_cast<std::int32_t>(length);
}

std::string Tlzrw1::Percentage() const {
    return std::to_string(BytesWritten * 100 / BytesRead);
}

std::int64_t Tlzrw1::Compress() {
    TCompressMode mode = CompressMode;
    if (mode == TCompressMode::Auto) mode = Advise();

    OperationScope scope(*this);
    if (mode != TCompressMode::Fast) scope.AllocateBuffers("Lzrw1 : Cannot get memory for I/O Buffers");
    const auto method = mode == TCompressMode::Fast ? lzrw1file::Method::Lzrw1KH : lzrw1file::Method::Lzh;
    const std::int32_t length = InputLength();
    if (!OpenInput()) {
        const int error = errno;
        throw ELzrw1Exception("LZRWKH1 : Inputfile " + InputFile + " not found !", error);
    }
    OpenOutput();

    std::uint8_t header[lzrw1file::kHeaderSize];
    lzrw1file::PutHeader(header, {method, length});
    CheckWrite(outFile_.file().Write(header, sizeof header), sizeof header);
    BytesWritten = sizeof header;
    BytesRead = 0;

    if (mode == TCompressMode::Fast)
        CompressKH();
    else
        CompressLzh();
    // The payload must hold exactly the recorded length: a file that shrank
    // or grew while it was read would restore to other bytes or fail there.
    std::uint8_t beyond;
    if (BytesRead != length || inFile_.Read(&beyond, 1) != 0) RaiseReadError();

    CommitOutput();

    // An empty input gives no percentage (nothing was read); the report then
    // names the file and the outcome alone.
    if (BytesRead == 0)
        ShowProgress(InputFile + " SUCCESFULLY COMPRESSED");
    else
        ShowProgress(InputFile + " SUCCESFULLY COMPRESSED (" + Percentage() + "%)");
    return BytesWritten;
}

std::int64_t Tlzrw1::Decompress() {
    OperationScope scope(*this);
    // A folder opens for reading on POSIX but is no input file.
    if (!OpenInput() || inFile_.IsFolder()) {
        const int error = inFile_.IsOpen() ? EISDIR : errno;
        throw ELzrw1Exception("Lzrw1 : Inputfile " + InputFile + " not found !", error);
    }
    OpenOutput();

    std::uint8_t field[lzrw1file::kIdSize];
    CheckRead(inFile_.Read(field, sizeof field), sizeof field);
    const std::optional<lzrw1file::Method> method = lzrw1file::GetMethod(field);
    if (!method)
        throw ELzrw1Exception("Lzrw1 : " + InputFile + " : NOT A COMPRESSED FILE !");
    BytesRead = 4;
    BytesWritten = 0;

    if (method == lzrw1file::Method::Lzrw1KH) {
        DecompressKH();
    } else {
        scope.AllocateBuffers("Lzrw1 : no memory for I/O Buffers !!");
        DecompressLzh();
    }

    CommitOutput();
    ShowProgress(InputFile + " SUCCESFULLY DECOMPRESSED (" + Percentage() + "%)");
    return BytesWritten;
}

}  // namespace compression
