// SPDX-License-Identifier: MIT
// The Program Manager service: commands and their answers, the current group
// across conversations, owning its bus name, going idle, and the whole road
// from the installation run's commands to menu files through the progman
// program started on demand, and the program ending on a signal.
#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QProcess>
#include <QThread>
#include <QTemporaryDir>
#include <QXmlStreamReader>

#include <gtest/gtest.h>

#include <signal.h>
#include <string.h>

#include "installer/ProgramGroup.h"
#include "platform/dde/DdeNames.h"
#include "platform/dde/Progman.h"
#include "platform/dde/TDdeClientConv.h"
#include "progman/TProgmanService.h"
#include "tests/progman/BusEnvironment.h"
#include "tests/progman/DesktopFileReader.h"
#include "tests/progman/QtPrinters.h"
#include "tests/progman/TestFiles.h"

namespace progman_test {
namespace {

using progman::TMenuStore;
using progman::TProgmanService;
using progman::TXdgFolders;

// Most tests here call Execute directly and look at the files it leaves. Their own TMenuStore,
// built on the same folders, serves only to work out where those files must be.
class ProgmanServiceTest : public testing::Test {
protected:
    TXdgFolders Folders() const {
        return {FDir.filePath(QStringLiteral("data")), FDir.filePath(QStringLiteral("config"))};
    }
    // A service that is never put on the bus: its commands are called directly.
    std::unique_ptr<TProgmanService> OffTheBus() const {
        // No connection was ever opened under this name, so the service gets a disconnected one.
        return std::make_unique<TProgmanService>(QDBusConnection(QStringLiteral("no-bus")), TMenuStore(Folders()));
    }
    bool Exists(const QString& path) const { return QFileInfo::exists(path); }

