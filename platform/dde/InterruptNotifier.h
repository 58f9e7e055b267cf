// SPDX-License-Identifier: MIT
// The bridge from interrupt requests (platform/Interrupt.h: SIGINT, SIGTERM,
// SIGHUP) into a Qt event loop, for the Qt programs: the setup program closes
// its questions and dialogs as a Cancel would, progman quits.
#pragma once

#include <QObject>

#include <functional>

class QSocketNotifier;

namespace platform {

// Installs the interrupt handlers and calls `onInterrupt` once, from the event
// loop, when the first interrupt request arrives (also one that came before).
class TInterruptNotifier : public QObject {
public:
    explicit TInterruptNotifier(std::function<void()> onInterrupt, QObject* parent = nullptr);

private:
    void Activated();

    std::function<void()> FOnInterrupt;
    QSocketNotifier* FNotifier = nullptr;
};

}  // namespace platform
