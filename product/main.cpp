// SPDX-License-Identifier: MIT
// Vantrel 1.1, the demo product: opens a window that greets the user in the
// language chosen at installation, read from the settings store the way the
// installed product reads it (HKEY_LOCAL_MACHINE\SOFTWARE\KELTOR\VANTREL\LANG,
// value "LANG": "0" English, "100" Spanish, "200" Portuguese).
#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>
#include <QWidget>

#include <string>

#include "platform/registry/Registry.h"

namespace {

// Shows one window with a greeting and a line telling which language setting was found.
// StoredLanguage fetches the code as text, Describe looks it up in the language table and yields
// both texts, and main lays them out above a button that closes the window. A missing or unknown
// code still gives a window, with the English greeting.
struct TLanguage {
    const char* code;
    const char* name;
    const char* greeting;
};

// The first row is also the fallback in Describe, so English must stay first.
constexpr TLanguage kLanguages[] = {
    {"0", "English", "Welcome to Vantrel!"},
    {"100", "Spanish", "\u00A1Bienvenido a Vantrel!"},
    {"200", "Portuguese", "Bem-vindo ao Vantrel!"},
};

std::string StoredLanguage() {
    platform::TRegistry registry;
    registry.SetRootKey(platform::RegistryRoot::HKEY_LOCAL_MACHINE);
    // Opened without creating, so a mere look leaves no key behind; a missing key gives the same
    // empty text as a missing value.
    if (!registry.OpenKey("\\SOFTWARE\\KELTOR\\VANTREL\\LANG", false)) return {};
    return registry.ReadString("LANG");
}

QString Describe(const std::string& code, QString& greeting) {
    for (const TLanguage& language : kLanguages) {
        // The whole text must match: "100" picks Spanish, while "0100" matches no row and ends in
        // the fallback.
        if (code == language.code) {
            greeting = QString::fromUtf8(language.greeting);
            return QStringLiteral("The settings store holds the language %1 (LANG = %2).")
                .arg(QLatin1String(language.name), QString::fromStdString(code));
        }
    }
    greeting = QString::fromUtf8(kLanguages[0].greeting);
    if (code.empty()) return QStringLiteral("The settings store holds no language; English is used.");
    return QStringLiteral("The settings store holds an unknown language (LANG = %1); English is used.")
        .arg(QString::fromStdString(code));
}

}  // namespace

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    QWidget window;
    window.setWindowTitle(QStringLiteral("Vantrel 1.1"));
    QString greeting;
    const QString description = Describe(StoredLanguage(), greeting);

    // The layout makes the window the parent of the widgets added to it, so the window deletes
    // them.
    auto* layout = new QVBoxLayout(&window);
    auto* title = new QLabel(greeting);
    QFont big = title->font();
    big.setPointSize(big.pointSize() * 2);
    big.setBold(true);
    title->setFont(big);
    layout->addWidget(title);
    layout->addWidget(new QLabel(description));
    auto* close = new QPushButton(QStringLiteral("Close"));
    QObject::connect(close, &QPushButton::clicked, &window, &QWidget::close);
    layout->addWidget(close, 0, Qt::AlignRight);
    window.show();
    return application.exec();
}
