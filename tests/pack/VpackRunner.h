// SPDX-License-Identifier: MIT
// Runs the vpack of the build in a test's folder, for the end-to-end tests of
// its pack verbs: the exit status and what it wrote to standard output and
// standard error.
#pragma once

#include <sys/wait.h>

#include <cstdlib>
#include <string>

#include "PackTestHelpers.h"

namespace packtest {

struct Outcome {
    int status;
    std::string out, err;
};

// `vpack ARGS` run in `dir` by the shell, with no standard input.
inline Outcome Vpack(const TempDir& dir, const std::string& args) {
    std::string cmd = "cd '" + dir.str() + "' && " VANTREL_BINARY_DIR "/tools/vpack " + args + " >stdout.txt 2>stderr.txt </dev/null";
    int rc = std::system(cmd.c_str());
    Outcome r {WIFEXITED(rc) ? WEXITSTATUS(rc) : -1, {}, {}};
    Bytes o = ReadAll(dir / "stdout.txt"), e = ReadAll(dir / "stderr.txt");
    r.out.assign(o.begin(), o.end());
    r.err.assign(e.begin(), e.end());
    fs::remove(dir / "stdout.txt");
    fs::remove(dir / "stderr.txt");
    return r;
}

}  // namespace packtest
