// SPDX-License-Identifier: MIT
// Writing the menu folder, merged menu file and desktop entries of Program
// Manager groups and items.
#include "progman/MenuStore.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMimeDatabase>
#include <QSaveFile>
#include <QXmlStreamWriter>

#include "platform/Identity.h"
#include "progman/DesktopEntry.h"

namespace progman {
namespace {

// Keeps groups and their items as files: a directory entry and a merged menu file for a group, and
// a desktop entry for an item. Display names are turned into ids by FileId, and the file names are
// built from these ids, so the same name leads back to the same files. No list of items is held in
// memory; the applications folder is the record. CreateGroup and AddItem therefore write their
// entry first and then call WriteMenu, which rebuilds the whole menu file from what the folder
// holds.
constexpr char kVendorPrefix[] = "vantrel-";
constexpr char kDirectorySuffix[] = ".directory";
constexpr char kMenuSuffix[] = ".menu";
constexpr char kDesktopSuffix[] = ".desktop";
constexpr char kDesktopEntryVersion[] = "1.4";
// The menu that the user's applications-merged folder merges into.
constexpr char kRootMenuName[] = "Applications";
constexpr char kMenuDoctype[] =
    "<!DOCTYPE Menu PUBLIC \"-//freedesktop//DTD Menu 1.0//EN\"\n"
    " \"http://www.freedesktop.org/standards/menu-spec/1.0/menu.dtd\">";
// Opens a file that is not a program with the user's preferred application.
constexpr char kOpener[] = "xdg-open";
constexpr char kProgramIcon[] = "application-x-executable";
// File name parts stay well below the 255 bytes of a file name.
constexpr qsizetype kMaxIdLength = 96;
constexpr qsizetype kHashLength = 16;

// An unset variable reads as empty, which is not absolute either, so it takes the fallback too.
// The fallback is appended to the home folder and must start with a slash.
QString XdgFolder(const char* variable, const QString& fallback) {
    const QString value = QString::fromLocal8Bit(qgetenv(variable));
    // Relative values are invalid and ignored, as the XDG Base Directory standard says.
    return QDir::isAbsolutePath(value) ? value : QDir::homePath() + fallback;
}

// The first absolute folder of a list variable such as $XDG_DATA_DIRS.
QString FirstXdgFolder(const char* variable, const QString& fallback) {
    // Empty and relative elements are passed over: "share:/opt/share:/usr/share" gives
    // "/opt/share".
    for (const QString& folder : QString::fromLocal8Bit(qgetenv(variable)).split(u':', Qt::SkipEmptyParts))
        if (QDir::isAbsolutePath(folder)) return folder;
    return fallback;
}

// QSaveFile writes to a temporary file and puts it in place only on commit, so after a failed or
// short write an existing file keeps its old contents.
bool WriteFile(const QString& path, const QByteArray& contents) {
    if (!QDir().mkpath(QFileInfo(path).path())) return false;
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) return false;
    return file.write(contents) == contents.size() && file.commit();
}

bool IsUsableName(const QString& name) { return !name.isEmpty() && !HasUnwritableCharacters(name); }

// "My Tools" gives "vantrel-my_20tools".
QString GroupId(const QString& group) { return QLatin1String(kVendorPrefix) + FileId(group); }

// Folders usually carry the execute permission as well, so that test alone would take them for
// programs.
bool IsProgram(const QFileInfo& file) { return file.isFile() && file.isExecutable(); }

// The command line is quoted as one single argument, so it is a path and cannot carry arguments of
// its own: a document "/opt/a b.txt" becomes xdg-open "/opt/a b.txt". The escapes of the desktop
// entry value are added later, by DesktopEntryText.
QString ExecValue(const QString& commandLine, bool program) {
    const QString argument = QuoteExecArgument(commandLine);
    return program ? argument : QLatin1String(kOpener) + u' ' + argument;
}

QString IconValue(const QString& iconFile, const QString& commandLine, bool program) {
    QMimeDatabase mimeTypes;
    const QFileInfo icon(iconFile);
    // The given icon file is used only when it exists and is recognised as an image; otherwise the
    // icon follows from the command.
    if (icon.isAbsolute() && icon.isFile() && mimeTypes.mimeTypeForFile(icon).name().startsWith(u"image/"))
        return icon.absoluteFilePath();
    if (program) return QLatin1String(kProgramIcon);
    // Matching by extension alone does not read the document, so it need not exist.
    return DocumentIconName(mimeTypes.mimeTypeForFile(commandLine, QMimeDatabase::MatchExtension));
}

// The outer menu bears the name of the root menu so that merging joins the two; the inner one is
// the group's own submenu. Items are included by file name, and a group without items gets an
// empty Include.
QString MenuText(const QString& groupId, const QStringList& itemFileNames) {
    QString text;
    QXmlStreamWriter xml(&text);
    xml.setAutoFormatting(true);
    xml.writeDTD(QLatin1String(kMenuDoctype));
    xml.writeStartElement(QStringLiteral("Menu"));
    xml.writeTextElement(QStringLiteral("Name"), QLatin1String(kRootMenuName));
    xml.writeStartElement(QStringLiteral("Menu"));
    xml.writeTextElement(QStringLiteral("Name"), groupId);
    xml.writeTextElement(QStringLiteral("Directory"), groupId + QLatin1String(kDirectorySuffix));
    xml.writeStartElement(QStringLiteral("Include"));
    for (const QString& fileName : itemFileNames) xml.writeTextElement(QStringLiteral("Filename"), fileName);
    xml.writeEndElement();
    xml.writeEndElement();
    xml.writeEndElement();
    xml.writeEndDocument();
    return text;
}

}  // namespace

