// The installation run's Program Manager commands over a DDE-style
// conversation: format, link attempts, send, release.
#include "installer/ProgramGroup.h"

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

void SendCommand(const std::string& command, bool waitFlg) {
    // Released on every path, also when a step raises an error.
    const auto conversation = std::make_unique<platform::dde::TDdeClientConv>(nullptr);
    for (const TLinkAttempt& attempt : kLinkAttempts) {
        if (conversation->SetLink(attempt.service, attempt.topic)) {
            // Whether the command was sent or carried out is not observed: a
            // missing or unwilling Program Manager leaves the group uncreated.
            conversation->ExecuteMacro(command, waitFlg);
            return;
        }
    }
}

}  // namespace

std::string CreateGroupCommand(const std::string& groupName) {
    return FormatCommand(kCreateGroupFormat, {&groupName});
}

std::string AddItemCommand(const std::string& commandLine, const std::string& itemName) {
    return FormatCommand(kAddItemFormat, {&commandLine, &itemName, &commandLine});
}

void CreateProgramGroup(const std::string& GroupName) {
    SendCommand(CreateGroupCommand(GroupName), true);
}

void AddProgramItem(const std::string& ItemName, const std::string& CommandLine) {
    SendCommand(AddItemCommand(CommandLine, ItemName), false);
}

}  // namespace installer
