// vpack verbs for compressed files: compress, decompress, advise.
#include "tools/vpack/Verbs.h"

namespace vpack {
int RunCompress(const Args&) { return UsageError("compress is not available yet"); }
int RunDecompress(const Args&) { return UsageError("decompress is not available yet"); }
int RunAdvise(const Args&) { return UsageError("advise is not available yet"); }
}  // namespace vpack
