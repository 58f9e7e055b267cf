// Runs the vpack program built beside the tests, for end-to-end tests of its
// verbs: standard input empty, standard output and error captured.
#pragma once

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <string>
#include <vector>

#include "tests/compression/TempDir.h"

extern char** environ;

namespace vpacktest {

// The vpack program and an argument vector for it: its path, then `args`.
class VpackCommand {
public:
    explicit VpackCommand(const std::vector<std::string>& args)
        : words_{std::string(VANTREL_BINARY_DIR) + "/tools/vpack"} {
        words_.insert(words_.end(), args.begin(), args.end());
        for (auto& w : words_) argv_.push_back(w.data());
        argv_.push_back(nullptr);
    }
    VpackCommand(const VpackCommand&) = delete;
    VpackCommand& operator=(const VpackCommand&) = delete;

    const char* path() const { return words_[0].c_str(); }
    char* const* argv() const { return argv_.data(); }

private:
    std::vector<std::string> words_;
    std::vector<char*> argv_;
};

// Waits for the child `pid`; its exit status, or -1 when it did not exit.
inline int WaitForExit(pid_t pid) {
    int wstatus = 0;
    ::waitpid(pid, &wstatus, 0);
    return WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : -1;
}

struct Outcome {
    int status = -1;
    std::string out;
    std::string err;
};

// Runs vpack with `args`; standard output and error are captured in files in
// `dir`, removed again afterwards.
inline Outcome RunVpack(const testdata::TempDir& dir, const std::vector<std::string>& args) {
    const VpackCommand command(args);
    const std::string outPath = dir / ".stdout", errPath = dir / ".stderr";
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&actions, 2, errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    pid_t pid = -1;
    Outcome o;
    if (posix_spawn(&pid, command.path(), &actions, nullptr, command.argv(), environ) == 0)
        o.status = WaitForExit(pid);
    posix_spawn_file_actions_destroy(&actions);
    const std::vector<std::uint8_t> out = testdata::ReadFile(outPath), err = testdata::ReadFile(errPath);
    o.out.assign(out.begin(), out.end());
    o.err.assign(err.begin(), err.end());
    ::unlink(outPath.c_str());
    ::unlink(errPath.c_str());
    return o;
}

}  // namespace vpacktest
