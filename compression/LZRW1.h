// SPDX-License-Identifier: MIT
// The file compressor Tlzrw1: compresses one whole file into a compressed file
// (identifier, uncompressed size, payload) with LZRW1/KH (Fast) or LZH (Good),
// or restores one, and reports progress and results through its caption.
// Free of any user-interface library: the caption reaches the screen through
// the OnRepaint hook, pending messages run through platform::ProcessMessages().
//
// Every failure of Compress, Decompress and Advise is thrown: ELzrw1Exception
// with the compressor's message (and SystemError() when a system call
// failed), after the output is discarded; whatever a hook (OnRepaint,
// OnMessages, OnPlainData, OnBeforeCommit, OnOutputReady) throws passes
// through the same way. Progress and reports go through OnRepaint only; no
// failure is reported through a hook.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <new>
#include <stdexcept>
#include <string>

#include "compression/LZRW1Format.h"
#include "compression/LZRW1KH.h"
#include "compression/OverlappedFiles.h"
#include "platform/File.h"
#include "platform/FileSystem.h"

namespace compression {

// Algorithm for Compress. Stored in one byte.
enum class TCompressMode : std::uint8_t { Good = 0, Fast = 1, Auto = 2 };

// Every failure the compressor itself detects. Where a system call failed
// (a file that cannot be opened, sized, read or written), SystemError() is
// its errno, for a caller that adds the system's reason to the message;
// otherwise 0.
class ELzrw1Exception : public std::runtime_error {
public:
    explicit ELzrw1Exception(const std::string& message, int systemError = 0)
        : std::runtime_error(message), systemError_(systemError) {}
    int SystemError() const { return systemError_; }

private:
    int systemError_;
};

class Tlzrw1 {
public:
    Tlzrw1() = default;
    Tlzrw1(const Tlzrw1&) = delete;
    Tlzrw1& operator=(const Tlzrw1&) = delete;

    // Properties.
    std::string InputFile;
    std::string OutputFile;  // replaced only when an operation succeeds
    // Optional input in place of the file InputFile names: `length` bytes at
    // `offset` of the open file `file`, read at their offsets
    // (platform::File::OpenPart), so that a compressed file stored inside
    // another is read where it lies, without a copy. InputFile still names
    // the input in captions and messages. `file` must stay open while an
    // operation runs; ClearInputPart() goes back to InputFile.
    void SetInputPart(const platform::File& file, std::int64_t offset, std::int64_t length) {
        InputPart_ = {&file, offset, length};
    }
    void ClearInputPart() { InputPart_ = {}; }
    // Optional output in place of the file OutputFile names: the open file
    // `file`, written from its position and left open when an operation
    // ends, for a caller that takes the output from there (on a failure it
    // holds part of one, for the caller to drop). OutputFile still names the
    // output in messages. `file` must stay open while an operation runs;
    // ClearOutputInto() goes back to OutputFile.
    void SetOutputInto(platform::File& file) { OutputInto_ = &file; }
    void ClearOutputInto() { OutputInto_ = nullptr; }
    // What the output does at a symbolic link, device or FIFO named as
    // OutputFile (platform::ReplacingOutput): by default a link is followed
    // and a device or FIFO written in place.
    platform::OutputRules OutputRules;
    // Optional: the output is the name OutputAt.name inside the open folder
    // OutputAt.folder, reached through its descriptor (no symbolic link at
    // the name is followed); OutputFile still names it in messages.
    platform::NameIn OutputAt;
    TCompressMode CompressMode = TCompressMode::Good;
    bool Visible = true;  // progress texts and reports are set only while true
    // Threads an operation may use; 0 means one per CPU (restoring a Fast
    // file: one, the calling thread, which decodes quicker than it could
    // hand blocks over to others). The output does not
    // depend on it; captions, reports and hook calls come from the calling
    // thread alone, in the same order and with the same texts for every count,
    // with two exceptions in Good mode: compressing on several threads reads
    // the input ahead of the coding, so the progress captions show other
    // counts along the way (the final report is the same); and a write that
    // fails on another thread is reported with the next block handed over
    // (the same message, a few captions later).
    unsigned Threads = 0;

    const std::string& Caption() const { return caption_; }
    // Sets the caption without repainting (the next repaint shows it).
    void SetCaption(const std::string& text) { caption_ = text; }
    // "Repaint at once": called with the caption whenever the compressor sets
    // a progress text or a report. Unset: nothing is shown.
    std::function<void(const std::string&)> OnRepaint;

