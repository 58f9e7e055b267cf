// SPDX-License-Identifier: MIT
// The options dialog: the folder list for a table of PATH values, the
// language box, and how the dialog closes.
#include <QComboBox>
#include <QImage>
#include <QLabel>
#include <QKeyEvent>
#include <QListWidget>
#include <QPushButton>

#include <gtest/gtest.h>

#include <set>

#include "installer/Artwork.h"
#include "installer/uOpts.h"
#include "tests/installer/TestSupport.h"

namespace {

using installer::TfrmOptions;
using installer::testing::Later;
using installer::testing::ScopedEnv;

// Checks TfrmOptions through its public widgets: the folder list made from PATH, the picture, the
// language box and the results it closes with. Where the list matters, PATH is set through
// ScopedEnv before the dialog is constructed, and Entries() copies the list in display order, so
// one comparison covers content, order and duplicates. The closing test runs the dialog modally
// and works it from a callback queued with Later.
QStringList Entries(const TfrmOptions& frmOptions) {
    QStringList entries;
    for (int i = 0; i < frmOptions.lstPath->count(); ++i) entries << frmOptions.lstPath->item(i)->text();
    return entries;
}

struct PathCase {
    const char* name;
    // nullopt is the row for a missing PATH, kept apart from an empty one; both are expected to
    // give a single empty entry.
    std::optional<std::string> path;
    QStringList entries;  // in the list's order; the first is preselected
};

TEST(Options, FolderListFollowsPath) {
    // 5 + 600 = 605 characters, past the 500 that the last row is about.
    const std::string longFolder = "/opt/" + std::string(600, 'x');
    const std::vector<PathCase> cases = {
        {"case kept, sorted", "/usr/bin:/Tools/Bin", {"/Tools/Bin", "/usr/bin"}},
        {"empty element between", "/a::/b", {"", "/a", "/b"}},
        {"trailing separator", "/a:", {"", "/a"}},
        {"duplicates listed twice", "/dos:/dos", {"/dos", "/dos"}},
        {"missing", std::nullopt, {""}},
        {"empty", "", {""}},
        {"longer than 500 characters, read whole", longFolder + ":/b",
         {"/b", QString::fromStdString(longFolder)}},
    };
    for (const PathCase& c : cases) {
        ScopedEnv path("PATH", c.path);
        TfrmOptions frmOptions(nullptr);
        EXPECT_EQ(Entries(frmOptions), c.entries) << c.name;
        // Row 0 is the preselection, so an empty element, which sorts first, becomes the selected
        // folder: "/a:" gives "" and not "/a".
        EXPECT_EQ(frmOptions.SelectedFolder(), c.entries.first()) << c.name;
        EXPECT_EQ(frmOptions.lstPath->currentRow(), 0) << c.name;
    }
}

TEST(Options, PictureIs118By226In256Colours) {
    const QImage picture = installer::MakeOptionsPicture();
    EXPECT_EQ(picture.size(), QSize(118, 226));
    EXPECT_EQ(picture.format(), QImage::Format_Indexed8);
    EXPECT_EQ(picture.colorCount(), 256);
    // Collects the palette indexes that pixels really use; colorCount() above tells only the size
    // of the palette.
    std::set<int> used;
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x) used.insert(picture.pixelIndex(x, y));
    EXPECT_GT(used.size(), 64u) << "a picture, not a flat fill";
    TfrmOptions frmOptions(nullptr);
    EXPECT_EQ(frmOptions.Image1->geometry(), QRect(4, 4, 118, 226));
}

TEST(Options, LanguageBoxStartsAtEnglishAndAllowsNoTyping) {
    TfrmOptions frmOptions(nullptr);
    ASSERT_EQ(frmOptions.cbLanguage->count(), 3);
    // The order matters because the choice is read as an index: the sequence test picks index 2
    // and finds "200" stored.
    EXPECT_EQ(frmOptions.cbLanguage->itemText(0), "English");
    EXPECT_EQ(frmOptions.cbLanguage->itemText(1), "Spanish");
    EXPECT_EQ(frmOptions.cbLanguage->itemText(2), "Portuguese");
    EXPECT_EQ(frmOptions.cbLanguage->currentIndex(), 0);
    EXPECT_FALSE(frmOptions.cbLanguage->isEditable());
}

TEST(Options, SelectionCannotBeCleared) {
    ScopedEnv path("PATH", "/a:/b");
    TfrmOptions frmOptions(nullptr);
    // Row 1 and not the preselected row 0, so that a fall back to the first row would be noticed.
    frmOptions.lstPath->setCurrentRow(1);
    frmOptions.lstPath->clearSelection();
    EXPECT_EQ(frmOptions.lstPath->selectedItems().size(), 1);
    EXPECT_EQ(frmOptions.SelectedFolder(), "/b");
}

// Hands the key straight to the target with sendEvent, which returns once it is handled, so the
// test needs neither keyboard focus nor an active window.
void PressKey(QWidget* target, int key) {
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
    QApplication::sendEvent(target, &press);
}

TEST(Options, ClosesWithResultOfInstallCancelEnterEscapeAndCloseBox) {
    struct CloseCase {
        const char* name;
        std::function<void(TfrmOptions&)> act;
        int result;
    };
    const std::vector<CloseCase> cases = {
        {"Install", [](TfrmOptions& f) { f.btnInstall->click(); }, 1},
        {"Cancel", [](TfrmOptions& f) { f.btnCancel->click(); }, 2},
        {"Enter", [](TfrmOptions& f) { PressKey(f.lstPath, Qt::Key_Return); }, 1},
        {"Escape", [](TfrmOptions& f) { PressKey(f.lstPath, Qt::Key_Escape); }, 2},
        {"close box", [](TfrmOptions& f) { f.close(); }, 2},
    };
    for (const CloseCase& c : cases) {
        ScopedEnv path("PATH", "/usr/bin:/opt/demo");
        TfrmOptions frmOptions(nullptr);
        Later([&] {
            // The list is sorted, so row 1 is /usr/bin although PATH names it first; /opt/demo is
            // row 0.
            frmOptions.lstPath->setCurrentRow(1);
            frmOptions.cbLanguage->setCurrentIndex(2);
            c.act(frmOptions);
        });
        EXPECT_EQ(frmOptions.ShowModal(), c.result) << c.name;
        EXPECT_FALSE(frmOptions.isVisible()) << c.name;
        // Closing hides the dialog but keeps its choices, after a cancel too, so they can be read
        // once ShowModal has returned.
        EXPECT_EQ(frmOptions.SelectedFolder(), "/usr/bin") << c.name;
        EXPECT_EQ(frmOptions.cbLanguage->currentIndex(), 2) << c.name;
    }
}

}  // namespace
