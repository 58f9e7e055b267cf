// SPDX-License-Identifier: MIT
// The options dialog: the user picks the target folder among the folders of
// PATH and the product's default language.
#pragma once

#include <QString>
#include <QStringList>

#include "installer/ModalDialog.h"

class QComboBox;
class QLabel;
class QListWidget;
class QPushButton;

namespace installer {

class TBevelPanel;

// The entries the folder list shows for a PATH value: split at ':', every
// element kept as it stands, empty ones included, the whole value however long.
QStringList PathEntries(const QString& pathValue);
// The folder the dialog preselects: the first entry in the list's sorted order.
QString PreselectedFolder(const QString& pathValue);
// The folders of the PATH variable now.
QString PathValue();

// The language choices, in index order ("English", "Spanish", "Portuguese").
const QStringList& LanguageNames();

class TfrmOptions : public TModalDialog {
    Q_OBJECT
public:
    explicit TfrmOptions(QWidget* owner);

    // The text of the selected folder entry.
    QString SelectedFolder() const;

    QLabel* Image1 = nullptr;
    TBevelPanel* Panel1 = nullptr;
    QLabel* Label1 = nullptr;
    QLabel* Label2 = nullptr;
    QListWidget* lstPath = nullptr;
    QLabel* Label3 = nullptr;
    QComboBox* cbLanguage = nullptr;
    QPushButton* btnInstall = nullptr;
    QPushButton* btnCancel = nullptr;

private:
    void CreateControls();
    void CreatePanelControls();
    void FormCreate();
    void KeepOneFolderSelected();
};

}  // namespace installer