    QTemporaryDir FDir;
};

// Each Execute call is a transaction of its own, and the group made in one must still be current
// in the next. An item sent before there is a group is refused, and is not added later when a
// group appears.
TEST_F(ProgmanServiceTest, CurrentGroupLastsAcrossTransactions) {
    auto service = OffTheBus();
    const TMenuStore store(Folders());
    EXPECT_FALSE(service->Execute("[AddItem(/opt/bin/Vantrel.exe,Early)]\r\n"));  // no group yet
    EXPECT_TRUE(service->Execute(QByteArray("[CreateGroup(Vantrel 1.1)]\r\n\0", 30)));
    EXPECT_TRUE(service->Execute("[AddItem(/opt/bin/Vantrel.exe,Vantrel 1.1,/opt/bin/Vantrel.exe,,)]\r\n"));
    // Creating a second group makes it the current one at once, for the next command of the same
    // transaction.
    EXPECT_TRUE(service->Execute("[CreateGroup(Other)][AddItem(/opt/bin/Vantrel.hlp,Vantrel Help)]"));

    EXPECT_FALSE(Exists(store.ItemFile(QStringLiteral("Vantrel 1.1"), QStringLiteral("Early"))));
    EXPECT_TRUE(Exists(store.ItemFile(QStringLiteral("Vantrel 1.1"), QStringLiteral("Vantrel 1.1"))));
    EXPECT_TRUE(Exists(store.ItemFile(QStringLiteral("Other"), QStringLiteral("Vantrel Help"))));
}

// A command that is not carried out does not stop those after it, but it turns the answer for the
// whole transaction into a failure. In the first transaction ShowGroup is passed over and item A
// is still written.
TEST_F(ProgmanServiceTest, WhatIsNotUnderstoodIsIgnoredAndAnsweredWithFailure) {
    auto service = OffTheBus();
    const TMenuStore store(Folders());
    EXPECT_FALSE(service->Execute("[CreateGroup(G)][ShowGroup(G,1)][AddItem(/opt/a.exe,A)]"));
    EXPECT_TRUE(Exists(store.ItemFile(QStringLiteral("G"), QStringLiteral("A"))));
    // The command before the junk is carried out although the text as a whole is faulty.
    EXPECT_FALSE(service->Execute("[AddItem(/opt/b.exe,B)] junk"));
    EXPECT_TRUE(Exists(store.ItemFile(QStringLiteral("G"), QStringLiteral("B"))));
    EXPECT_FALSE(service->Execute("[CreateGroup()]"));
    // Three arguments are one too many for CreateGroup.
    EXPECT_FALSE(service->Execute("[CreateGroup(G,g.grp,extra)]"));
    EXPECT_FALSE(service->Execute("[AddItem(relative.exe,R)]"));
    // The parser counts an empty text as complete, but a transaction without a command is still
    // answered with failure.
    EXPECT_FALSE(service->Execute(""));
}

// One group's name is the beginning of the other's, so a removal that matched by prefix would take
// Vantrel 1.10 along with Vantrel 1.1.
TEST_F(ProgmanServiceTest, DeleteGroupRemovesThatGroupsFilesOnly) {
    auto service = OffTheBus();
    const TMenuStore store(Folders());
    const QString group = QStringLiteral("Vantrel 1.1"), other = QStringLiteral("Vantrel 1.10");
    ASSERT_TRUE(service->Execute("[CreateGroup(Vantrel 1.10)][AddItem(/opt/b.exe,B)]"));
    ASSERT_TRUE(service->Execute("[CreateGroup(Vantrel 1.1)][AddItem(/opt/a.exe,A)][AddItem(/opt/c.hlp,C)]"));
    // This file lies among the items and has the same prefix, but no command made it, so
    // DeleteGroup must leave it alone.
    const QString unrelated = Folders().dataHome + QStringLiteral("/applications/vantrel-vantrel_201_2E1.desktop");
    ASSERT_TRUE(WriteExecutable(unrelated));

    // The name is given in capitals on purpose: deleting matches in any letter case, as adding
    // does.
    EXPECT_TRUE(service->Execute("[DeleteGroup(VANTREL 1.1)]"));
    for (const QString& file : {store.DirectoryFile(group), store.MenuFile(group), store.ItemFile(group, "A"),
                                store.ItemFile(group, "C")})
        EXPECT_FALSE(Exists(file)) << file.toStdString();
    for (const QString& file : {store.DirectoryFile(other), store.MenuFile(other), store.ItemFile(other, "B"), unrelated})
        EXPECT_TRUE(Exists(file)) << file.toStdString();
    EXPECT_FALSE(service->Execute("[AddItem(/opt/d.exe,D)]")) << "the deleted group is no longer current";
    EXPECT_FALSE(service->Execute("[DeleteGroup(Vantrel 1.1)]")) << "nothing left to delete";
}

// Feeds the installer's own command text to the service, which checks that the two sides agree on
// quoting. Read without quotes, the path would split at its comma into /opt/a and b
// (x86)/Vantrel.exe. The program does not exist, so xdg-open is expected in front of it despite
// the .exe.
TEST_F(ProgmanServiceTest, QuotedCommandLineKeepsItsCommasAndParentheses) {
    auto service = OffTheBus();
    const TMenuStore store(Folders());
    const std::string command = installer::AddItemCommand("/opt/a,b (x86)/Vantrel.exe", "Vantrel 1.1");
    ASSERT_TRUE(service->Execute("[CreateGroup(G)]"));
    ASSERT_TRUE(service->Execute(QByteArray::fromStdString(command)));
    // Not const, because [] on a map needs one that can change.
    auto entry = ReadDesktopEntry(store.ItemFile(QStringLiteral("G"), QStringLiteral("Vantrel 1.1")));
    ASSERT_TRUE(entry.has_value());
    EXPECT_EQ(ExecArguments(entry.value()[QStringLiteral("Exec")]),
              (QStringList{QStringLiteral("xdg-open"), QStringLiteral("/opt/a,b (x86)/Vantrel.exe")}));
}

TEST_F(ProgmanServiceTest, OwnsItsNameOnceAndGoesIdleWithoutCommands) {
    const QString name = QStringLiteral("service-test");
    {
        // Both services share this connection, and the second start must fail all the same. The
        // inner block ends the services before the connection is closed by its name.
        auto bus = QDBusConnection::connectToBus(BusAddress(), name);
        // The short time lets the first service go idle within the test; the second keeps the
        // default.
        TProgmanService first(bus, TMenuStore(Folders()), std::chrono::milliseconds(50));
        TProgmanService second(bus, TMenuStore(Folders()));
        bool idle = false;
        QObject::connect(&first, &TProgmanService::Idle, [&] { idle = true; });
        ASSERT_TRUE(first.Start());
        EXPECT_FALSE(second.Start());
        // Waits with the event loop running, since without it the service's timer could not fire.
        EXPECT_TRUE(SpinUntil([&] { return idle; }));
    }
    QDBusConnection::disconnectFromBus(name);
}

// The installation run's three commands, sent with no Program Manager
// running: the client starts progman from PATH, which writes the menu files.
TEST_F(ProgmanServiceTest, InstallationCommandsBecomeMenuEntries) {
    const QString folder = FDir.filePath(QStringLiteral("Vantrel"));
    ASSERT_TRUE(QDir().mkpath(folder));
    const QString program = folder + QStringLiteral("/Vantrel.exe");
    ASSERT_TRUE(WriteExecutable(program));
    const QString help = folder + QStringLiteral("/Vantrel.hlp");
    const TMenuStore store(Folders());
    const QString group = QStringLiteral("Vantrel 1.1");
    const QString programFile = store.ItemFile(group, QStringLiteral("Vantrel 1.1"));
    const QString helpFile = store.ItemFile(group, QStringLiteral("Vantrel Help"));
    // A menu file that is not there yet counts as not listing the file, so this can be polled
    // while progman is still starting.
    const auto menuLists = [&](const QString& file) {
        QFile menu(store.MenuFile(group));
        return menu.open(QIODevice::ReadOnly) && menu.readAll().contains(QFileInfo(file).fileName().toUtf8());
    };
    {
        // A process gets its environment when it starts, so the path and folders must be set
        // before the first command. They are needed no longer than this block.
        TTestPath path;
        path.AddLink(QStringLiteral("progman"), QStringLiteral(VANTREL_BINARY_DIR "/progman/progman"));
        TScopedEnv dataHome("XDG_DATA_HOME", Folders().dataHome.toLocal8Bit());
        TScopedEnv configHome("XDG_CONFIG_HOME", Folders().configHome.toLocal8Bit());
        // The superuser's progman writes into the system-wide folders.
        TScopedEnv dataDirs("XDG_DATA_DIRS", Folders().dataHome.toLocal8Bit());
        TScopedEnv configDirs("XDG_CONFIG_DIRS", Folders().configHome.toLocal8Bit());

        installer::CreateProgramGroup("Vantrel 1.1");
        installer::AddProgramItem("Vantrel 1.1", program.toStdString());
        installer::AddProgramItem("Vantrel Help", help.toStdString());
    }
    // The help item is sent last, so once the menu lists it the earlier commands have been carried
    // out as well. The result is only checked after progman has been ended, so that a failure does
    // not leave it running.
    const bool written = SpinUntil([&] { return menuLists(helpFile); });

    // The progman started here is ended here, by its own process id.
    auto* bus = QDBusConnection::sessionBus().interface();
    const auto pid = bus->servicePid(platform::dde::ServerBusName(platform::dde::kProgmanService));
    // Must come before the kill: a failed reply would give the process id 0, and kill with 0
    // signals the test's own process group.
    ASSERT_TRUE(pid.isValid());
    ::kill(static_cast<pid_t>(pid.value()), SIGTERM);

    ASSERT_TRUE(written);
    EXPECT_TRUE(menuLists(programFile));
    for (const QString& file : {store.DirectoryFile(group), programFile, helpFile})
        EXPECT_EQ(ValidationReport(file), QString()) << file.toStdString();
    // The program exists on disk and is run directly; the help file below was never made and goes
    // through xdg-open.
    EXPECT_EQ(ExecArguments(ReadDesktopEntry(programFile).value()[QStringLiteral("Exec")]), QStringList{program});
    EXPECT_EQ(ExecArguments(ReadDesktopEntry(helpFile).value()[QStringLiteral("Exec")]),
              (QStringList{QStringLiteral("xdg-open"), help}));
}

// The file names a menu file includes; nullopt when it is not well-formed.
std::optional<QSet<QString>> MenuFileNames(const QString& path) {
    // The names are gathered in a set because the caller compares them with a folder listing,
    // whose order says nothing about the menu's.
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return std::nullopt;
    QXmlStreamReader xml(&file);
    QSet<QString> names;
    while (!xml.atEnd())
        if (xml.readNext() == QXmlStreamReader::StartElement && xml.name() == u"Filename")
            names.insert(xml.readElementText());
    // The loop also ends on an error, so names read before the fault must not pass for a whole
    // file.
    if (xml.hasError()) return std::nullopt;
    return names;
}

// A signal to a progman that is working through a queue of commands ends it
// between two of them, with 128 + the signal number: every file is whole,
// no temporary file is left, and the menu lists exactly the items written.
class ProgmanSignalTest : public ProgmanServiceTest, public testing::WithParamInterface<int> {};

// Makes the group first, stops progman, fills its queue, lets it run in slices until the first
// item file appears, then sends the signal and looks at what is on disk. The stopping is what
// makes sure that commands are still waiting when the signal comes.
TEST_P(ProgmanSignalTest, EndsBetweenCommandsLeavingWholeFiles) {
    const int signal = GetParam();
    const TMenuStore store(Folders());
    const QString group = QStringLiteral("Busy");
    QProcess progman;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // Both variables of each pair name the same folder, so the files land there whether progman
    // writes for one user or system-wide.
    for (const char* variable : {"XDG_DATA_HOME", "XDG_DATA_DIRS"}) environment.insert(variable, Folders().dataHome);
    for (const char* variable : {"XDG_CONFIG_HOME", "XDG_CONFIG_DIRS"})
        environment.insert(variable, Folders().configHome);
    progman.setProcessEnvironment(environment);
    // Started directly, not by the client, so that QProcess can report how it ended.
    progman.start(QStringLiteral(VANTREL_BINARY_DIR "/progman/progman"), {QStringLiteral("PROGMAN")});
    ASSERT_TRUE(progman.waitForStarted());

    auto* bus = QDBusConnection::sessionBus().interface();
    const QString name = platform::dde::ServerBusName(platform::dde::kProgmanService);
    // Owned by this progman (not one of an earlier test that is going away).
    ASSERT_TRUE(SpinUntil([&] { return bus->servicePid(name).value() == progman.processId(); }));
    platform::dde::TDdeClientConv conversation;
    // Linked only after the name belongs to this process, so the commands cannot go to another
    // progman.
    ASSERT_TRUE(conversation.SetLink(platform::dde::kProgmanService, platform::dde::kProgmanTopic));
    // This one command is waited for: the group must exist before the process is stopped, since a
    // stopped process cannot answer.
    ASSERT_TRUE(conversation.ExecuteMacro("[CreateGroup(Busy)]", true));
    ASSERT_EQ(conversation.WaitForAnswer(std::chrono::seconds(30)), platform::dde::TDdeClientConv::TAnswer::Done);
    // A queue of commands sent without waiting to a progman that is stopped;
    // then it runs in short slices until it has carried out some of them, and
    // the signal comes while most are still waiting, however quick it is.
    const auto pid = static_cast<pid_t>(progman.processId());
    ::kill(pid, SIGSTOP);
    // Large enough that a few slices of two milliseconds should not use up the queue; the size
    // check further down tells if they did.
    constexpr int kItems = 200;
    for (int i = 0; i < kItems; ++i)
        ASSERT_TRUE(conversation.ExecuteMacro("[AddItem(/opt/a.exe,Item " + std::to_string(i) + ")]", false));
    const QString applications = Folders().dataHome + QStringLiteral("/applications");
    // Reads the folder anew at each call, so it serves both for the polling and for the final
    // count.
    const auto items = [&] { return QDir(applications).entryList(QDir::Files); };
    // Each round wakes progman for about two milliseconds and stops it again before looking. The
    // signal is then sent while it is stopped and stays pending, so that it is acted on as soon as
    // SIGCONT lets the process go on.
    ASSERT_TRUE(SpinUntil([&] {
        ::kill(pid, SIGCONT);
        QThread::msleep(2);
        ::kill(pid, SIGSTOP);
        return !items().isEmpty();
    }));
    ::kill(pid, signal);
    ::kill(pid, SIGCONT);
    ASSERT_TRUE(progman.waitForFinished(30000));
    // A process killed by the signal itself would be reported as CrashExit; NormalExit shows that
    // progman caught it and ended on its own.
    EXPECT_EQ(progman.exitStatus(), QProcess::NormalExit);
    // SIGTERM is 15 and gives 143, SIGINT is 2 and gives 130, SIGHUP is 1 and gives 129.
    EXPECT_EQ(progman.exitCode(), 128 + signal);

    const QStringList written = items();
    // With all 200 items written the signal would have interrupted nothing, and the checks below
    // would prove little.
    EXPECT_LT(written.size(), kItems) << "the signal came after the last command";
    // Walks the data and config folders together, so a temporary file left in either shows up by
    // its ending.
    for (QDirIterator file(FDir.path(), QDir::Files, QDirIterator::Subdirectories); file.hasNext();) {
        const QString path = file.next();
        EXPECT_TRUE(path.endsWith(u".desktop") || path.endsWith(u".directory") || path.endsWith(u".menu"))
            << "left behind: " << path.toStdString();
    }
    // An item cut off in the middle would fail to read or lack one of these two keys.
    for (const QString& item : written) {
        const auto entry = ReadDesktopEntry(applications + u'/' + item);
        ASSERT_TRUE(entry.has_value()) << item.toStdString();
        EXPECT_TRUE(entry->count(QStringLiteral("Name")) && entry->count(QStringLiteral("Exec")))
            << item.toStdString() << " is not whole";
    }
    const auto listed = MenuFileNames(store.MenuFile(group));
    ASSERT_TRUE(listed.has_value()) << "the menu file is not whole";
    // Equal sets rule out both faults: an item file that the menu does not list, and a listed name
    // without a file.
    EXPECT_EQ(*listed, QSet<QString>(written.begin(), written.end()));
}

// sigabbrev_np gives the signal's name without SIG, such as TERM, which is fit for a test name.
INSTANTIATE_TEST_SUITE_P(Signals, ProgmanSignalTest, testing::Values(SIGTERM, SIGINT, SIGHUP),
                         [](const testing::TestParamInfo<int>& info) { return std::string(sigabbrev_np(info.param)); });

}  // namespace
}  // namespace progman_test
