// The verbs of vpack. Each takes the arguments after the verb and returns the
// process exit status: 0 success, 1 the operation failed, 2 usage error.
#pragma once

#include <string>
#include <vector>

namespace vpack {

using Args = std::vector<std::string>;

// Exit statuses shared by every verb.
constexpr int kExitOk = 0;
constexpr int kExitFailed = 1;
constexpr int kExitUsage = 2;

// Compressed files.
int RunCompress(const Args& args);
int RunDecompress(const Args& args);
int RunAdvise(const Args& args);

// Packs.
int RunList(const Args& args);
int RunExtract(const Args& args);
int RunTest(const Args& args);
int RunCreate(const Args& args);

// Prints "vpack: <message>" and a hint to standard error; returns kExitUsage.
int UsageError(const std::string& message);

}  // namespace vpack
