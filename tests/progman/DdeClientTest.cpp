// SPDX-License-Identifier: MIT
// The DDE-style conversation over a private session bus: link attempts and
// "any" names, the start of a missing server program, the wait flag, and the
// exact Program Manager command texts that the installation run sends.
#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

#include <signal.h>

#include <memory>
#include <string>
#include <vector>

#include "installer/ProgramGroup.h"
#include "platform/dde/TDdeClientConv.h"
#include "tests/progman/BusEnvironment.h"
#include "tests/progman/FakeServer.h"
#include "tests/progman/QtPrinters.h"

namespace progman_test {
namespace {

using platform::dde::TDdeClientConv;

// Builds the bytes a server is expected to receive: the command's text plus one terminating zero
// byte, so "one" becomes four bytes. The size is passed explicitly because the literal's own
// terminator would not count in the comparison.
QByteArray Sent(const std::string& command) { return QByteArray(command.data(), command.size()) + '\0'; }

struct TServerSetup {
    std::string service;
    std::vector<std::string> topics;
};

class DdeClientTest : public testing::Test {
protected:
    // Starts a server and keeps it for the whole test. The returned reference stays valid when
    // later calls grow FServers, since the vector moves only the pointers. A server that fails to
    // start is reported but does not end the test here.
    TFakeServer& Serve(const std::string& service, std::vector<std::string> topics) {
        FServers.push_back(std::make_unique<TFakeServer>(service, std::move(topics)));
        EXPECT_TRUE(FServers.back()->Started()) << service;
        return *FServers.back();
    }

