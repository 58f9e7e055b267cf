// SPDX-License-Identifier: MIT
// The setup program's message boxes. Every box goes through
// platform::ShowMessageBox, whose hook the program entry sets to
// ShowQtMessageBox; tests set their own hook to answer the boxes. The pack
// component's next-disk prompt reaches the same hook.
#pragma once

#include <string>

#include "platform/Hooks.h"

namespace installer {

// Box titles.
inline constexpr char kTitleConfirm[] = "Confirm";
inline constexpr char kTitleInformation[] = "Information";
inline constexpr char kTitleError[] = "Error";

// Shows a modal Qt message box centred on the screen: the request's title,
// text, standard icon and buttons; Yes or OK is the default button. A box
// closed without a button answers No or Cancel.
platform::MsgResult ShowQtMessageBox(const platform::MessageBoxRequest& request);

// "Confirm", question icon, Yes and No; true when the answer is Yes.
bool ConfirmBox(const std::string& text);
// "Information", information icon, OK.
void InformationBox(const std::string& text);
// "Error", error icon, OK.
void ErrorBox(const std::string& text);

}  // namespace installer
