// SPDX-License-Identifier: MIT
// Watching the interrupt descriptor from the event loop.
#include "platform/dde/InterruptNotifier.h"

#include <QSocketNotifier>

#include "platform/Interrupt.h"

namespace platform {

TInterruptNotifier::TInterruptNotifier(std::function<void()> onInterrupt, QObject* parent)
    : QObject(parent), FOnInterrupt(std::move(onInterrupt)) {
    InstallInterruptHandlers();
    FNotifier = new QSocketNotifier(InterruptDescriptor(), QSocketNotifier::Read, this);
    connect(FNotifier, &QSocketNotifier::activated, this, &TInterruptNotifier::Activated);
}

void TInterruptNotifier::Activated() {
    // The descriptor stays readable once an interrupt is pending: one call only.
    FNotifier->setEnabled(false);
    if (FOnInterrupt) FOnInterrupt();
}

}  // namespace platform
