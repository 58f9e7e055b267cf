// SPDX-License-Identifier: MIT
// The position in and size of an open pack volume, for the code that walks
// it: a file that cannot tell them raises EInOutError rather than letting the
// walk guess where the next record starts.
#pragma once

#include <cstdint>

#include "pack/cPackTypes.h"
#include "platform/File.h"

namespace pack {

inline std::int64_t PositionOf(const platform::File& F) {
    const std::int64_t pos = F.Position();
    if (pos < 0) throw EInOutError("Cannot read the position in " + F.Path());
    return pos;
}

inline std::int64_t SizeOf(const platform::File& F) {
    const std::int64_t size = F.Size();
    if (size < 0) throw EInOutError("Cannot read the size of " + F.Path());
    return size;
}

}  // namespace pack
