// SPDX-License-Identifier: MIT
// The Program Manager service: command dispatch, current group, idle timer.
#include "progman/TProgmanService.h"

#include "platform/Interrupt.h"
#include "platform/dde/Progman.h"

namespace progman {
namespace {

// Program Manager's commands, matched without regard to letter case, with
// the number of arguments each takes (the later ones are accepted and unused).
constexpr char kCreateGroup[] = "CreateGroup";
constexpr qsizetype kCreateGroupMaxArgs = 2;  // name, group file
constexpr char kAddItem[] = "AddItem";
constexpr qsizetype kAddItemMaxArgs = 10;  // command line, name, icon file, icon index, x, y, ...
constexpr char kDeleteGroup[] = "DeleteGroup";
constexpr qsizetype kDeleteGroupMaxArgs = 2;  // name, common-group flag

bool IsCommand(const TProgmanCommand& command, const char* name) {
    return command.name.compare(QLatin1String(name), Qt::CaseInsensitive) == 0;
}

QString ArgumentOrEmpty(const QStringList& args, qsizetype index) {
    return index < args.size() ? args.at(index) : QString();
}

}  // namespace

TProgmanService::TProgmanService(QDBusConnection bus, TMenuStore store, std::chrono::milliseconds idleTimeout,
                                 QObject* parent)
    : QObject(parent),
      FStore(std::move(store)),
      FServer(std::move(bus), platform::dde::kProgmanService, {platform::dde::kProgmanTopic},
              [this](const std::string&, const QByteArray& data) { return Execute(data); }) {
    tmrIdle.setSingleShot(true);
    tmrIdle.setInterval(idleTimeout);
    connect(&tmrIdle, &QTimer::timeout, this, &TProgmanService::tmrIdleTimeout);
}

bool TProgmanService::Start() {
    if (!FServer.Start()) return false;
    tmrIdle.start();
    return true;
}

bool TProgmanService::Execute(const QByteArray& data) {
    // Once an interrupt request is pending, the commands still queued are
    // refused: the program ends after the one under way instead of working
    // through the queue first (the queued calls are dispatched before the
    // event loop sees the request).
    if (platform::PendingInterrupt()) return false;
    tmrIdle.start();
    const TParsedCommands parsed = ParseCommands(data);
    bool allDone = parsed.complete && !parsed.commands.empty();
    for (const TProgmanCommand& command : parsed.commands) allDone = RunCommand(command) && allDone;
    return allDone;
}

bool TProgmanService::RunCommand(const TProgmanCommand& command) {
    if (IsCommand(command, kCreateGroup)) return CreateGroup(command.args);
    if (IsCommand(command, kAddItem)) return AddItem(command.args);
    if (IsCommand(command, kDeleteGroup)) return DeleteGroup(command.args);
    return false;
}

bool TProgmanService::CreateGroup(const QStringList& args) {
    if (args.isEmpty() || args.size() > kCreateGroupMaxArgs) return false;
    if (!FStore.CreateGroup(args.constFirst())) return false;
    FCurrentGroup = args.constFirst();
    return true;
}

bool TProgmanService::AddItem(const QStringList& args) {
    if (args.isEmpty() || args.size() > kAddItemMaxArgs || FCurrentGroup.isEmpty()) return false;
    return FStore.AddItem(FCurrentGroup, {args.at(0), ArgumentOrEmpty(args, 1), ArgumentOrEmpty(args, 2)});
}

bool TProgmanService::DeleteGroup(const QStringList& args) {
    if (args.isEmpty() || args.size() > kDeleteGroupMaxArgs) return false;
    const QString& group = args.constFirst();
    if (group.compare(FCurrentGroup, Qt::CaseInsensitive) == 0) FCurrentGroup.clear();
    return FStore.DeleteGroup(group);
}

void TProgmanService::tmrIdleTimeout() { emit Idle(); }

}  // namespace progman
