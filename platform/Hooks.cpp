// SPDX-License-Identifier: MIT
// Storage of the application-installed user-interface hooks. These are the one
// place of process-wide mutable state in the libraries: like the window system
// they stand for, there is exactly one per process.
#include "platform/Hooks.h"

#include <utility>

#include "platform/Interrupt.h"

namespace platform {
namespace {
ProcessMessagesHook& processHook() {
    static ProcessMessagesHook hook;
    return hook;
}
MessageBoxHook& messageBoxHook() {
    static MessageBoxHook hook;
    return hook;
}
}  // namespace

void SetProcessMessagesHook(ProcessMessagesHook hook) { processHook() = std::move(hook); }

// An interrupt request surfaces here, where long operations already stop to
// let messages run: it leaves the operation like any other failure.
void ProcessMessages() {
    if (processHook()) processHook()();
    ThrowIfInterrupted();
}

void SetMessageBoxHook(MessageBoxHook hook) { messageBoxHook() = std::move(hook); }

namespace {
MsgResult RefusingAnswer(const MessageBoxRequest& request) {
    switch (request.buttons) {
        case MsgButtons::Ok: return MsgResult::Ok;
        case MsgButtons::OkCancel: return MsgResult::Cancel;
        case MsgButtons::YesNo: return MsgResult::No;
    }
    return MsgResult::Cancel;
}
}  // namespace

// A prompt is not asked, and its answer not taken, once an interrupt is
// pending: the operation is ending, so it gets the refusing answer.
MsgResult ShowMessageBox(const MessageBoxRequest& request) {
    if (!messageBoxHook() || PendingInterrupt()) return RefusingAnswer(request);
    MsgResult answer = messageBoxHook()(request);
    return PendingInterrupt() ? RefusingAnswer(request) : answer;
}

}  // namespace platform
