// SPDX-License-Identifier: MIT
// The process's identity, over geteuid.
#include "platform/Identity.h"

#include <unistd.h>

namespace platform {

unsigned EffectiveUser() { return static_cast<unsigned>(::geteuid()); }

}  // namespace platform
