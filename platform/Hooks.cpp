// Storage of the application-installed user-interface hooks. These are the one
// place of process-wide mutable state in the libraries: like the window system
// they stand for, there is exactly one per process.
#include "platform/Hooks.h"

#include <utility>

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

void ProcessMessages() {
    if (processHook()) processHook()();
}

void SetMessageBoxHook(MessageBoxHook hook) { messageBoxHook() = std::move(hook); }

MsgResult ShowMessageBox(const MessageBoxRequest& request) {
    if (messageBoxHook()) return messageBoxHook()(request);
    switch (request.buttons) {
        case MsgButtons::Ok: return MsgResult::Ok;
        case MsgButtons::OkCancel: return MsgResult::Cancel;
        case MsgButtons::YesNo: return MsgResult::No;
    }
    return MsgResult::Cancel;
}

}  // namespace platform
