// SPDX-License-Identifier: MIT
// The installation run's Program Manager commands over a DDE-style
// conversation: format, link attempts, send, release.
#include "installer/ProgramGroup.h"

#include <chrono>
#include <initializer_list>
#include <memory>

#include "platform/dde/Progman.h"
#include "platform/dde/TDdeClientConv.h"

namespace installer {
namespace {

using platform::dde::kProgmanService;
using platform::dde::kProgmanTopic;

constexpr char kCreateGroupFormat[] = "[CreateGroup(%s)]";
constexpr char kAddItemFormat[] = "[AddItem(%s,%s,%s,,)]";
constexpr char kDeleteGroupFormat[] = "[DeleteGroup(%s)]";
// How long a caller that wants the answer waits for it.
constexpr std::chrono::milliseconds kAnswerWait{10000};
constexpr char kCommandEnd[] = "\r\n";

struct TLinkAttempt {
    const char* service;
    const char* topic;
};

// Tried in this order until one connects; empty means any.
constexpr TLinkAttempt kLinkAttempts[] = {
    {kProgmanService, kProgmanTopic},
    {"", kProgmanTopic},
    {kProgmanService, ""},
};

// Replaces each "%s" of the format, in order, by the next argument, in one
// pass, so that an argument's own "%s" stays as it is.
std::string FormatCommand(const char* format, std::initializer_list<const std::string*> args) {
    std::string text;
    auto next = args.begin();
    for (const char* p = format; *p; ++p) {
        if (p[0] == '%' && p[1] == 's' && next != args.end()) {
            text += **next++;
            ++p;
        } else {
            text += *p;
        }
    }
    return text + kCommandEnd;
}

// The command syntax reads a quoted argument up to the next quotation mark,
// commas and parentheses included.
std::string QuotedIfSplitting(const std::string& argument) {
    if (argument.find_first_of(",()") == std::string::npos) return argument;
    return '"' + argument + '"';
}

TCommandAnswer ToCommandAnswer(platform::dde::TDdeClientConv::TAnswer answer) {
    using TAnswer = platform::dde::TDdeClientConv::TAnswer;
    switch (answer) {
        case TAnswer::Done: return TCommandAnswer::Done;
        case TAnswer::Refused: return TCommandAnswer::Refused;
        case TAnswer::None: break;
    }
    return TCommandAnswer::NoAnswer;
}

void SendCommand(const std::string& command, bool waitFlg, const TCommandObserver& observer) {
    // Without a bus no link can be set and no Program Manager started.
    if (!SessionBusProblem().empty()) {
        if (observer) observer(command, TCommandAnswer::NoSessionBus);
        return;
    }
    // Released on every path, also when a step raises an error.
    const auto conversation = std::make_unique<platform::dde::TDdeClientConv>(nullptr);
    for (const TLinkAttempt& attempt : kLinkAttempts) {
        if (conversation->SetLink(attempt.service, attempt.topic)) {
            // Without an observer, whether the command was sent or carried out
            // is not looked at: a missing or unwilling Program Manager leaves
            // the group uncreated.
            const bool sent = conversation->ExecuteMacro(command, waitFlg);
            if (observer)
                observer(command, sent ? ToCommandAnswer(conversation->WaitForAnswer(kAnswerWait))
                                       : TCommandAnswer::NotSent);
            return;
        }
    }
    if (observer) observer(command, TCommandAnswer::NoProgramManager);
}

}  // namespace

std::string SessionBusProblem() { return platform::dde::TDdeClientConv::SessionBusProblem(); }

std::string CreateGroupCommand(const std::string& groupName) {
    return FormatCommand(kCreateGroupFormat, {&groupName});
}

std::string AddItemCommand(const std::string& commandLine, const std::string& itemName) {
    const std::string quoted = QuotedIfSplitting(commandLine);
    return FormatCommand(kAddItemFormat, {&quoted, &itemName, &quoted});
}

std::string DeleteGroupCommand(const std::string& groupName) {
    return FormatCommand(kDeleteGroupFormat, {&groupName});
}

std::string DescribeAnswer(const std::string& command, TCommandAnswer answer) {
    std::string text = command.substr(0, command.find_last_not_of(kCommandEnd) + 1);
    switch (answer) {
        case TCommandAnswer::NoSessionBus: return text + ": no session bus (" + SessionBusProblem() + ")";
        case TCommandAnswer::NoProgramManager: return text + ": no Program Manager answered";
        case TCommandAnswer::NotSent: return text + ": not sent";
        case TCommandAnswer::Done: return text + ": done";
        case TCommandAnswer::Refused: return text + ": refused";
        case TCommandAnswer::NoAnswer: return text + ": no answer";
    }
    return text;
}

void CreateProgramGroup(const std::string& GroupName, const TCommandObserver& observer) {
    SendCommand(CreateGroupCommand(GroupName), true, observer);
}

void AddProgramItem(const std::string& ItemName, const std::string& CommandLine,
                    const TCommandObserver& observer) {
    SendCommand(AddItemCommand(CommandLine, ItemName), false, observer);
}

void DeleteProgramGroup(const std::string& GroupName, const TCommandObserver& observer) {
    SendCommand(DeleteGroupCommand(GroupName), true, observer);
}

}  // namespace installer