TXdgFolders TXdgFolders::ForUser() {
    return {XdgFolder("XDG_DATA_HOME", QStringLiteral("/.local/share")),
            XdgFolder("XDG_CONFIG_HOME", QStringLiteral("/.config"))};
}

TXdgFolders TXdgFolders::SystemWide() {
    return {FirstXdgFolder("XDG_DATA_DIRS", QStringLiteral("/usr/local/share")),
            FirstXdgFolder("XDG_CONFIG_DIRS", QStringLiteral("/etc/xdg"))};
}

// User 0 is root, whose groups go to the folders shared by all users.
TXdgFolders TXdgFolders::FromEnvironment() { return platform::EffectiveUser() == 0 ? SystemWide() : ForUser(); }

QString FileId(const QString& name) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    QString id;
    for (const char byte : name.toUtf8()) {
        // A plain char may be negative, and the shift below must give a table index from 0 to 15.
        const auto c = static_cast<unsigned char>(byte);
        if (c >= 'A' && c <= 'Z') id += QChar(c - 'A' + 'a');
        else if ((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) id += QChar(c);
        else {
            id += QChar('_');
            id += QChar(kHex[c >> 4]);
            id += QChar(kHex[c & 0x0F]);
        }
    }
    if (id.size() <= kMaxIdLength) return id;
    const QByteArray hash = QCryptographicHash::hash(id.toLatin1(), QCryptographicHash::Sha256).toHex();
    // 96 - 16 - 1 leaves 79 characters of the id, then "_" and 16 hash digits, 96 in all. The hash
    // covers the whole id, so long names that differ only after the cut still get different files.
    // The cut may split an escape, which does no harm here as ids are not decoded.
    return id.left(kMaxIdLength - kHashLength - 1) + u'_' + QString::fromLatin1(hash.left(kHashLength));
}

TMenuStore::TMenuStore(TXdgFolders folders) : FFolders(std::move(folders)) {}

QString TMenuStore::DirectoryFolder() const { return FFolders.dataHome + QStringLiteral("/desktop-directories"); }
QString TMenuStore::MenuFolder() const { return FFolders.configHome + QStringLiteral("/menus/applications-merged"); }
QString TMenuStore::ApplicationsFolder() const { return FFolders.dataHome + QStringLiteral("/applications"); }

QString TMenuStore::DirectoryFile(const QString& group) const {
    return DirectoryFolder() + u'/' + GroupId(group) + QLatin1String(kDirectorySuffix);
}

QString TMenuStore::MenuFile(const QString& group) const {
    return MenuFolder() + u'/' + GroupId(group) + QLatin1String(kMenuSuffix);
}

