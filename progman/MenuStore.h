// Program Manager groups and items as freedesktop menu entries of the user:
// a group is a menu folder (a ".directory" file and a menu file merged into
// the applications menu), an item a ".desktop" file included by that folder.
// Every file name carries the vendor prefix "vantrel-"; group and item names
// match without regard to ASCII letter case, as in Program Manager.
#pragma once

#include <QString>
#include <QStringList>

namespace progman {

// The user's folders as the freedesktop XDG Base Directory standard names them.
struct TXdgFolders {
    QString dataHome;    // $XDG_DATA_HOME, else ~/.local/share
    QString configHome;  // $XDG_CONFIG_HOME, else ~/.config

    static TXdgFolders FromEnvironment();
};

struct TMenuItem {
    QString commandLine;  // the absolute path of the file the item opens
    QString name;         // empty: the file's name without its extension
    QString iconFile;     // used as the icon when it is an image file
};

class TMenuStore {
public:
    explicit TMenuStore(TXdgFolders folders);

    // Makes the group's menu folder, or keeps the one there is. False when
    // the name is empty or unwritable, or a file cannot be written.
    bool CreateGroup(const QString& group);
    // Writes the item's desktop entry (replacing an item of the same name)
    // and adds it to the group's menu. False for a command line that is not
    // an absolute path, unwritable names, or a file that cannot be written.
    bool AddItem(const QString& group, const TMenuItem& item);

    QString DirectoryFile(const QString& group) const;
    QString MenuFile(const QString& group) const;
    QString ItemFile(const QString& group, const QString& itemName) const;

private:
    QString DirectoryFolder() const;
    QString MenuFolder() const;
    QString ApplicationsFolder() const;
    QStringList GroupItemFileNames(const QString& group) const;
    bool WriteMenu(const QString& group) const;

    TXdgFolders FFolders;
};

// The file name part for a group or item name: ASCII letters in lower case
// and digits as they stand, every other byte "_XX" (hex), so that no name
// can reach another folder or another group's files; long names are cut and
// end in a hash of the whole name.
QString FileId(const QString& name);

}  // namespace progman
