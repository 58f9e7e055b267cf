// SPDX-License-Identifier: MIT
// A signal ends a program whose worker thread waits in a system call (here:
// opening a FIFO that no one reads) within a second, with 128 + the signal.
#include <gtest/gtest.h>

#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>

#include "tests/compression/TempDir.h"

extern char** environ;

namespace {

using namespace std::chrono_literals;

TEST(WakeWorkers, SignalEndsAWorkerBlockedOpeningAFifo) {
    testdata::TempDir dir;
    const std::string fifo = dir / "fifo";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    std::string program = VANTREL_WAKE_HELPER;
    char* argv[] = {program.data(), const_cast<char*>(fifo.c_str()), nullptr};
    pid_t pid = -1;
    ASSERT_EQ(posix_spawn(&pid, program.c_str(), nullptr, nullptr, argv, environ), 0);
    // Time for the worker to reach its wait in open().
    std::this_thread::sleep_for(300ms);
    ASSERT_EQ(::kill(pid, SIGTERM), 0);
    const auto sent = std::chrono::steady_clock::now();
    int wstatus = 0;
    bool ended = false;
    while (!(ended = ::waitpid(pid, &wstatus, WNOHANG) == pid) && std::chrono::steady_clock::now() - sent < 1s)
        std::this_thread::sleep_for(5ms);
    if (!ended) {
        ::kill(pid, SIGKILL);
        ::waitpid(pid, nullptr, 0);
    }
    ASSERT_TRUE(ended) << "still waiting a second after SIGTERM";
    ASSERT_TRUE(WIFEXITED(wstatus));
    EXPECT_EQ(WEXITSTATUS(wstatus), 128 + SIGTERM);
}

}  // namespace