    // Optional watcher of the uncompressed bytes: Compress hands it every block
    // it reads from InputFile, Decompress every block it writes to OutputFile,
    // in file order. Unset: nothing is watched.
    std::function<void(const std::uint8_t* data, std::size_t count)> OnPlainData;
    // Optional last check before OutputFile is replaced; an exception from it
    // fails the operation like any other (the output is discarded).
    std::function<void()> OnBeforeCommit;
    // Optional last touch of a finished output that is a file of its own
    // (not a device or FIFO written in place), while it is still open: after
    // OnBeforeCommit, before it is closed and put in place (or held).
    std::function<void(platform::File&)> OnOutputReady;
    // Where pending messages run: after every block read and every checked
    // write. Unset: platform::ProcessMessages(). A compressor that works on
    // another thread than the application's gets a hook of its own (one that
    // reports progress to the application's thread or stops the work by
    // raising), since the message loop and the hooks belong to that thread.
    std::function<void()> OnMessages;
    // When true, a successful operation leaves its finished output closed
    // under its temporary name beside OutputFile instead of putting it in
    // place: CommitHeldOutput() does that later; DiscardHeldOutput(), the next
    // operation or the destruction removes it. An output that would be
    // written in place (a device or FIFO, or a file whose folder takes no
    // temporary file) fails the operation instead.
    bool HoldOutput = false;
    // With HoldOutput: where the held output waits when OutputFile's folder
    // may not be made yet (a folder on the same file system; empty: beside
    // OutputFile). The output must then be a new file: the operation fails
    // when something is at OutputFile, and CommitHeldOutput moves it in only
    // while nothing is there (platform::ReplacingOutput::OpenElsewhere).
    std::string HoldFolder;
    // The same as an open folder (the held output is then put in place by
    // CommitHeldOutput(at), once the target's folder is open).
    std::shared_ptr<const platform::Folder> HoldIn;
    // Puts a held output in place under OutputFile; false when there is none
    // or the rename fails (the output is then removed).
    bool CommitHeldOutput();
    // Puts an output held in HoldIn in place at `at`, only while nothing is there.
    bool CommitHeldOutput(const platform::NameIn& at);
    void DiscardHeldOutput();

    // Compresses InputFile into OutputFile with the algorithm CompressMode
    // gives; returns the compressed file's length.
    std::int64_t Compress();
    // Restores InputFile into OutputFile, following the file's identifier;
    // returns the restored length.
    std::int64_t Decompress();
    // Judges from two samples whether Fast suffices for InputFile: Fast or Good.
    TCompressMode Advise();

    // Raise "... ERROR READING FROM / WRITING TO ..." when a transfer moved
    // fewer bytes than requested; otherwise let pending messages run.
    void CheckRead(std::int64_t actual, std::int64_t expected);
    void CheckWrite(std::int64_t actual, std::int64_t expected);

    // Counters of the operation that ran last: bytes taken from the input
    // (header included on decompression) and written to the output (header
    // included on compression). Held in 64 bits: the compressed form of a file
    // just below 2 GiB is itself longer than 2 GiB.
    std::int64_t BytesRead = 0;
    std::int64_t BytesWritten = 0;

private:
    // Working state of one operation; it exists only while Compress,
    // Decompress or Advise runs (held by an OperationScope). The buffers are
    // taken only by the paths that use them: Good mode and Advise (Fast mode
    // has its own batch buffers).
    std::unique_ptr<std::uint8_t[]> InBuffer;   // lzrw1file::kBufferSize bytes
    std::unique_ptr<std::uint8_t[]> OutBuffer;  // lzrw1file::kBufferSize bytes
    platform::File InFile;
    platform::ReplacingOutput OutFile;  // write through OutFile.file()

    // LZH file streaming: the input block being taken and the output block
    // being filled (InBuffer and OutBuffer), and the positions in them (1-based).
    const std::uint8_t* InBlock = nullptr;
    std::uint8_t* OutBlock = nullptr;
    std::int32_t InBlockCount = 0;
    std::uint16_t InBlockPos = 1;
    std::uint16_t OutBlockPos = 1;
    // True while compressing: the input blocks, not the output, are the plain bytes.
    bool LzhCompressing = false;
    bool InputEnded = false;  // a block read found the end of the input
    // Reads the input ahead and writes the output behind while the codec
    // works, when Threads allows it; null: the callbacks do the transfers.
    std::unique_ptr<OverlappedFiles> Overlap;

