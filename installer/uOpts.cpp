// SPDX-License-Identifier: MIT
// The options dialog: layout, the folder list filled from PATH, the language box.
#include "installer/uOpts.h"

#include <QComboBox>
#include <QLabel>
#include <QListWidget>
#include <QPixmap>
#include <QPushButton>

#include <algorithm>
#include <cstdlib>

#include "installer/Artwork.h"
#include "installer/Controls.h"

namespace installer {
namespace {

// Lets the user pick an installation folder from PATH and a default language. The constructor
// creates all widgets before it fills them from the environment, because filling needs the list
// and the box. The list and PreselectedFolder split the PATH value the same way, so the
// preselected folder can be worked out without a dialog. A selection handler restores a cleared
// choice, and SelectedFolder then reads the current item.
constexpr char kPathVariable[] = "PATH";
constexpr char kPathSeparator = ':';
constexpr int kItemHeight = 13;

constexpr char kLabel1[] =
    "In order to install Vantrel correctly, you must put its two files (Vantrel.exe and "
    "Vantrel.hlp) in a folder that is in your PATH enviroment variable.";
constexpr char kLabel2[] = "These are the folders of your PATH. Please choose one:";
constexpr char kLabel3[] = "In wich language would you like to be the default language of Vantrel ?";
// Index order matters: the index times 100 is the language code stored.
const QStringList kLanguages = {QStringLiteral("English"), QStringLiteral("Spanish"),
                                QStringLiteral("Portuguese")};

}  // namespace

QStringList PathEntries(const QString& pathValue) {
    // Keeping empty parts means that even an empty value gives one entry, which PreselectedFolder
    // depends on. For example, "/usr/bin::/bin" gives three entries, the middle one empty.
    return pathValue.split(QLatin1Char(kPathSeparator), Qt::KeepEmptyParts);
}

QString PreselectedFolder(const QString& pathValue) {
    // The sorted list box orders its entries by QString's comparison.
    const QStringList entries = PathEntries(pathValue);
    // Dereferencing is valid because PathEntries returns at least one entry. "/usr/bin:/bin" gives
    // "/bin", but an empty entry would sort before both and win.
    return *std::min_element(entries.begin(), entries.end());
}

QString PathValue() {
    const char* value = std::getenv(kPathVariable);
    // getenv returns null for an unset variable, so a fallback text stands in and callers get a
    // string either way.
    return QString::fromLocal8Bit(value ? value : "");
}

const QStringList& LanguageNames() { return kLanguages; }

TfrmOptions::TfrmOptions(QWidget* owner) : TModalDialog(owner) {
    setObjectName(QStringLiteral("frmOptions"));
    setWindowTitle(QStringLiteral("Options"));
    setFont(DesignFont(11));
    SetClientSize(417, 269);
    move(107, 105);
    CreateControls();
    FormCreate();
}

void TfrmOptions::CreateControls() {
    Image1 = new QLabel(this);
    Image1->setObjectName(QStringLiteral("Image1"));
    Image1->setPixmap(QPixmap::fromImage(MakeOptionsPicture()));
    Image1->setGeometry(4, 4, kPictureWidth, kPictureHeight);

    Panel1 = new TBevelPanel(this, TBevelPanel::Bevel::Raised);
    Panel1->setObjectName(QStringLiteral("Panel1"));
    Panel1->setGeometry(128, 4, 285, 227);
    CreatePanelControls();

    btnInstall = new QPushButton(QStringLiteral("Install"), this);
    btnInstall->setObjectName(QStringLiteral("btnInstall"));
    btnInstall->setGeometry(252, 240, 75, 25);
    btnInstall->setDefault(true);
    CarryResult(btnInstall, mrOk);

    btnCancel = new QPushButton(QStringLiteral("Cancel"), this);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    btnCancel->setGeometry(336, 240, 75, 25);
    CarryResult(btnCancel, mrCancel);
    SetEscapeButton(btnCancel);

    // Each call places its second widget after its first, so the chain is built front to back. The
    // list and the box must already exist, so CreatePanelControls runs earlier.
    setTabOrder(lstPath, cbLanguage);
    setTabOrder(cbLanguage, btnInstall);
    setTabOrder(btnInstall, btnCancel);
    lstPath->setFocus();
}

void TfrmOptions::CreatePanelControls() {
    Label1 = MakeLabel(Panel1, QString::fromUtf8(kLabel1), QRect(8, 8, 270, 42));
    Label2 = MakeLabel(Panel1, QString::fromUtf8(kLabel2), QRect(8, 56, 270, 14));

    lstPath = new QListWidget(Panel1);
    lstPath->setObjectName(QStringLiteral("lstPath"));
    lstPath->setGeometry(8, 72, 267, 72);
    lstPath->setSelectionMode(QAbstractItemView::SingleSelection);
    lstPath->setUniformItemSizes(true);
    lstPath->setSortingEnabled(true);
    connect(lstPath, &QListWidget::itemSelectionChanged, this, &TfrmOptions::KeepOneFolderSelected);

    Label3 = MakeLabel(Panel1, QString::fromUtf8(kLabel3), QRect(12, 152, 245, 28));

    cbLanguage = new QComboBox(Panel1);
    cbLanguage->setObjectName(QStringLiteral("cbLanguage"));
    cbLanguage->setGeometry(8, 188, 146, 21);
    cbLanguage->setEditable(false);
    cbLanguage->addItems(kLanguages);
}

void TfrmOptions::FormCreate() {
    for (const QString& folder : PathEntries(PathValue())) {
        auto* item = new QListWidgetItem(folder);
        item->setSizeHint(QSize(0, kItemHeight));
        lstPath->addItem(item);
    }
    // With sorting on, each added item goes to its sorted place, so row 0 is sure to hold the
    // smallest entry only after the loop.
    lstPath->setCurrentRow(0);
    cbLanguage->setCurrentIndex(0);
}

// A single-selection list box never ends up with nothing selected.
void TfrmOptions::KeepOneFolderSelected() {
    // Ctrl+click can clear a single selection. Selecting the current item again re-enters this
    // handler through the signal, but the selection is then no longer empty and it stops there.
    if (lstPath->selectedItems().isEmpty() && lstPath->currentItem())
        lstPath->currentItem()->setSelected(true);
}

QString TfrmOptions::SelectedFolder() const {
    // An empty result means either no current item or a chosen empty PATH entry; callers cannot
    // tell the two apart.
    const QListWidgetItem* item = lstPath->currentItem();
    return item ? item->text() : QString();
}

}  // namespace installer
