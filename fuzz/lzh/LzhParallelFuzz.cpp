// SPDX-License-Identifier: MIT
// Fuzz target for the encoder's match search on worker threads: the input,
// after one byte that chooses the thread count and the buffer sizes, is
// encoded on one thread and on several; the two streams must be identical.
#include <cstdint>
#include <cstdlib>

#include "compression/lzh.h"
#include "fuzz/lzh/ByteCallbacks.h"

using lzhfuzz::RunSource;
using lzhfuzz::Sink;
using lzhfuzz::Source;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1) return 0;
    namespace lzh = compression::lzh;
    // Low bits: 2 to 5 threads; high bits: result windows of 64 to 512
    // positions, in an input buffer four times that.
    const unsigned threads = 2 + (data[0] & 3);
    const std::size_t slots = std::size_t{64} << ((data[0] >> 2) & 3);
    const lzh::FinderGeometry geometry{4 * slots, slots, std::size_t{1} + (data[0] >> 4)};

    Source one{data + 1, size - 1};
    Sink serial;
    compression::LzhEncode(one, serial);
    // The threads' input is read several bytes at a time.
    RunSource many{data + 1, size - 1};
    Sink parallel;
    lzh::EncodeParallel(many, parallel, threads, geometry, 1);
    if (parallel.bytes != serial.bytes) std::abort();
    return 0;
}