    struct InputPart {
        const platform::File* file = nullptr;  // none: InputFile is read
        std::int64_t offset = 0;
        std::int64_t length = 0;
    } InputPart_;
    platform::File* OutputInto_ = nullptr;  // none: OutputFile is written
    // Opens InFile on the input (InputPart_, else InputFile); false when it
    // cannot be opened.
    bool OpenInput();
    // Opens OutFile for OutputFile; raises when it cannot.
    void OpenOutput();

    // Closes the input and puts the finished output in place of OutputFile
    // (or holds it, with HoldOutput); raises "... ERROR WRITING TO ..." when
    // that fails.
    void CommitOutput();
    // OnMessages, or the application's message loop when it is unset.
    void LetMessagesRun();
    bool held_ = false;  // OutFile holds a finished output (HoldOutput)
    // Sets the caption and repaints at once, when Visible.
    void ShowProgress(const std::string& text);
    // Length of the input as the header records it; raises "Lzrw1 : Cannot
    // obtain size of " + InputFile when it cannot be determined or does not fit
    // the signed 32-bit size field.
    std::int32_t InputLength() const;
    // Percentage for the final reports: BytesWritten * 100 / BytesRead.
    std::string Percentage() const;

    // LZRW1/KH file loops (LZRW1Fast.cpp): batches of blocks read and written
    // whole, coded on Threads threads.
    void CompressKH();
    void DecompressKH();
    // Bytes one block took from the input and gave to the output.
    struct BlockCounts {
        std::size_t read = 0;
        std::size_t written = 0;
    };
    // Writes the output of `count` consecutive blocks, which lies back to back
    // at `data`, with one call; counts and shows each block as written, as a
    // loop writing one block at a time would; then checks the write.
    void WriteBlocks(const std::uint8_t* data, const BlockCounts* blocks, std::size_t count);
    // "(LZRW1/KH) READ : ...  WRITTEN : ..." when Visible.
    void ShowKHProgress();
    [[noreturn]] void RaiseReadError() const;
    void CompressLzh();
    void DecompressLzh();
    // The LZH codec's callbacks, buffered through InBlock and OutBlock.
    void LzhRead(std::uint8_t* buffer, std::uint16_t count, std::uint16_t& actual);
    void LzhWrite(const std::uint8_t* buffer, std::uint16_t count, std::uint16_t& actual);
    // The two above as the codec's callback types, the common case inline.
    struct LzhFileRead;
    struct LzhFileWrite;
    // The callbacks' block work, kept out of their per-byte path: read the next
    // input block (false at the end of the file), write out the waiting output
    // bytes, show the "(LZH) READ : ... WRITTEN : ..." progress.
    bool LzhReadBlock();
    void LzhWriteBlock(bool last);
    // Starts Overlap for an operation on `plainBytes` bytes of uncompressed
    // data, and empties both blocks for the codec's callbacks.
    void BeginLzhBlocks(std::int64_t plainBytes, bool compressing);
    // Writes out the last output block and ends Overlap.
    void EndLzhBlocks();
    void ShowLzhProgress();

    std::string caption_;

    // Holds the working state for the length of one operation: on leaving by
    // any path, closes the input, discards an output that was not committed
    // and releases the buffers that AllocateBuffers took.
    class OperationScope {
    public:
        explicit OperationScope(Tlzrw1& owner) : owner_(owner) { owner_.DiscardHeldOutput(); }
        // Allocates both buffers; raises `noMemoryMessage` when that fails.
        void AllocateBuffers(const char* noMemoryMessage) {
            owner_.InBuffer.reset(new (std::nothrow) std::uint8_t[lzrw1file::kBufferSize]);
            owner_.OutBuffer.reset(new (std::nothrow) std::uint8_t[lzrw1file::kBufferSize]);
            if (!owner_.InBuffer || !owner_.OutBuffer) throw ELzrw1Exception(noMemoryMessage);
        }
        ~OperationScope() { Release(); }
        OperationScope(const OperationScope&) = delete;
        OperationScope& operator=(const OperationScope&) = delete;

    private:
        void Release() {
            owner_.Overlap.reset();  // before the files it reads and writes close
            if (!owner_.held_) owner_.OutFile.Discard();
            owner_.InFile.Close();
            owner_.InBuffer.reset();
            owner_.OutBuffer.reset();
        }
        Tlzrw1& owner_;
    };
};

}  // namespace compression
