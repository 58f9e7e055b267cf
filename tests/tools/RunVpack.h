// SPDX-License-Identifier: MIT
// Runs the vpack program built beside the tests, for end-to-end tests of its
// verbs: standard input from a file (empty by default), standard output and
// error captured, any of them on a pseudo-terminal instead.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <string>
#include <utility>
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

// This process's environment for a child, with TMPDIR set to `tmpdir`
// (unless empty).
class Environment {
public:
    explicit Environment(const std::string& tmpdir) {
        if (!tmpdir.empty()) words_.push_back("TMPDIR=" + tmpdir);
        for (char** e = environ; *e; ++e)
            if (tmpdir.empty() || !std::string(*e).starts_with("TMPDIR=")) words_.emplace_back(*e);
        for (auto& w : words_) pointers_.push_back(w.data());
        pointers_.push_back(nullptr);
    }
    Environment(const Environment&) = delete;
    Environment& operator=(const Environment&) = delete;

    char* const* envp() const { return pointers_.data(); }

private:
    std::vector<std::string> words_;
    std::vector<char*> pointers_;
};

// `args` with an "@" in each standing for `folder`.
inline std::vector<std::string> Expand(std::vector<std::string> args, const std::string& folder) {
    for (std::string& a : args)
        if (auto at = a.find('@'); at != std::string::npos) a.replace(at, 1, folder);
    return args;
}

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
    std::string terminal;  // what the streams on the terminal showed
};

// The standard streams of a run: one bit each.
enum Stream : unsigned { kStdin = 1u << 0, kStdout = 1u << 1, kStderr = 1u << 2 };

// How a run is set up: the file read as standard input, a descriptor taken
// as standard output instead of the capture file (-1: none), the streams that
// are one pseudo-terminal instead, TMPDIR (empty: inherited), and what is
// typed on the terminal as the run starts (the answers to its questions).
struct RunSetup {
    std::string input = "/dev/null";
    int output = -1;
    unsigned onTerminal = 0;
    std::string tmpdir {};
    std::string typed {};
};

// Runs vpack with `args`; standard output and error are captured in files in
// `dir`, removed again afterwards, unless they are on the terminal.
inline Outcome RunVpack(const testdata::TempDir& dir, const std::vector<std::string>& args,
                        const RunSetup& setup = {}) {
    const VpackCommand command(args);
    Outcome o;
    int master = -1, slave = -1;
    if (setup.onTerminal != 0 && ::openpty(&master, &slave, nullptr, nullptr, nullptr) != 0) return o;
    const std::string outPath = dir / ".stdout", errPath = dir / ".stderr";
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    const std::pair<int, std::pair<const char*, int>> files[] = {
        {0, {setup.input.c_str(), O_RDONLY}},
        {1, {outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC}},
        {2, {errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC}},
    };
    for (const auto& [fd, file] : files) {
        if (setup.onTerminal & (1u << fd))
            posix_spawn_file_actions_adddup2(&actions, slave, fd);
        else if (fd == 1 && setup.output >= 0)
            posix_spawn_file_actions_adddup2(&actions, setup.output, fd);
        else
            posix_spawn_file_actions_addopen(&actions, fd, file.first, file.second, 0644);
    }
    if (master >= 0) posix_spawn_file_actions_addclose(&actions, master);
    const Environment env(setup.tmpdir);
    pid_t pid = -1;
    const bool started = posix_spawn(&pid, command.path(), &actions, nullptr, command.argv(), env.envp()) == 0;
    posix_spawn_file_actions_destroy(&actions);
    if (slave >= 0) ::close(slave);
    // Typed ahead: the terminal keeps it until the child reads. Should the
    // write fail, the child finds no answer and the test sees that.
    if (started && master >= 0 && !setup.typed.empty())
        [[maybe_unused]] const ssize_t typed = ::write(master, setup.typed.data(), setup.typed.size());
    if (started && master >= 0) {
        // Read until the child has closed the terminal (EIO on the master side).
        char buf[4096];
        for (;;) {
            pollfd p {master, POLLIN, 0};
            if (::poll(&p, 1, 10000) <= 0) break;
            const ssize_t n = ::read(master, buf, sizeof buf);
            if (n <= 0) break;
            o.terminal.append(buf, static_cast<std::size_t>(n));
        }
    }
    if (master >= 0) ::close(master);
    if (started) o.status = WaitForExit(pid);
    // A stream on the terminal or another descriptor left no capture file.
    auto take = [](const std::string& path, std::string& to) {
        if (::access(path.c_str(), F_OK) != 0) return;
        const std::vector<std::uint8_t> bytes = testdata::ReadFile(path);
        to.assign(bytes.begin(), bytes.end());
        ::unlink(path.c_str());
    };
    take(outPath, o.out);
    take(errPath, o.err);
    return o;
}

}  // namespace vpacktest
