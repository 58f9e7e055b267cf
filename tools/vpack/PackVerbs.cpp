// vpack verbs for packs: list, extract, test, create.
#include "tools/vpack/Verbs.h"

namespace vpack {
int RunList(const Args&) { return UsageError("list is not available yet"); }
int RunExtract(const Args&) { return UsageError("extract is not available yet"); }
int RunTest(const Args&) { return UsageError("test is not available yet"); }
int RunCreate(const Args&) { return UsageError("create is not available yet"); }
}  // namespace vpack
