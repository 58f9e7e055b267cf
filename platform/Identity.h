// SPDX-License-Identifier: MIT
// Who the process acts as, for the choices that depend on it: where the
// setup program keeps its record, which menu folders the Program Manager
// writes, whose files may be believed. Nothing here fails.
#pragma once

namespace platform {

// The user this process acts as (0: the superuser).
unsigned EffectiveUser();

}  // namespace platform
