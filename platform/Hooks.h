// SPDX-License-Identifier: MIT
// Hooks through which the libraries reach the user interface without knowing it.
// The application installs them once at start: the installer with Qt's event
// processing and message boxes, the command-line tool with a terminal prompt,
// the tests with counters and scripted answers. Unset hooks do nothing (message
// boxes then answer with their default button's opposite: Cancel / No), so a
// library never blocks on a missing user interface.
//
// ProcessMessages() throws EInterrupted when an interrupt request is pending
// (platform/Interrupt.h); otherwise the hook calls throw nothing themselves,
// and what an installed hook throws passes through to the library call that
// ran it.
#pragma once

#include <functional>
#include <string>

namespace platform {

// Let pending window messages run (the application's ProcessMessages). Raises
// platform::EInterrupted afterwards when an interrupt request is pending
// (platform/Interrupt.h), so long operations end there as on a failure.
using ProcessMessagesHook = std::function<void()>;
void SetProcessMessagesHook(ProcessMessagesHook hook);
void ProcessMessages();

enum class MsgIcon { Information, Warning, Error, Question };
enum class MsgButtons { Ok, OkCancel, YesNo };
enum class MsgResult { Ok, Cancel, Yes, No };

struct MessageBoxRequest {
    std::string title;
    std::string text;
    MsgIcon icon = MsgIcon::Information;
    MsgButtons buttons = MsgButtons::Ok;
};

// Shows a modal message box and returns the button chosen. With an interrupt
// request pending it answers Cancel / No (Ok for a lone Ok button) instead.
using MessageBoxHook = std::function<MsgResult(const MessageBoxRequest&)>;
void SetMessageBoxHook(MessageBoxHook hook);
MsgResult ShowMessageBox(const MessageBoxRequest& request);

}  // namespace platform
