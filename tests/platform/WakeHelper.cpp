// SPDX-License-Identifier: MIT
// A program for the interrupt tests: a worker thread opens the FIFO named as
// the argument for writing (which waits for a reader that never comes) while
// the main thread waits for the worker. A signal must end both; the exit
// status is then 128 + the signal, as vpack's.
#include <cstdio>

#include "platform/File.h"
#include "platform/Interrupt.h"
#include "platform/Threads.h"

int main(int argc, char** argv) {
    if (argc != 2) return 2;
    platform::InstallInterruptHandlers();
    bool opened = false;
    std::thread worker = platform::StartWorkerThread([&] {
        platform::File fifo;
        opened = fifo.Create(argv[1]);
    });
    worker.join();
    std::printf("%s\n", opened ? "opened" : "not opened");
    return platform::InterruptExitStatus();
}
