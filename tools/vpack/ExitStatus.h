// SPDX-License-Identifier: MIT
// The exit statuses of vpack, shared by every verb and by the option parser:
// 0 success, 1 the operation failed, 2 usage error; and the one report of a
// usage error.
#pragma once

#include <string>

namespace vpack {

constexpr int kExitOk = 0;
constexpr int kExitFailed = 1;
constexpr int kExitUsage = 2;

// Prints "vpack: <message>" and a hint to standard error; returns kExitUsage.
int UsageError(const std::string& message);

}  // namespace vpack
