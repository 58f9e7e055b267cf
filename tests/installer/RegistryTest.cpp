// SPDX-License-Identifier: MIT
// The settings store: values land in the machine-wide INI file under the
// configuration folder, or in the user's when the machine's cannot be
// written; reading prefers the user's; a store that cannot be written at all
// raises the documented message.
#include <QDir>
#include <QFile>
#include <QSettings>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "platform/registry/Registry.h"
#include "tests/installer/TestSupport.h"

namespace {

using installer::testing::ScopedEnv;
using platform::RegistryRoot;
using platform::TRegistry;

// Exercises TRegistry on real INI files in temporary folders. Every test sets both XDG_CONFIG_DIRS
// and XDG_CONFIG_HOME before using the store, which keeps it off the user's own settings. The
// calls follow one order: SetRootKey, OpenKey, then reading, writing or deleting values. QSettings
// serves as a second reader; it sees the key below with its value LANG as
// SOFTWARE/KELTOR/VANTREL/LANG/LANG.
constexpr char kKey[] = "\\SOFTWARE\\KELTOR\\VANTREL\\LANG";

// A plain file where a configuration folder should be: nothing can be
// created below it, whoever runs the test.
std::string Blocker(const QTemporaryDir& dir) {
    const QString blocker = dir.path() + "/not-a-folder";
    // The temporary QFile closes at the end of the statement and leaves an empty file. A second
    // call for the same folder opens the same path again, so two variables can share one blocker.
    QFile(blocker).open(QIODevice::WriteOnly);
    return blocker.toStdString();
}

// A missing file or value gives an empty string, so it cannot pass for a stored number.
QString LangIn(const std::string& file) {
    return QSettings(QString::fromStdString(file), QSettings::IniFormat).value("SOFTWARE/KELTOR/VANTREL/LANG/LANG").toString();
}

TEST(Registry, WritesIntoTheFirstMachineConfigFolder) {
    QTemporaryDir first, second, user;
    ScopedEnv dirs("XDG_CONFIG_DIRS", first.path().toStdString() + ":" + second.path().toStdString());
    ScopedEnv home("XDG_CONFIG_HOME", user.path().toStdString());
    {
        // The block ends the registry object's life before the file is examined.
        TRegistry registry;
        registry.SetRootKey(RegistryRoot::HKEY_LOCAL_MACHINE);
        EXPECT_TRUE(registry.OpenKey(kKey, true));
        registry.WriteString("LANG", "100");
        registry.CloseKey();
    }
    const QString file = first.path() + "/registry/HKEY_LOCAL_MACHINE.ini";
    EXPECT_EQ(TRegistry::StoreFile(RegistryRoot::HKEY_LOCAL_MACHINE), file.toStdString());
    ASSERT_TRUE(QFile::exists(file));
    // The second folder in the list must stay untouched while the first can be written.
    EXPECT_FALSE(QDir(second.path() + "/registry").exists());
    // How the installed product reads it.
    QSettings store(file, QSettings::IniFormat);
    EXPECT_EQ(store.value("SOFTWARE/KELTOR/VANTREL/LANG/LANG").toString(), "100");

    TRegistry again;
    again.SetRootKey(RegistryRoot::HKEY_LOCAL_MACHINE);
    EXPECT_TRUE(again.OpenKey(kKey, false));
    EXPECT_EQ(again.ReadString("LANG"), "100");
    // With false OpenKey only opens what exists, so an unknown key is reported by the return value
    // and not created.
    EXPECT_FALSE(again.OpenKey("\\SOFTWARE\\ELSEWHERE", false));
}

TEST(Registry, UnwritableMachineStoreFallsBackToTheUsersFileWhichIsReadFirst) {
    QTemporaryDir dir, user;
    ScopedEnv dirs("XDG_CONFIG_DIRS", Blocker(dir));
    ScopedEnv home("XDG_CONFIG_HOME", user.path().toStdString());
    const std::string userFile = user.path().toStdString() + "/registry/HKEY_LOCAL_MACHINE.ini";
    // Asked before anything is written: the choice of the user's file does not depend on an
    // earlier failed write.
    EXPECT_EQ(TRegistry::WritableStoreFile(RegistryRoot::HKEY_LOCAL_MACHINE), userFile);
    {
        TRegistry registry;
        registry.SetRootKey(RegistryRoot::HKEY_LOCAL_MACHINE);
        ASSERT_TRUE(registry.OpenKey(kKey, true));
        // No CloseKey here; the value must be in the file once the registry object is gone.
        registry.WriteString("LANG", "200");
    }
    EXPECT_EQ(LangIn(userFile), "200");

    // With a machine-wide value too, the user's wins.
    QTemporaryDir machine;
    // Replaces the blocked folder with a writable one while XDG_CONFIG_HOME still leads to the
    // file holding 200.
    ScopedEnv machineDirs("XDG_CONFIG_DIRS", machine.path().toStdString());
    // The temporary QSettings writes its value out when it is destroyed at the end of the
    // statement, before the reader opens the key.
    QSettings(machine.path() + "/registry/HKEY_LOCAL_MACHINE.ini", QSettings::IniFormat)
        .setValue("SOFTWARE/KELTOR/VANTREL/LANG/LANG", "100");
    TRegistry reader;
    reader.SetRootKey(RegistryRoot::HKEY_LOCAL_MACHINE);
    ASSERT_TRUE(reader.OpenKey(kKey, false));
    EXPECT_EQ(reader.ReadString("LANG"), "200");
}

TEST(Registry, DeletingTheLastValueRemovesTheFile) {
    QTemporaryDir dir, user;
    ScopedEnv dirs("XDG_CONFIG_DIRS", dir.path().toStdString());
    ScopedEnv home("XDG_CONFIG_HOME", user.path().toStdString());
    const QString file = dir.path() + "/registry/HKEY_LOCAL_MACHINE.ini";
    TRegistry registry;
    registry.SetRootKey(RegistryRoot::HKEY_LOCAL_MACHINE);
    ASSERT_TRUE(registry.OpenKey("\\SOFTWARE\\OTHER", true));
    // This second value keeps the file alive when LANG goes, so that removing a key and removing
    // the file can be told apart.
    registry.WriteString("KEEP", "1");
    ASSERT_TRUE(registry.OpenKey(kKey, true));
    registry.WriteString("LANG", "0");
    EXPECT_TRUE(registry.DeleteValue("LANG"));
    // The value is already gone, so a second delete returns false and raises nothing.
    EXPECT_FALSE(registry.DeleteValue("LANG"));
    EXPECT_FALSE(registry.OpenKey(kKey, false)) << "the key left empty is gone";
    EXPECT_TRUE(QFile::exists(file));
    ASSERT_TRUE(registry.OpenKey("\\SOFTWARE\\OTHER", false));
    EXPECT_TRUE(registry.DeleteValue("KEEP"));
    // KEEP was the last value in the store, so the file goes with it.
    EXPECT_FALSE(QFile::exists(file));
}

TEST(Registry, RelativeKeysOpenBelowTheOpenKey) {
    QTemporaryDir dir, user;
    ScopedEnv dirs("XDG_CONFIG_DIRS", dir.path().toStdString());
    ScopedEnv home("XDG_CONFIG_HOME", user.path().toStdString());
    TRegistry registry;
    registry.SetRootKey(RegistryRoot::HKEY_LOCAL_MACHINE);
    ASSERT_TRUE(registry.OpenKey("\\SOFTWARE", true));
    // Without a leading backslash the name is taken below the open key, which gives
    // \SOFTWARE\KELTOR\VANTREL.
    ASSERT_TRUE(registry.OpenKey("KELTOR\\VANTREL", true));
    registry.WriteString("NAME", "x");
    // Opened by its full path and without creating, so this succeeds only if the relative open led
    // to that key.
    ASSERT_TRUE(registry.OpenKey("\\SOFTWARE\\KELTOR\\VANTREL", false));
    EXPECT_EQ(registry.ReadString("NAME"), "x");
}

TEST(Registry, StoreWritableNowhereRaisesFailedToSetData) {
    QTemporaryDir dir;
    ScopedEnv dirs("XDG_CONFIG_DIRS", Blocker(dir));
    ScopedEnv home("XDG_CONFIG_HOME", Blocker(dir));
    TRegistry registry;
    registry.SetRootKey(RegistryRoot::HKEY_LOCAL_MACHINE);
    // The two calls fail differently: OpenKey returns false, WriteString throws.
    EXPECT_FALSE(registry.OpenKey(kKey, true));
    try {
        registry.WriteString("LANG", "0");
        FAIL() << "no error raised";
    } catch (const platform::ERegistryException& error) {
        EXPECT_STREQ(error.what(), "Failed to set data for 'LANG'");
    }
}

}  // namespace