    TTestPath FPath;  // no server program can be started unless a test adds one
    // Declared after FPath, so the servers are destroyed before PATH gets its old value back.
    std::vector<std::unique_ptr<TFakeServer>> FServers;
};

// Which of the servers, offering which topics, receives the group command.
struct TAttemptCase {
    const char* what;
    std::vector<TServerSetup> servers;
    int receiver;  // index into servers
    std::string topic;
};

// Google Test finds this by argument-dependent lookup and prints the case name where it would
// otherwise dump the bytes of the struct.
void PrintTo(const TAttemptCase& c, std::ostream* os) { *os << c.what; }

class LinkAttemptTest : public DdeClientTest, public testing::WithParamInterface<TAttemptCase> {};

TEST_P(LinkAttemptTest, FirstAttemptThatConnectsGetsTheCommand) {
    // The servers start in the listed order, so FServers has the same indexes as the case's
    // servers and receiver can pick from both.
    for (const TServerSetup& setup : GetParam().servers) Serve(setup.service, setup.topics);
    installer::CreateProgramGroup("Vantrel 1.1");

    TFakeServer& receiver = *FServers.at(GetParam().receiver);
    ASSERT_TRUE(receiver.WaitForReceived(1));
    const auto received = receiver.Received();
    // Must be fatal, because the lines below index the first entry.
    ASSERT_EQ(received.size(), 1u);
    EXPECT_EQ(received[0].topic, GetParam().topic);
    EXPECT_EQ(received[0].data, Sent("[CreateGroup(Vantrel 1.1)]\r\n"));
    for (std::size_t i = 0; i < FServers.size(); ++i) {
        if (static_cast<int>(i) != GetParam().receiver) {
            EXPECT_TRUE(FServers[i]->Received().empty()) << i;
        }
    }
}

// In the first case SHELL offers the topic too, but the exact pair wins. In the second PROGMAN
// lacks the topic, so another service that has it is taken. In the third nobody offers PROGMAN as
// a topic, so the service is taken with any topic: GROUPS, first by name although ZULU is listed
// first. The last case expects the topic in the server's own spelling, ProgMan.
INSTANTIATE_TEST_SUITE_P(
    Attempts, LinkAttemptTest,
    testing::Values(
        TAttemptCase{"ServiceAndTopic", {{"SHELL", {"PROGMAN"}}, {"PROGMAN", {"GROUPS", "PROGMAN"}}}, 1,
                     "PROGMAN"},
        TAttemptCase{"AnyServiceWithTheTopic", {{"PROGMAN", {"GROUPS"}}, {"SHELL", {"PROGMAN"}}}, 1, "PROGMAN"},
        TAttemptCase{"AnyTopicOfTheService", {{"PROGMAN", {"ZULU", "GROUPS"}}, {"SHELL", {"OTHER"}}}, 0,
                     "GROUPS"},
        TAttemptCase{"NamesMatchInAnyLetterCase", {{"progman", {"ProgMan"}}}, 0, "ProgMan"}),
    [](const auto& info) { return std::string(info.param.what); });

TEST_F(DdeClientTest, AnyServiceIsTheFirstInNameOrderThatOffersTheTopic) {
    // BETA starts before ALPHA, so a choice by order of start would pick the wrong one.
    TFakeServer& beta = Serve("BETA", {"T"});
    TFakeServer& alpha = Serve("ALPHA", {"T"});
    TFakeServer& aaa = Serve("AAA", {"OTHER"});
    TDdeClientConv conv;

    // AAA comes first by name but does not offer T, which leaves ALPHA ahead of BETA.
    ASSERT_TRUE(conv.SetLink("", "T"));
    EXPECT_TRUE(conv.ExecuteMacro("one", false));
    ASSERT_TRUE(alpha.WaitForReceived(1));

    // With both names open AAA wins, and its only topic is OTHER. The same object is linked anew,
    // so this also replaces the conversation with ALPHA.
    ASSERT_TRUE(conv.SetLink("", ""));
    EXPECT_TRUE(conv.ExecuteMacro("two", false));
    ASSERT_TRUE(aaa.WaitForReceived(1));
    EXPECT_EQ(aaa.Received()[0].topic, "OTHER");

    EXPECT_FALSE(conv.SetLink("", "NOBODY"));
    EXPECT_TRUE(beta.Received().empty());
}

TEST_F(DdeClientTest, SetLinkDropsTheEarlierConversation) {
    TFakeServer& server = Serve("PROGMAN", {"PROGMAN"});
    TDdeClientConv conv;
    // Without a link there is nobody to send to, and the command is refused.
    EXPECT_FALSE(conv.ExecuteMacro("never", false));
    ASSERT_TRUE(conv.SetLink("PROGMAN", "PROGMAN"));
    EXPECT_TRUE(conv.Conversing());

    // The service runs but lacks this topic. The failed attempt still ends the conversation that
    // was open before it.
    EXPECT_FALSE(conv.SetLink("PROGMAN", "ELSEWHERE"));
    EXPECT_FALSE(conv.Conversing());
    EXPECT_FALSE(conv.ExecuteMacro("lost", false));
    // Gives a command that was wrongly sent a chance to arrive before the server is checked.
    QCoreApplication::processEvents();
    EXPECT_TRUE(server.Received().empty());
}

TEST_F(DdeClientTest, WaitFlagRefusesTheNextCommandUntilTheAnswer) {
    TFakeServer& server = Serve("PROGMAN", {"PROGMAN"});
    // Has to come before the first command, or its answer could arrive before WaitStat is checked.
    server.HoldAnswers();
    TDdeClientConv conv;
    ASSERT_TRUE(conv.SetLink("PROGMAN", "PROGMAN"));

    EXPECT_TRUE(conv.ExecuteMacro("first", true));
    // Received is not answered: the server has the command while the client still waits.
    ASSERT_TRUE(server.WaitForReceived(1));
    EXPECT_TRUE(conv.WaitStat());
    // Refused because of the earlier command's flag, although this one does not ask to wait. It is
    // dropped, not queued, so the server ends with three commands and not four.
    EXPECT_FALSE(conv.ExecuteMacro("refused", false));

    server.ReleaseAnswers();
    // The answer is taken in while events run, so the flag has to be polled through the event
    // loop.
    ASSERT_TRUE(SpinUntil([&] { return !conv.WaitStat(); }));
    EXPECT_TRUE(conv.ExecuteMacro("second", false));
    EXPECT_TRUE(conv.ExecuteMacro("third", false));  // without the flag nothing waits
    ASSERT_TRUE(server.WaitForReceived(3));
    const auto received = server.Received();
    EXPECT_EQ(received[0].data, Sent("first"));
    EXPECT_EQ(received[1].data, Sent("second"));
    EXPECT_EQ(received[2].data, Sent("third"));
}

TEST_F(DdeClientTest, GroupCommandDoesNotHoldBackTheItemCommands) {
    TFakeServer& server = Serve("PROGMAN", {"PROGMAN"});
    server.HoldAnswers();
    installer::CreateProgramGroup("Vantrel 1.1");
    ASSERT_TRUE(server.WaitForReceived(1));
    // The group command has no answer yet; each command has its own conversation.
    installer::AddProgramItem("Vantrel 1.1", "/opt/vantrel/Vantrel.exe");
    installer::AddProgramItem("Vantrel Help", "/opt/vantrel/Vantrel.hlp");
    server.ReleaseAnswers();
    ASSERT_TRUE(server.WaitForReceived(3));
    // Index 2 is the second item command, after the group and the first item. A held-back or
    // refused command would leave fewer than three.
    EXPECT_EQ(server.Received()[2].data,
              Sent("[AddItem(/opt/vantrel/Vantrel.hlp,Vantrel Help,/opt/vantrel/Vantrel.hlp,,)]\r\n"));
}

// The exact texts of the installation run's commands, sent unchanged.
struct TCommandCase {
    const char* what;
    std::string group;
    std::string folder;  // Directory, joined as it stands
    std::string separator;
    std::string expectedItem;
};

void PrintTo(const TCommandCase& c, std::ostream* os) { *os << c.what; }

class CommandTextTest : public DdeClientTest, public testing::WithParamInterface<TCommandCase> {};

TEST_P(CommandTextTest, CommandsTravelAsTheyStand) {
    TFakeServer& server = Serve("PROGMAN", {"PROGMAN"});
    const TCommandCase& c = GetParam();
    installer::CreateProgramGroup(c.group);
    installer::AddProgramItem("Vantrel 1.1", c.folder + c.separator + "Vantrel.exe");
    ASSERT_TRUE(server.WaitForReceived(2));
    const auto received = server.Received();
    EXPECT_EQ(received[0].data, Sent("[CreateGroup(" + c.group + ")]\r\n"));
    EXPECT_EQ(received[1].data, Sent(c.expectedItem));
}

// Only the item path is quoted in the case with commas and parentheses; the group name goes out
// bare as [CreateGroup(Vantrel (1,1))]. A folder that already ends in a slash keeps both slashes,
// and %s must come through as plain text, not as a format directive.
INSTANTIATE_TEST_SUITE_P(
    Texts, CommandTextTest,
    testing::Values(
        TCommandCase{"WindowsFolder", "Vantrel 1.1", "C:\\BIN", "\\",
                     "[AddItem(C:\\BIN\\Vantrel.exe,Vantrel 1.1,C:\\BIN\\Vantrel.exe,,)]\r\n"},
        TCommandCase{"LinuxFolder", "Vantrel 1.1", "/usr/local/bin", "/",
                     "[AddItem(/usr/local/bin/Vantrel.exe,Vantrel 1.1,/usr/local/bin/Vantrel.exe,,)]\r\n"},
        TCommandCase{"CommasAndParentheses", "Vantrel (1,1)", "/opt/a,b (x86)", "/",
                     "[AddItem(\"/opt/a,b (x86)/Vantrel.exe\",Vantrel 1.1,\"/opt/a,b (x86)/Vantrel.exe\",,)]\r\n"},
        TCommandCase{"DoubledSeparator", "Vantrel 1.1", "/opt/bin/", "/",
                     "[AddItem(/opt/bin//Vantrel.exe,Vantrel 1.1,/opt/bin//Vantrel.exe,,)]\r\n"},
        TCommandCase{"PercentSignsStay", "100% Vantrel %s", "/opt/%s", "/",
                     "[AddItem(/opt/%s/Vantrel.exe,Vantrel 1.1,/opt/%s/Vantrel.exe,,)]\r\n"}),
    [](const auto& info) { return std::string(info.param.what); });

// A bystander that no link attempt of the installation run reaches.
class NoProgramManagerTest : public DdeClientTest {
protected:
    // FRecordEnv reads FRecord, which is built from FDir, so the three members must stay declared
    // in that order. The scripts inherit the variable and append to the file it names.
    NoProgramManagerTest() : FRecordEnv("VANTREL_TEST_RECORD", FRecord.toLocal8Bit()) {}

