// SPDX-License-Identifier: MIT
// The installation run's Program Manager commands: the product's group and
// its items, each command sent on a conversation of its own with service and
// topic "PROGMAN". Nothing is reported when no Program Manager answers.
#pragma once

#include <functional>
#include <string>

namespace installer {

// The command texts, each ending in CR LF. Arguments are inserted as they
// stand, except that AddItem puts its command line in quotation marks when it
// holds a comma or a parenthesis, which would otherwise split or end it.
std::string CreateGroupCommand(const std::string& groupName);
std::string AddItemCommand(const std::string& commandLine, const std::string& itemName);
std::string DeleteGroupCommand(const std::string& groupName);

// What became of one command.
enum class TCommandAnswer {
    NoSessionBus,      // there is no session bus to find a Program Manager on
    NoProgramManager,  // no link could be set
    NotSent,           // linked, but the command could not be sent
    Done,              // carried out
    Refused,           // the Program Manager answered that it was not carried out
    NoAnswer,          // sent, but no answer came in time
};
// "[Command(...)]: done" and the like, for logs and messages.
std::string DescribeAnswer(const std::string& command, TCommandAnswer answer);

// Why no Program Manager can be reached at all: empty when the session bus
// is there, else what is wrong with it ("DBUS_SESSION_BUS_ADDRESS is not set").
std::string SessionBusProblem();

// Told of each command and its answer. A caller that passes one waits for
// the answer (a few seconds at most, the event loop running); without one a
// command is sent and left, as Program Manager clients do.
using TCommandObserver = std::function<void(const std::string& command, TCommandAnswer answer)>;

// Sends "[CreateGroup(GroupName)]" with the wait flag set.
void CreateProgramGroup(const std::string& GroupName, const TCommandObserver& observer = {});
// Sends "[AddItem(CommandLine,ItemName,CommandLine,,)]" with the wait flag
// clear; the command line also names the file that holds the icon.
void AddProgramItem(const std::string& ItemName, const std::string& CommandLine,
                    const TCommandObserver& observer = {});
// Sends "[DeleteGroup(GroupName)]" with the wait flag set.
void DeleteProgramGroup(const std::string& GroupName, const TCommandObserver& observer = {});

}  // namespace installer
