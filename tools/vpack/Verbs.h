// SPDX-License-Identifier: MIT
// The verbs of vpack. Each takes the settings parsed from its arguments and
// returns the process exit status: 0 success, 1 the operation failed, 2 usage
// error.
#pragma once

#include <string>

#include "tools/vpack/Options.h"

namespace vpack {

// Exit statuses shared by every verb.
constexpr int kExitOk = 0;
constexpr int kExitFailed = 1;
constexpr int kExitUsage = 2;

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

// Prints "vpack: <message>" and a hint to standard error; returns kExitUsage.
int UsageError(const std::string& message);

}  // namespace vpack
