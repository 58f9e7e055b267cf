// SPDX-License-Identifier: MIT
// Helpers for driving the setup program's windows in tests: scripted answers
// for message boxes, actions on windows as they are shown, event-loop waits,
// temporary folders and environment variables restored afterwards.
#pragma once

#include <QApplication>
#include <QObject>
#include <QTemporaryDir>
#include <QWidget>

#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/Hooks.h"

namespace installer::testing {

// Answers message boxes from a script while alive and records every request.
// An answer may run an action first (to look at the state the box sees).
class ScriptedBoxes {
public:
    struct Answer {
        platform::MsgResult result;
        std::function<void()> action;
    };
    ScriptedBoxes();
    ~ScriptedBoxes();
    ScriptedBoxes(const ScriptedBoxes&) = delete;
    ScriptedBoxes& operator=(const ScriptedBoxes&) = delete;

    void Then(platform::MsgResult result, std::function<void()> action = {});
    const std::vector<platform::MessageBoxRequest>& Asked() const { return asked_; }
    std::vector<std::string> Texts() const;

private:
    platform::MsgResult Answer(const platform::MessageBoxRequest& request);
    std::deque<struct Answer> script_;
    std::vector<platform::MessageBoxRequest> asked_;
};

// Calls `onShow` synchronously when a window whose object name is `name`
// becomes visible, before any of its timers can fire, and records the names
// of all windows shown.
class ShowWatcher : public QObject {
public:
    ShowWatcher();
    ~ShowWatcher() override;
    void On(const QString& name, std::function<void(QWidget*)> onShow);
    const QStringList& Shown() const { return shown_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    std::vector<std::pair<QString, std::function<void(QWidget*)>>> actions_;
    QStringList shown_;
};

// Runs `action` once, from the event loop, as soon as `condition` holds
// (looked at every few milliseconds) while the object lives.
class WhenTrue : public QObject {
public:
    WhenTrue(std::function<bool()> condition, std::function<void()> action);

protected:
    void timerEvent(QTimerEvent* event) override;

private:
    std::function<bool()> condition_;
    std::function<void()> action_;
    int timer_ = 0;
};

// Runs the event loop until `done` holds; false after a generous guard time
// (a hang guard, not a timing check).
bool RunUntil(const std::function<bool()>& done);

// Posts `action` to run from the event loop.
void Later(std::function<void()> action);

// Sets an environment variable for the lifetime of the object.
class ScopedEnv {
public:
    ScopedEnv(const char* name, const std::optional<std::string>& value);
    ~ScopedEnv();
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

private:
    std::string name_;
    std::optional<std::string> old_;
};

}  // namespace installer::testing
