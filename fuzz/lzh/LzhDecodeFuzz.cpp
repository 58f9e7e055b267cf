// SPDX-License-Identifier: MIT
// Fuzz target for the LZH codec itself: arbitrary bytes are decoded as a bit
// stream for a size taken from the input's first two bytes; the decoder must
// stay inside its tables and stop within one match of that size, or, when the
// stream runs out, within a few bytes past its end; callbacks that move
// several bytes per call must give the same outcome, and so must a plain
// decoder that takes one bit and one byte at a time. The rest of the input is
// then encoded and decoded back, and must come back unchanged.
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "compression/lzh.h"
#include "compression/lzhFormat.h"
#include "fuzz/lzh/ByteCallbacks.h"
#include "fuzz/lzh/PlainDecoder.h"

namespace {

void Check(bool condition) {
    if (!condition) std::abort();
}

using lzhfuzz::Sink;
using lzhfuzz::Source;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 2) return 0;
    // Sizes up to 8 KiB, negative ones included, cover every decoder path
    // (the ring wraps after 4 KiB) and keep each run short.
    const std::int32_t claimed = static_cast<std::int16_t>(data[0] | (data[1] << 8)) / 4;
    const std::uint8_t* rest = data + 2;
    const std::size_t restSize = size - 2;

    Source stream{rest, restSize};
    Sink decoded;
    const bool lasted = compression::LzhDecode(claimed, stream, decoded);
    if (claimed <= 0) {
        Check(lasted && decoded.bytes.empty() && stream.pos == 0);
    } else {
        Check(!lasted || decoded.bytes.size() >= static_cast<std::size_t>(claimed));
        Check(decoded.bytes.size() < static_cast<std::size_t>(claimed) + compression::lzh::MAX_MATCH);
    }

    Check(lzhfuzz::AgreesWithPlainDecoder(rest, restSize, claimed, lasted, decoded.bytes));

    lzhfuzz::RunSource runStream{rest, restSize};
    lzhfuzz::RunSink runDecoded;
    Check(compression::LzhDecode(claimed, runStream, runDecoded) == lasted);
    Check(runDecoded.bytes == decoded.bytes);

    Source input{rest, restSize};
    Sink encoded;
    compression::LzhEncode(input, encoded);
    Source again{encoded.bytes.data(), encoded.bytes.size()};
    Sink restored;
    Check(compression::LzhDecode(static_cast<std::int32_t>(restSize), again, restored));
    Check(restored.bytes == std::vector<std::uint8_t>(rest, rest + restSize));
    return 0;
}
