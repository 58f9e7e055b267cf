// SPDX-License-Identifier: MIT
// TPackLz's four file operations: packing compresses each file into a
// temporary "PCK" file whose bytes become the stored bytes; unpacking
// decompresses the stored bytes into the target, reading them where they lie
// in the pack (or, when they run onto the next volume, from a temporary file
// they are copied into).
#include "pack/cPackLz.h"

#include <functional>
#include <utility>

#include "compression/LZRW1Format.h"
#include "pack/cPackLzAhead.h"
#include "pack/cPackTempNames.h"
#include "pack/cPackUnpackAhead.h"
#include "platform/FileSystem.h"
#include "platform/FileTimes.h"
#include "platform/Hooks.h"
#include "platform/Threads.h"

namespace pack {

namespace {
// Deletes the current temporary file when the scope ends, however it ends.
class TempFileScope {
public:
    explicit TempFileScope(std::function<void()> release) : release_(std::move(release)) {}
    ~TempFileScope() { release_(); }
    TempFileScope(const TempFileScope&) = delete;
    TempFileScope& operator=(const TempFileScope&) = delete;

private:
    std::function<void()> release_;
};
}  // namespace

TPackMode PackModeOf(TCompressMode mode) {
    switch (mode) {
        case TCompressMode::Fast: return TPackMode::Fast;
        case TCompressMode::Auto: return TPackMode::Auto;
        case TCompressMode::Good: break;
    }
    return TPackMode::Good;
}

TPackLz::TPackLz(platform::TComponent* owner)
    : TCustomPack(owner), Compressor_(std::make_unique<compression::Tlzrw1>()) {
    Compressor_->OnPlainData = [this](const std::uint8_t* data, std::size_t count) { CheckPlainData(data, count); };
}

TPackLz::~TPackLz() {
    EndWorkAhead();
    DeleteTempFile();
}

// Packing a list of more than one file on more than one thread compresses
// the files ahead; everything else runs as on one thread.
void TPackLz::BeginWorkAhead() {
    EndWorkAhead();
    const unsigned threads = platform::ThreadCount(Threads);
    if (threads > 1 && FileList.size() > 1) PackAhead_ = std::make_unique<TPackAhead>(threads, FileList);
}

void TPackLz::EndWorkAhead() {
    PackAhead_.reset();
    RestoreWorkers_.reset();
}

unsigned TPackLz::RestoreAheadThreads() const { return platform::ThreadCount(Threads); }

class TPackLz::Restore : public TRestoreAhead {
public:
    explicit Restore(std::shared_ptr<TRestoreTask> task) : task_(std::move(task)) {}
    ~Restore() override { task_->Stop(); }
    bool Wait(std::uint32_t& crc, std::int64_t& size) override {
        task_->Wait([] { platform::ProcessMessages(); });
        crc = task_->crc();
        size = task_->size();
        return task_->ok();
    }
    bool Commit(const platform::NameIn& at) override { return task_->Commit(at); }

private:
    std::shared_ptr<TRestoreTask> task_;
};

// A worker restores the entry from where it lies in the pack, as the calling
// thread would, and stamps the result.
std::unique_ptr<TCustomPack::TRestoreAhead> TPackLz::RestoreAhead(const TEntry& entry, const TManifestFile* record,
                                                                 const std::string& target,
                                                                 const TPackTargets::TLocation& where,
                                                                 TStoredBytes stored) {
    if (!RestoreWorkers_) RestoreWorkers_ = std::make_unique<TAheadWorkers>(RestoreAheadThreads());
    std::optional<TManifestFile> stampRecord;
    if (record) stampRecord = *record;
    TRestoreTask::Job job {std::move(stored), target, where.at, where.madeAbove, kTargetRules, Manifest().has_value(),
                           [entry, stampRecord](platform::File& f) {
                               StampTarget(f.Descriptor(), entry, stampRecord ? &*stampRecord : nullptr);
                           }};
    auto task = std::make_shared<TRestoreTask>(std::move(job));
    // Decoding time grows with the stored bytes (a symbol per byte of
    // incompressible data) and, far less, with the restored ones.
    const std::int64_t plain = record ? static_cast<std::int64_t>(record->Size) : entry.Size;
    RestoreWorkers_->Submit(task, entry.Size + plain / 8);
    return std::make_unique<Restore>(std::move(task));
}

std::size_t TPackLz::StoredHeadSize() const { return compression::lzrw1file::kHeaderSize; }

// Stored bytes that do not begin with a compressed file's header are listed
// as they are (Stored).
void TPackLz::DescribeStored(const std::uint8_t* head, TListedEntry& listed) const {
    const auto header = compression::lzrw1file::GetHeader(head);
    if (!header) return;
    listed.Method = header->method == compression::lzrw1file::Method::Lzh ? TStoredMethod::Lzh : TStoredMethod::Lzrw1KH;
    listed.OriginalSize = header->size;
}

bool TPackLz::TakeCompressedAhead(const ShortString& FileName) {
    if (!PackAhead_) return false;
    const auto jobOf = [this](const std::string& file) {
        return TCompressAhead::Job {file, CompressMode, Manifest().has_value()};
    };
    auto task = PackAhead_->Take(SourceIndex(), jobOf(FileName));
    PackAhead_->Fill(SourceIndex() + 1, jobOf);
    if (!task) return false;
    task->Wait([] { platform::ProcessMessages(); });
    // A file changed since (by a handler, say) is compressed again as it is now.
    if (!task->ok() || !platform::StatusOf(FileName).SameVersion(task->source())) return false;
    DeleteTempFile();
    TempFileName_ = task->TakeOutput(Compressed_);
    TakeEntryCheck(task->crc(), task->size());
    const compression::Tlzrw1& done = task->compressor();
    Compressor_->SetCaption(done.Caption());
    Compressor_->BytesRead = done.BytesRead;
    Compressor_->BytesWritten = done.BytesWritten;
    return true;
}

void TPackLz::NewTempFile() {
    DeleteTempFile();
    std::string dir = platform::TempDirectory();
    TempFileName_ = platform::NewTempFile(dir, kPackTempPrefix);
    if (TempFileName_.empty()) throw EInOutError("Cannot create a temporary file in " + dir);
}

void TPackLz::DeleteTempFile() {
    // Nothing to do about a file that is already gone or was never made.
    if (!TempFileName_.empty()) platform::DeleteFile(TempFileName_);
    TempFileName_.clear();
}

bool TPackLz::OpenSourceFile(const ShortString& FileName, platform::File& F) {
    try {
        if (!TakeCompressedAhead(FileName)) {
            DeleteTempFile();
            TempFileName_ = NewCompressedTempName();
            if (TempFileName_.empty())
                throw EInOutError("Cannot create a temporary file in " + platform::TempDirectory());
            Compressor_->InputFile = FileName;
            Compressor_->OutputFile = TempFileName_;
            Compressor_->CompressMode = CompressMode;
            Compressor_->Threads = PackAhead_ ? 1 : Threads;
            Compressor_->Compress();
        }
        if (Compressed_.IsOpen()) {
            F = std::move(Compressed_);
            if (!F.Seek(0)) throw EInOutError("Cannot read the compressed form of " + FileName.str());
        } else if (!F.OpenRead(TempFileName_)) {
            throw EInOutError("Cannot open " + TempFileName_);
        }
    } catch (...) {
        Compressed_.Close();
        DeleteTempFile();
        throw;
    }
    return true;
}

bool TPackLz::CloseSourceFile(const ShortString&, platform::File& F) {
    bool closed = F.Close();
    Compressed_.Close();
    DeleteTempFile();
    return closed;
}

// Stored bytes that lie whole on the open volume are decompressed where they
// lie: F stays closed. Others are copied into a new temporary file, opened as
// it is (empty, made by mkstemp for this process alone): truncating it would
// again make ext4 flush its data on close.
bool TPackLz::CreateTargetFile(const ShortString&, platform::File& F) {
    Stored_ = TakeStoredBytes();
    if (Stored_) return true;
    NewTempFile();
    if (!F.OpenExisting(TempFileName_)) {
        std::string name = TempFileName_;
        DeleteTempFile();
        throw EInOutError("Cannot create " + name);
    }
    return true;
}

// Decompresses the stored bytes (or the temporary file) into the target, then
// stamps the entry's date, time and attributes on it (failures of those two
// are ignored). The temporary file is deleted on every path, also when
// decompression raises; a copy that did not complete is never decompressed.
// Restored bytes that do not match the entry's manifest record fail the
// decompression before the target is replaced, so an older file of that name
// stays.
bool TPackLz::FinishTargetFile(const ShortString& FileName, platform::File& F) {
    TempFileScope scope([this] {
        DeleteTempFile();
        Stored_.reset();
        Compressor_->ClearInputPart();
        Compressor_->OnBeforeCommit = nullptr;
        Compressor_->OnOutputReady = nullptr;
        Compressor_->OutputAt = {};
    });
    bool closed = F.Close();
    if (TargetFailed() || !closed) return false;
    if (Stored_)
        ReadStoredBytes(*Compressor_, *Stored_);
    else
        Compressor_->InputFile = TempFileName_;
    Compressor_->OutputFile = FileName;
    Compressor_->OutputAt = TargetAt();
    Compressor_->OutputRules = kTargetRules;
    // Entries being restored ahead keep the other threads busy.
    Compressor_->Threads = RestoringAhead() ? 1 : Threads;
    Compressor_->OnBeforeCommit = [this, FileName] {
        if (!FinishEntryCheck()) throw EChecksumMismatch(FileName);
        CheckTargetInPlace();
    };
    // A device or FIFO written in place keeps its own date and mode.
    Compressor_->OnOutputReady = [this](platform::File& f) { StampTarget(f.Descriptor(), Entry(), ManifestRecord()); };
    Compressor_->Decompress();
    return true;
}

}  // namespace pack
