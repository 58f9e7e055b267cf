// The installation run's Program Manager commands: the product's group and
// its items, each command sent on a conversation of its own with service and
// topic "PROGMAN". Nothing is reported when no Program Manager answers.
#pragma once

#include <string>

namespace installer {

// The command texts, each ending in CR LF. Arguments are inserted as they
// stand: no quotation, escaping or trimming.
std::string CreateGroupCommand(const std::string& groupName);
std::string AddItemCommand(const std::string& commandLine, const std::string& itemName);

// Sends "[CreateGroup(GroupName)]" with the wait flag set.
void CreateProgramGroup(const std::string& GroupName);
// Sends "[AddItem(CommandLine,ItemName,CommandLine,,)]" with the wait flag
// clear; the command line also names the file that holds the icon.
void AddProgramItem(const std::string& ItemName, const std::string& CommandLine);

}  // namespace installer
