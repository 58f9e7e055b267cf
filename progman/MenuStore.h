// SPDX-License-Identifier: MIT
// Program Manager groups and items as freedesktop menu entries of the user:
// a group is a menu folder (a ".directory" file and a menu file merged into
// the applications menu), an item a ".desktop" file included by that folder.
// Every file name carries the vendor prefix "vantrel-"; group and item names
// match without regard to ASCII letter case, as in Program Manager.
#pragma once

#include <QString>
#include <QStringList>

namespace progman {

// The folders the menu files go to, as the freedesktop XDG Base Directory
// standard names them.
struct TXdgFolders {
    QString dataHome;    // applications and desktop-directories go below it
    QString configHome;  // menus/applications-merged goes below it

    // The user's own: $XDG_DATA_HOME (else ~/.local/share) and
    // $XDG_CONFIG_HOME (else ~/.config).
    static TXdgFolders ForUser();
    // Every user's: the first folder of $XDG_DATA_DIRS (else /usr/local/share)
    // and of $XDG_CONFIG_DIRS (else /etc/xdg).
    static TXdgFolders SystemWide();
    // The system-wide folders for the superuser, whose entries are meant for
    // every user of the machine; the user's own for everyone else.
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
    // Removes the group's folder file, its menu file and its items' desktop
    // entries, and nothing else. False when the group has none of them or
    // one cannot be removed.
    bool DeleteGroup(const QString& group);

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
