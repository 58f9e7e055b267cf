// SPDX-License-Identifier: MIT
// TPackLz's work ahead while packing: one file compressed on a worker, and the
// window of such tasks over the files to pack.
#include "pack/cPackLzAhead.h"

#include "pack/cPackManifest.h"
#include "pack/cPackTempNames.h"
#include "platform/FileSystem.h"

namespace pack {

TCompressAhead::~TCompressAhead() {
    if (!output_.empty()) platform::DeleteFile(output_);
}

std::string TCompressAhead::TakeOutput(platform::File& memory) {
    memory = std::move(memory_);
    std::string output = std::move(output_);
    output_.clear();
    return output;
}

void TCompressAhead::Run() {
    // A file that changed while it was read counts as not compressed.
    source_ = platform::StatusOf(job_.input);
    if (source_.size <= kInMemory && memory_.CreateInMemory(kPackTempPrefix)) {
        lz_.SetOutputInto(memory_);
        lz_.OutputFile = memory_.Path();
    } else {
        output_ = NewCompressedTempName();
        if (output_.empty()) return;
        lz_.OutputFile = output_;
    }
    lz_.InputFile = job_.input;
    lz_.CompressMode = job_.mode;
    lz_.Threads = 1;
    lz_.OnMessages = [this] { Step(); };
    if (job_.check)
        lz_.OnPlainData = [this](const std::uint8_t* data, std::size_t count) {
            crc_ = Crc32(crc_, data, count);
            size_ += static_cast<std::int64_t>(count);
        };
    try {
        lz_.Compress();
        ok_ = platform::StatusOf(job_.input).SameVersion(source_);
    } catch (const std::exception&) {
        // Coded again at its turn on the calling thread, which reports it.
    }
    if (!ok_) memory_.Close();
}

TPackAhead::~TPackAhead() {
    for (auto& p : pending_) p.task->Stop();
}

std::shared_ptr<TCompressAhead> TPackAhead::PopFront() {
    auto task = std::move(pending_.front().task);
    bytes_ -= pending_.front().size;
    pending_.pop_front();
    return task;
}

std::shared_ptr<TCompressAhead> TPackAhead::Take(std::size_t index, const TCompressAhead::Job& job) {
    while (!pending_.empty() && pending_.front().index < index) PopFront()->Stop();
    if (pending_.empty() || pending_.front().index != index) return nullptr;
    auto task = PopFront();
    if (task->job() == job) return task;
    task->Stop();
    return nullptr;
}

}  // namespace pack
