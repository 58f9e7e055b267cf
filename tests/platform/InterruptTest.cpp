// SPDX-License-Identifier: MIT
// Interrupt requests: a signal is recorded, not fatal, and reaches every
// place where an operation waits or lets messages run.
#include "platform/Interrupt.h"

#include <gtest/gtest.h>

#include <csignal>
#include <poll.h>
#include <pthread.h>
#include <thread>
#include <unistd.h>

#include "platform/Hooks.h"

namespace {

// Installs the handlers and forgets any request the test leaves behind.
class Interrupts : public ::testing::Test {
protected:
    void SetUp() override { platform::InstallInterruptHandlers(); }
    void TearDown() override {
        platform::ClearInterrupt();
        platform::SetMessageBoxHook(nullptr);
    }
};

bool DescriptorReadable() {
    pollfd p {platform::InterruptDescriptor(), POLLIN, 0};
    return ::poll(&p, 1, 0) == 1;
}

TEST_F(Interrupts, EachSignalIsRecordedAndReachesTheHooks) {
    int asked = 0;
    platform::SetMessageBoxHook([&](const platform::MessageBoxRequest&) {
        ++asked;
        return platform::MsgResult::Ok;
    });
    platform::MessageBoxRequest prompt;
    prompt.buttons = platform::MsgButtons::OkCancel;
    for (int signal : {SIGINT, SIGTERM, SIGHUP}) {
        SCOPED_TRACE(signal);
        EXPECT_EQ(platform::PendingInterrupt(), 0);
        EXPECT_FALSE(DescriptorReadable());
        EXPECT_NO_THROW(platform::ProcessMessages());
        ASSERT_EQ(::raise(signal), 0);  // the process lives on
        EXPECT_EQ(platform::PendingInterrupt(), signal);
        EXPECT_EQ(platform::InterruptExitStatus(), 128 + signal);
        EXPECT_TRUE(DescriptorReadable());
        EXPECT_THROW(platform::ProcessMessages(), platform::EInterrupted);
        EXPECT_EQ(platform::ShowMessageBox(prompt), platform::MsgResult::Cancel);
        platform::ClearInterrupt();
    }
    EXPECT_EQ(asked, 0) << "no prompt is shown while an interrupt is pending";
    EXPECT_EQ(platform::ShowMessageBox(prompt), platform::MsgResult::Ok);
}

// A prompt answered after the interrupt came counts as Cancel.
TEST_F(Interrupts, AnAnswerGivenAfterTheInterruptIsRefused) {
    platform::SetMessageBoxHook([](const platform::MessageBoxRequest&) {
        platform::RequestInterrupt(SIGTERM);
        return platform::MsgResult::Yes;
    });
    platform::MessageBoxRequest question;
    question.buttons = platform::MsgButtons::YesNo;
    EXPECT_EQ(platform::ShowMessageBox(question), platform::MsgResult::No);
}

// A wait for input that never comes ends when the signal arrives, from
// whichever thread the signal is sent.
TEST_F(Interrupts, WaitForInputEndsOnTheSignal) {
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    std::thread sender([] {
        sigset_t ours;
        sigemptyset(&ours);
        sigaddset(&ours, SIGINT);
        pthread_sigmask(SIG_BLOCK, &ours, nullptr);  // delivered to the waiting thread
        ::usleep(50000);
        ::kill(::getpid(), SIGINT);
    });
    EXPECT_FALSE(platform::WaitReadable(fds[0]));
    sender.join();
    EXPECT_EQ(platform::PendingInterrupt(), SIGINT);
    ::close(fds[0]);
    ::close(fds[1]);
}

TEST_F(Interrupts, InputReadyIsReported) {
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    ASSERT_EQ(::write(fds[1], "x", 1), 1);
    EXPECT_TRUE(platform::WaitReadable(fds[0]));
    ::close(fds[1]);
    ::close(fds[0]);
}

}  // namespace
