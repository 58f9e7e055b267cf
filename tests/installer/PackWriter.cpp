// SPDX-License-Identifier: MIT
// Test packs through TPackLz::Pack, the writer that made the product's pack.
#include "tests/installer/PackWriter.h"

#include <stdexcept>

#include "pack/cPackLz.h"

namespace installer::testing {

void WritePack(const std::string& packPath, const std::vector<std::string>& files,
               compression::TCompressMode mode) {
    pack::TPackLz writer;
    writer.CompressMode = mode;
    writer.PathOption = pack::TPathOption::poNone;
    writer.PackFileName = packPath;
    writer.Items = files;
    if (!writer.Pack()) throw std::runtime_error("cannot write the pack " + packPath);
}

}  // namespace installer::testing
