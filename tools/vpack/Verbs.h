// SPDX-License-Identifier: MIT
// The verbs of vpack. Each takes the settings parsed from its arguments and
// returns the process exit status (ExitStatus.h).
#pragma once

#include "tools/vpack/ExitStatus.h"
#include "tools/vpack/Options.h"

namespace vpack {

// Compressed files.
int RunCompress(const Options& options);
int RunDecompress(const Options& options);
int RunAdvise(const Options& options);

// Packs.
int RunList(const Options& options);
int RunExtract(const Options& options);
int RunTest(const Options& options);
int RunCreate(const Options& options);
// Key pairs for signed packs (Signing.cpp).
int RunKeygen(const Options& options);

}  // namespace vpack
