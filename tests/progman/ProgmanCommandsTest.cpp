// SPDX-License-Identifier: MIT
// The Program Manager command reader, and the menu files that groups and
// items become: valid for desktop-file-validate, and no name or command line
// from outside can add a key, a line or an argument.
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QXmlStreamReader>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "progman/DesktopEntry.h"
#include "progman/MenuStore.h"
#include "progman/ProgmanCommands.h"
#include "tests/progman/DesktopFileReader.h"
#include "tests/progman/QtPrinters.h"
#include "tests/progman/TestFiles.h"

namespace progman {

// Stays in the command's own namespace, where GoogleTest finds it by argument-dependent lookup. An
// AddItem with two arguments prints as AddItem(/x|N).
void PrintTo(const TProgmanCommand& command, std::ostream* os) {
    *os << command.name.toStdString() << "(" << command.args.join(u'|').toStdString() << ")";
}

}  // namespace progman

namespace progman_test {
namespace {

using progman::ParseCommands;
using progman::TMenuItem;
using progman::TMenuStore;
using progman::TProgmanCommand;

// One text and what ParseCommands must make of it. With complete false, commands still holds
// whatever was read before the fault. The what text becomes the test's name, so it must be unique
// and hold no blanks or punctuation.
struct TParseCase {
    const char* what;
    QByteArray text;
    std::vector<TProgmanCommand> commands;
    bool complete;
};

// Without this GoogleTest would print the struct as raw bytes.
void PrintTo(const TParseCase& c, std::ostream* os) { *os << c.what; }

class ParseTest : public testing::TestWithParam<TParseCase> {};

TEST_P(ParseTest, ReadsTheCommands) {
    const auto parsed = ParseCommands(GetParam().text);
    EXPECT_EQ(parsed.commands, GetParam().commands);
    EXPECT_EQ(parsed.complete, GetParam().complete);
}

// No test creates this file; the parser and the store are given only its path.
const QString kExe = QStringLiteral("/opt/bin/Vantrel.exe");

// Texts with a zero inside need their length given, because QByteArray would otherwise stop at the
// first zero. In the first case 26 characters of command, the line ending, the written zero and
// the literal's own zero make 30; in the other, 16 + 1 + 16 + 1 make 34. The last case shows that
// reading stops at the junk: the command before it is kept and the one after it is not.
INSTANTIATE_TEST_SUITE_P(
    Texts, ParseTest,
    testing::Values(
        TParseCase{"CreateGroupWithEnding", QByteArray("[CreateGroup(Vantrel 1.1)]\r\n\0", 30),
                   {{"CreateGroup", {"Vantrel 1.1"}}}, true},
        TParseCase{"AddItemWithEmptyArguments", "[AddItem(/opt/bin/Vantrel.exe,Vantrel 1.1,/opt/bin/Vantrel.exe,,)]\r\n",
                   {{"AddItem", {kExe, "Vantrel 1.1", kExe, "", ""}}}, true},
        TParseCase{"SeveralCommands", "[CreateGroup(A)][AddItem(/x)] \r\n\t[ShowGroup(A,1)]",
                   {{"CreateGroup", {"A"}}, {"AddItem", {"/x"}}, {"ShowGroup", {"A", "1"}}}, true},
        TParseCase{"NoArguments", "[ExitProgman]", {{"ExitProgman", {}}}, true},
        TParseCase{"BlanksInsideBrackets", "[ CreateGroup (A) ]", {{"CreateGroup", {"A"}}}, true},
        TParseCase{"QuotedArgument", "[AddItem(\"/opt/a,b (x86)/V.exe\",N)]",
                   {{"AddItem", {"/opt/a,b (x86)/V.exe", "N"}}}, true},
        TParseCase{"PairedParentheses", "[CreateGroup(Vantrel (x86))]", {{"CreateGroup", {"Vantrel (x86)"}}}, true},
        TParseCase{"CommaSplitsAnUnquotedArgument", "[AddItem(/opt/a,b/V.exe,N)]",
                   {{"AddItem", {"/opt/a", "b/V.exe", "N"}}}, true},
        TParseCase{"TextAfterTheZeroIsNotRead", QByteArray("[CreateGroup(A)]\0[CreateGroup(B)]", 34),
                   {{"CreateGroup", {"A"}}}, true},
        TParseCase{"Empty", "", {}, true},
        TParseCase{"MissingBracket", "[CreateGroup(A)", {}, false},
        TParseCase{"MissingParenthesis", "[CreateGroup(A]", {}, false},
        TParseCase{"UnpairedParenthesis", "[CreateGroup(A(B)]", {}, false},
        TParseCase{"NoBrackets", "CreateGroup(A)", {}, false},
        TParseCase{"NoName", "[(A)]", {}, false},
        TParseCase{"UnclosedQuote", "[CreateGroup(\"A)]", {}, false},
        TParseCase{"JunkAfterACommand", "[CreateGroup(A)] junk [CreateGroup(B)]", {{"CreateGroup", {"A"}}}, false}),
    [](const auto& info) { return std::string(info.param.what); });

// Each test gets a fresh temporary folder with the data and config folders below it, so nothing
// reaches the real menus of the user.
class MenuStoreTest : public testing::Test {
protected:
    TMenuStore Store() const {
        return TMenuStore({FDir.filePath(QStringLiteral("data")), FDir.filePath(QStringLiteral("config"))});
    }

