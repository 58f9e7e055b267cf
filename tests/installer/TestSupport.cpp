// SPDX-License-Identifier: MIT
// Test helpers for the setup program's windows.
#include "tests/installer/TestSupport.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QEvent>
#include <QTimer>
#include <QTimerEvent>

#include <cstdlib>

namespace installer::testing {

// Lets a test steer windows and message boxes from within the code that opens them. Box answers
// and show actions run inside the caller's own call, whereas WhenTrue and Later act only once an
// event loop turns, as it does in RunUntil. ScriptedBoxes takes over a process-wide hook,
// ShowWatcher needs an existing application object, and these two and ScopedEnv undo their effect
// on destruction, so they must live as long as the code they steer.
ScriptedBoxes::ScriptedBoxes() {
    platform::SetMessageBoxHook([this](const platform::MessageBoxRequest& r) { return Answer(r); });
}

ScriptedBoxes::~ScriptedBoxes() { platform::SetMessageBoxHook(nullptr); }

void ScriptedBoxes::Then(platform::MsgResult result, std::function<void()> action) {
    script_.push_back({result, std::move(action)});
}

std::vector<std::string> ScriptedBoxes::Texts() const {
    std::vector<std::string> texts;
    for (const auto& request : asked_) texts.push_back(request.text);
    return texts;
}

platform::MsgResult ScriptedBoxes::Answer(const platform::MessageBoxRequest& request) {
    asked_.push_back(request);
    // A box beyond the script is still answered, and its request stays in asked_ for the test to
    // find.
    if (script_.empty()) return platform::MsgResult::Ok;
    struct Answer next = std::move(script_.front());
    // The step leaves the queue before its action runs, so a box opened by that action takes the
    // following step.
    script_.pop_front();
    if (next.action) next.action();
    return next.result;
}

ShowWatcher::ShowWatcher() { qApp->installEventFilter(this); }
ShowWatcher::~ShowWatcher() { qApp->removeEventFilter(this); }

void ShowWatcher::On(const QString& name, std::function<void(QWidget*)> onShow) {
    actions_.emplace_back(name, std::move(onShow));
}

bool ShowWatcher::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::Show && watched->isWidgetType()
        && static_cast<QWidget*>(watched)->isWindow()) {
        auto* window = static_cast<QWidget*>(watched);
        shown_.append(window->objectName());
        for (auto& [name, action] : actions_)
            if (name == window->objectName() && action) action(window);
    }
    return false;
}

WhenTrue::WhenTrue(std::function<bool()> condition, std::function<void()> action)
    : condition_(std::move(condition)), action_(std::move(action)), timer_(startTimer(5)) {}

void WhenTrue::timerEvent(QTimerEvent*) {
    if (timer_ == 0 || !condition_()) return;
    // Stopped before the action, which may run a nested event loop where another tick would start
    // it again.
    killTimer(timer_);
    timer_ = 0;
    action_();
}

bool RunUntil(const std::function<bool()>& done) {
    QDeadlineTimer guard(60000);
    QTimer wake;  // keeps the waiting loop turning so the guard is looked at
    wake.start(20);
    while (!done()) {
        if (guard.hasExpired()) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
    }
    return true;
}

void Later(std::function<void()> action) { QTimer::singleShot(0, qApp, std::move(action)); }

ScopedEnv::ScopedEnv(const char* name, const std::optional<std::string>& value) : name_(name) {
    // Copied before the change below, since that may invalidate the pointer; a variable that was
    // unset leaves old_ empty and is unset again at the end.
    if (const char* old = std::getenv(name)) old_ = old;
    if (value)
        setenv(name, value->c_str(), 1);
    else
        unsetenv(name);
}

ScopedEnv::~ScopedEnv() {
    if (old_)
        setenv(name_.c_str(), old_->c_str(), 1);
    else
        unsetenv(name_.c_str());
}

}  // namespace installer::testing
