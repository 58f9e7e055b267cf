// SPDX-License-Identifier: MIT
// TPackLz: the pack component whose entries are compressed files. Every file
// passes through the file compressor Tlzrw1 on its way into or out of the pack.
// Packing goes by way of one temporary "PCK" file that is deleted on every
// path; unpacking reads each entry where it lies in the pack, and only an
// entry that runs onto the next volume is first copied into such a file.
//
// Failures come back as TCustomPack's do (cPack.h): a file or entry that
// cannot be compressed or restored (the compressor's ELzrw1Exception, a
// checksum mismatch) fires OnError with the compressor's message in
// FailureReason() and the operation goes on; EInOutError leaves Pack or
// Unpack when no temporary file can be made in the folder for them.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "compression/LZRW1.h"
#include "pack/cPack.h"

namespace pack {

using compression::TCompressMode;

// The manifest's name for a compression mode of TPackLz.
TPackMode PackModeOf(TCompressMode mode);

class TPackAhead;
class TAheadWorkers;

class TPackLz : public TCustomPack {
public:
    explicit TPackLz(platform::TComponent* owner = nullptr);
    ~TPackLz() override;

    // Method for packing (Good = LZH, Fast = LZRW1/KH, Auto = chosen per
    // file). Unpacking follows each entry's own header.
    TCompressMode CompressMode = TCompressMode::Good;
    // Threads that code entries, each entry on one of them; 0 means one per
    // CPU. With more than one, the files after the one being stored are
    // compressed ahead; a pack of one file gives the compressor all of them.
    // The pack's bytes and the events do not depend on it.
    unsigned Threads = 0;

    compression::Tlzrw1& Compressor() { return *Compressor_; }
    // The current temporary file; empty when there is none.
    const std::string& TempFileName() const { return TempFileName_; }

protected:
    bool OpenSourceFile(const ShortString& FileName, platform::File& F) override;
    bool CloseSourceFile(const ShortString& FileName, platform::File& F) override;
    bool CreateTargetFile(const ShortString& FileName, platform::File& F) override;
    bool FinishTargetFile(const ShortString& FileName, platform::File& F) override;
    void BeginWorkAhead() override;
    void EndWorkAhead() override;
    unsigned RestoreAheadThreads() const override;
    std::unique_ptr<TRestoreAhead> RestoreAhead(const TEntry& entry, const TManifestFile* record,
                                                const std::string& target, const TPackTargets::TLocation& where,
                                                TStoredBytes stored) override;
    // The stored bytes are compressed files: the compressor hands over the
    // plain bytes it reads (packing) and writes (unpacking) for the checks.
    bool StoresPlainBytes() const override { return false; }
    // List: the method and original size in a compressed entry's header.
    std::size_t StoredHeadSize() const override;
    void DescribeStored(const std::uint8_t* head, TListedEntry& listed) const override;

    // Creates a new empty "PCK" file in the temporary folder as TempFileName.
    void NewTempFile();
    // Deletes TempFileName (a failure is of no consequence) and empties it.
    void DeleteTempFile();

private:
    // Takes the current file's compressed form from the work done ahead, as
    // TempFileName; false when there is none (it is then coded here).
    bool TakeCompressedAhead(const ShortString& FileName);

    class Restore;
    std::unique_ptr<TPackAhead> PackAhead_;
    std::unique_ptr<TAheadWorkers> RestoreWorkers_;
    std::string TempFileName_;
    platform::File Compressed_;  // the current file's compressed form when it is held in memory
    std::optional<TStoredBytes> Stored_;  // the entry being restored, where it lies in the pack
    std::unique_ptr<compression::Tlzrw1> Compressor_;
};

}  // namespace pack