    // Uses EXPECT because ASSERT needs a function that returns void. After a failure the caller
    // gets an empty map: [] then gives an empty string, while at() throws.
    static std::map<QString, QString> Entry(const QString& path) {
        const auto entry = ReadDesktopEntry(path);
        EXPECT_TRUE(entry.has_value()) << path.toStdString();
        return entry.value_or(std::map<QString, QString>{});
    }

    QTemporaryDir FDir;
};

TEST_F(MenuStoreTest, GroupAndItemsMakeValidMenuFiles) {
    const QString folder = FDir.filePath(QStringLiteral("bin"));
    ASSERT_TRUE(QDir().mkpath(folder));
    const QString program = folder + QStringLiteral("/Vantrel.exe");
    // Only the program is put on disk; the help file is never made. The Exec lines expected below
    // differ accordingly: the program is run directly and the help file goes through xdg-open.
    ASSERT_TRUE(WriteExecutable(program));
    const QString help = folder + QStringLiteral("/Vantrel.hlp");

    TMenuStore store = Store();
    ASSERT_TRUE(store.CreateGroup(QStringLiteral("Vantrel 1.1")));
    ASSERT_TRUE(store.AddItem(QStringLiteral("Vantrel 1.1"), {program, QStringLiteral("Vantrel 1.1"), program}));
    ASSERT_TRUE(store.AddItem(QStringLiteral("Vantrel 1.1"), {help, QStringLiteral("Vantrel Help"), help}));

    const QString directoryFile = store.DirectoryFile(QStringLiteral("Vantrel 1.1"));
    const QString programFile = store.ItemFile(QStringLiteral("Vantrel 1.1"), QStringLiteral("Vantrel 1.1"));
    const QString helpFile = store.ItemFile(QStringLiteral("Vantrel 1.1"), QStringLiteral("Vantrel Help"));
    for (const QString& file : {directoryFile, programFile, helpFile}) {
        EXPECT_TRUE(QFileInfo(file).fileName().startsWith(u"vantrel-")) << file.toStdString();
        // The report must be empty, so a mere warning fails the test as well.
        EXPECT_EQ(ValidationReport(file), QString()) << file.toStdString();
    }
    EXPECT_EQ(Entry(directoryFile)[QStringLiteral("Name")], QStringLiteral("Vantrel 1.1"));
    EXPECT_EQ(ExecArguments(Entry(programFile)[QStringLiteral("Exec")]), QStringList{program});
    // The extra parentheses keep the macro from splitting the braced list at its comma.
    EXPECT_EQ(ExecArguments(Entry(helpFile)[QStringLiteral("Exec")]), (QStringList{QStringLiteral("xdg-open"), help}));
    EXPECT_EQ(Entry(helpFile)[QStringLiteral("Path")], folder);

    QFile menu(store.MenuFile(QStringLiteral("Vantrel 1.1")));
    ASSERT_TRUE(menu.open(QIODevice::ReadOnly));
    QXmlStreamReader xml(&menu);
    QStringList included;
    // The loop ends at the end of the document or at the first error, so only hasError below tells
    // a whole menu file from a broken one. readElementText reads on to the closing tag.
    while (!xml.atEnd())
        if (xml.readNext() == QXmlStreamReader::StartElement && xml.name() == u"Filename")
            included << xml.readElementText();
    EXPECT_FALSE(xml.hasError()) << xml.errorString().toStdString();
    // Compares lists, not sets: the items must stand in the menu once each and in the order they
    // were added.
    EXPECT_EQ(included, (QStringList{QFileInfo(programFile).fileName(), QFileInfo(helpFile).fileName()}));
}

// The item is added under VANTREL 1.1 and must land in the group made as Vantrel 1.1. Creating
// vantrel 1.1 afterwards succeeds, but must neither rename the group nor drop its item from the
// menu.
TEST_F(MenuStoreTest, GroupNamesMatchInAnyLetterCaseAndKeepTheirFirstName) {
    TMenuStore store = Store();
    ASSERT_TRUE(store.CreateGroup(QStringLiteral("Vantrel 1.1")));
    ASSERT_TRUE(store.AddItem(QStringLiteral("VANTREL 1.1"), {kExe, QStringLiteral("V"), kExe}));
    ASSERT_TRUE(store.CreateGroup(QStringLiteral("vantrel 1.1")));
    EXPECT_EQ(store.DirectoryFile(QStringLiteral("vantrel 1.1")), store.DirectoryFile(QStringLiteral("Vantrel 1.1")));
    EXPECT_EQ(Entry(store.DirectoryFile(QStringLiteral("Vantrel 1.1")))[QStringLiteral("Name")],
              QStringLiteral("Vantrel 1.1"));
    QFile menu(store.MenuFile(QStringLiteral("Vantrel 1.1")));
    ASSERT_TRUE(menu.open(QIODevice::ReadOnly));
    EXPECT_TRUE(menu.readAll().contains(QFileInfo(store.ItemFile(QStringLiteral("Vantrel 1.1"), QStringLiteral("V")))
                                            .fileName()
                                            .toUtf8()));
}

TEST_F(MenuStoreTest, RefusesWhatNoMenuEntryCanHold) {
    TMenuStore store = Store();
    EXPECT_FALSE(store.CreateGroup(QString()));
    EXPECT_FALSE(store.CreateGroup(QStringLiteral("bell\a")));
    // With a valid group in place, the refusals below can only come from the items: a relative
    // path, a path with a drive letter and a path with a control character.
    ASSERT_TRUE(store.CreateGroup(QStringLiteral("G")));
    EXPECT_FALSE(store.AddItem(QStringLiteral("G"), {QStringLiteral("Vantrel.exe"), QStringLiteral("N"), {}}));
    EXPECT_FALSE(store.AddItem(QStringLiteral("G"), {QStringLiteral("C:\\BIN\\Vantrel.exe"), QStringLiteral("N"), {}}));
    EXPECT_FALSE(store.AddItem(QStringLiteral("G"), {QStringLiteral("/opt/x\x1b"), QStringLiteral("N"), {}}));
    // A refused item must leave no file behind.
    EXPECT_TRUE(QDir(FDir.filePath(QStringLiteral("data/applications"))).isEmpty());
}

// Hostile texts: each must come back whole as the name, and as the one file
// argument of Exec, with no key or argument added.
const QStringList kHostile = {
    QStringLiteral("Evil\"Name\" --quit"),
    QStringLiteral("100% %f %u %%U"),
    QStringLiteral("$(touch pwned) ${HOME}"),
    QStringLiteral("`id` ; rm -rf ~"),
    QStringLiteral("Line\nExec=evil\nTerminal=true"),
    QStringLiteral("a;b;c;"),
    QStringLiteral("back\\slash\\n \\s\\\\"),
    QStringLiteral(" leading and trailing "),
    QStringLiteral("tab\there\rreturn"),
    QStringLiteral("'single' <in >out |pipe &bg *?#~"),
    QStringLiteral("Grüße ✓"),
    QStringLiteral("../../../../etc/passwd"),
};

// Without a MIME database no type is known: the document's icon must still be
// an icon name (the type's name is empty then, which made "-x-generic").
TEST(DocumentIconTest, AnUnknownTypeGetsTheGenericDocumentIcon) {
    // A default-made QMimeType is invalid and has an empty name.
    EXPECT_EQ(progman::DocumentIconName(QMimeType()), QStringLiteral("text-x-generic"));
}

// MenuStoreTest is already a testing::Test, so the parameter comes in through WithParamInterface;
// TestWithParam would bring in a second testing::Test base.
class HostileTextTest : public MenuStoreTest, public testing::WithParamInterface<QString> {};

TEST_P(HostileTextTest, StaysOneNameAndOneArgument) {
    const QString text = GetParam();
    // The slashes are replaced so that the text makes a single folder name. The text with ../ in
    // it would otherwise lead out of the temporary folder.
    const QString folder = FDir.filePath(QStringLiteral("opt/") + QString(text).replace(u'/', u'_'));
    ASSERT_TRUE(QDir().mkpath(folder));
    // This file is never made, so its Exec line is expected to go through xdg-open. The blank in
    // its name must not split the argument.
    const QString document = folder + QStringLiteral("/read me.txt");
    const QString program = folder + u'/' + QString(text).replace(u'/', u'_');
    ASSERT_TRUE(WriteExecutable(program));

    TMenuStore store = Store();
    ASSERT_TRUE(store.CreateGroup(text));
    ASSERT_TRUE(store.AddItem(text, {document, text, text}));
    // The added 2 gives this item a name of its own, so that it does not collide with the
    // document's item.
    ASSERT_TRUE(store.AddItem(text, {program, text + u'2', program}));

    const QString directoryFile = store.DirectoryFile(text);
    // The file must lie directly in this folder, whatever the group is called: a name such as
    // ../../../../etc/passwd must not move it.
    EXPECT_EQ(QFileInfo(directoryFile).path(), FDir.filePath(QStringLiteral("data/desktop-directories")));
    // Comparing the whole map catches any added key. The text with line breaks would show up here
    // as Exec and Terminal if its breaks were written raw.
    EXPECT_EQ(Entry(directoryFile), (std::map<QString, QString>{{"Type", "Directory"}, {"Version", "1.4"}, {"Name", text}}));
    EXPECT_EQ(ValidationReport(directoryFile), QString());

    const QString documentFile = store.ItemFile(text, text);
    EXPECT_EQ(QFileInfo(documentFile).path(), FDir.filePath(QStringLiteral("data/applications")));
    const auto entry = Entry(documentFile);
    QStringList keys;
    for (const auto& [key, value] : entry) keys << key;
    // The map hands out its keys in sorted order, so this list is alphabetical and does not show
    // the order in the file.
    EXPECT_EQ(keys, (QStringList{"Exec", "Icon", "Name", "Path", "Terminal", "Type", "Version"}));
    EXPECT_EQ(entry.at(QStringLiteral("Name")), text);
    // The folder's name holds the text, so its quotes, dollar signs and percent signs all pass
    // through Exec. A % that was not doubled would make ExecArguments return nullopt.
    EXPECT_EQ(ExecArguments(entry.at(QStringLiteral("Exec"))), (QStringList{QStringLiteral("xdg-open"), document}));
    EXPECT_EQ(entry.at(QStringLiteral("Terminal")), QStringLiteral("false"));
    EXPECT_EQ(ValidationReport(documentFile), QString());

    const QString programFile = store.ItemFile(text, text + u'2');
    // Here the text is the file name of the program itself, so the first word of Exec needs the
    // quoting too.
    EXPECT_EQ(ExecArguments(Entry(programFile).at(QStringLiteral("Exec"))), QStringList{program});
    EXPECT_EQ(ValidationReport(programFile), QString());
}

// The cases are numbered because the texts hold characters that a test name cannot have.
INSTANTIATE_TEST_SUITE_P(Texts, HostileTextTest, testing::ValuesIn(kHostile),
                         [](const auto& info) { return "Text" + std::to_string(info.index); });

}  // namespace
}  // namespace progman_test