// Two ids of at most 96 characters, the prefix, the dash and the suffix make 8 + 96 + 1 + 96 + 8 =
// 209 bytes at most.
QString TMenuStore::ItemFile(const QString& group, const QString& itemName) const {
    return ApplicationsFolder() + u'/' + GroupId(group) + u'-' + FileId(itemName) +
           QLatin1String(kDesktopSuffix);
}

bool TMenuStore::CreateGroup(const QString& group) {
    if (!IsUsableName(group)) return false;
    const QString directoryFile = DirectoryFile(group);
    // Ids ignore the case of ASCII letters, so creating "TOOLS" after "Tools" finds this file and
    // keeps the first spelling; the menu is rewritten either way.
    if (!QFileInfo::exists(directoryFile)) {
        const TDesktopKeys keys = {{QStringLiteral("Type"), QStringLiteral("Directory")},
                                   {QStringLiteral("Version"), QLatin1String(kDesktopEntryVersion)},
                                   {QStringLiteral("Name"), group}};
        if (!WriteFile(directoryFile, DesktopEntryText(keys).toUtf8())) return false;
    }
    return WriteMenu(group);
}

bool TMenuStore::AddItem(const QString& group, const TMenuItem& item) {
    if (!IsUsableName(group) || !QDir::isAbsolutePath(item.commandLine) ||
        HasUnwritableCharacters(item.commandLine) || HasUnwritableCharacters(item.name))
        return false;
    // The cleaned path serves the program test, the default name and the Path key, while Exec
    // keeps the command line as given.
    const QFileInfo file(QDir::cleanPath(item.commandLine));
    const bool program = IsProgram(file);
    // Only the last extension is dropped: "/opt/setup.en.txt" is named "setup.en".
    const QString name = item.name.isEmpty() ? file.completeBaseName() : item.name;
    // Checked again because the derived name can be empty, as for "/opt/.conf".
    if (!IsUsableName(name)) return false;
    const TDesktopKeys keys = {{QStringLiteral("Type"), QStringLiteral("Application")},
                               {QStringLiteral("Version"), QLatin1String(kDesktopEntryVersion)},
                               {QStringLiteral("Name"), name},
                               {QStringLiteral("Exec"), ExecValue(item.commandLine, program)},
                               {QStringLiteral("Path"), file.path()},
                               {QStringLiteral("Icon"), IconValue(item.iconFile, item.commandLine, program)},
                               {QStringLiteral("Terminal"), QStringLiteral("false")}};
    // An item whose name gives the same id is replaced. The entry must be on disk before WriteMenu
    // lists the folder, or the menu would lack it.
    if (!WriteFile(ItemFile(group, name), DesktopEntryText(keys).toUtf8())) return false;
    return WriteMenu(group);
}

bool TMenuStore::DeleteGroup(const QString& group) {
    if (!IsUsableName(group)) return false;
    QStringList files{DirectoryFile(group), MenuFile(group)};
    for (const QString& item : GroupItemFileNames(group)) files << ApplicationsFolder() + u'/' + item;
    bool found = false;
    bool removed = true;
    for (const QString& file : files) {
        // Files that are not there are no failure, so a partly written group can be deleted; only
        // when none is found is the result false.
        if (!QFileInfo(file).isFile()) continue;
        found = true;
        // The removal stands before "&&" so that one failure does not keep the remaining files
        // from being tried.
        removed = QFile::remove(file) && removed;
    }
    return found && removed;
}

QStringList TMenuStore::GroupItemFileNames(const QString& group) const {
    // Ids hold no '-', so this prefix names exactly this group's items.
    const QString pattern = GroupId(group) + QStringLiteral("-*") + QLatin1String(kDesktopSuffix);
    // Sorting by name gives the same menu text for the same set of files. A missing folder gives
    // an empty list.
    return QDir(ApplicationsFolder()).entryList({pattern}, QDir::Files, QDir::Name);
}

bool TMenuStore::WriteMenu(const QString& group) const {
    return WriteFile(MenuFile(group), MenuText(GroupId(group), GroupItemFileNames(group)).toUtf8());
}

}  // namespace progman