    QStringList Recorded() const {
        QFile file(FRecord);
        // No file means that no script has run, which counts as an empty record.
        if (!file.open(QIODevice::ReadOnly)) return {};
        return QString::fromUtf8(file.readAll()).split(u'\n', Qt::SkipEmptyParts);
    }

    QTemporaryDir FDir;
    QString FRecord = FDir.filePath(QStringLiteral("record"));
    TScopedEnv FRecordEnv;
};

TEST_F(NoProgramManagerTest, AttemptsOneAndThreeStartTheNamedProgram) {
    TFakeServer& bystander = Serve("SHELL", {"SYSTEM"});
    // Records its argument count and arguments, then ends without serving.
    FPath.AddScript(QStringLiteral("progman"), "printf '%s:[%s]\\n' \"$#\" \"$*\" >> \"$VANTREL_TEST_RECORD\"\n");

    installer::CreateProgramGroup("Vantrel 1.1");

    // The first start passes the topic as its one argument, the second passes an empty one, which
    // still counts as an argument. The attempt with any service has no name to start, so it leaves
    // no line. The script is found although its name is in lower case.
    EXPECT_EQ(Recorded(), (QStringList{QStringLiteral("1:[PROGMAN]"), QStringLiteral("1:[]")}));
    QCoreApplication::processEvents();
    EXPECT_TRUE(bystander.Received().empty());
}

// A started server that never claims its name: the wait for it lets events
// run (the caller's windows repaint and take clicks) and then gives up.
TEST_F(NoProgramManagerTest, WaitingForAStartingServerKeepsTheEventLoopRunning) {
    // exec keeps the process id, so the recorded number is that of the sleep itself. Its full path
    // is needed because PATH holds only the test's folder.
    FPath.AddScript(QStringLiteral("progman"), "echo $$ >> \"$VANTREL_TEST_RECORD\"\nexec /bin/sleep 60\n");
    int ticks = 0;
    QTimer tick;
    QObject::connect(&tick, &QTimer::timeout, [&] { ++ticks; });
    tick.start(50);
    TDdeClientConv conv;
    EXPECT_FALSE(conv.SetLink("PROGMAN", "PROGMAN"));
    // Ends the sleeping program, which would otherwise outlive the test by up to a minute.
    for (const QString& pid : Recorded()) ::kill(pid.toInt(), SIGTERM);
    // Ten ticks of 50 ms need about half a second in which events run.
    EXPECT_GE(ticks, 10) << "the event loop stood still while the server was awaited";
}

TEST_F(NoProgramManagerTest, NothingToStartIsNoError) {
    TFakeServer& bystander = Serve("SHELL", {"SYSTEM"});
    TDdeClientConv conv;
    EXPECT_FALSE(conv.SetLink("PROGMAN", "PROGMAN"));
    installer::CreateProgramGroup("Vantrel 1.1");
    installer::AddProgramItem("Vantrel 1.1", "/opt/vantrel/Vantrel.exe");
    QCoreApplication::processEvents();
    EXPECT_TRUE(bystander.Received().empty());
    EXPECT_TRUE(Recorded().isEmpty());
}

TEST_F(NoProgramManagerTest, ServiceNameAsItStandsComesBeforeLowerCase) {
    FPath.AddScript(QStringLiteral("News"), "printf 'as-is:%s\\n' \"$1\" >> \"$VANTREL_TEST_RECORD\"\n");
    FPath.AddScript(QStringLiteral("news"), "printf 'lower:%s\\n' \"$1\" >> \"$VANTREL_TEST_RECORD\"\n");
    TDdeClientConv conv;
    // The topic must reach the script as one literal argument: no shell splits it at the semicolon
    // or expands $HOME. The single record line also shows that the lower-case name is not tried
    // once the exact one has started, even though that program ended without serving.
    EXPECT_FALSE(conv.SetLink("News", "Today; rm -rf $HOME"));
    EXPECT_EQ(Recorded(), QStringList{QStringLiteral("as-is:Today; rm -rf $HOME")});
}

}  // namespace
}  // namespace progman_test
