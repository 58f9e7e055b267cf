// The settings store: values land in the machine-wide INI file under the
// configuration folder, and a store that cannot be written raises the
// documented message.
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

constexpr char kKey[] = "\\SOFTWARE\\KELTOR\\VANTREL\\LANG";

TEST(Registry, WritesIntoTheFirstMachineConfigFolder) {
    QTemporaryDir first, second;
    ScopedEnv dirs("XDG_CONFIG_DIRS", first.path().toStdString() + ":" + second.path().toStdString());
    {
        TRegistry registry;
        registry.SetRootKey(RegistryRoot::HKEY_LOCAL_MACHINE);
        EXPECT_TRUE(registry.OpenKey(kKey, true));
        registry.WriteString("LANG", "100");
        registry.CloseKey();
    }
    const QString file = first.path() + "/registry/HKEY_LOCAL_MACHINE.ini";
    EXPECT_EQ(TRegistry::StoreFile(RegistryRoot::HKEY_LOCAL_MACHINE), file.toStdString());
    ASSERT_TRUE(QFile::exists(file));
    EXPECT_FALSE(QDir(second.path() + "/registry").exists());
    // How the installed product reads it.
    QSettings store(file, QSettings::IniFormat);
    EXPECT_EQ(store.value("SOFTWARE/KELTOR/VANTREL/LANG/LANG").toString(), "100");

    TRegistry again;
    again.SetRootKey(RegistryRoot::HKEY_LOCAL_MACHINE);
    EXPECT_TRUE(again.OpenKey(kKey, false));
    EXPECT_EQ(again.ReadString("LANG"), "100");
    EXPECT_FALSE(again.OpenKey("\\SOFTWARE\\ELSEWHERE", false));
}

TEST(Registry, RelativeKeysOpenBelowTheOpenKey) {
    QTemporaryDir dir;
    ScopedEnv dirs("XDG_CONFIG_DIRS", dir.path().toStdString());
    TRegistry registry;
    registry.SetRootKey(RegistryRoot::HKEY_LOCAL_MACHINE);
    ASSERT_TRUE(registry.OpenKey("\\SOFTWARE", true));
    ASSERT_TRUE(registry.OpenKey("KELTOR\\VANTREL", true));
    registry.WriteString("NAME", "x");
    ASSERT_TRUE(registry.OpenKey("\\SOFTWARE\\KELTOR\\VANTREL", false));
    EXPECT_EQ(registry.ReadString("NAME"), "x");
}

TEST(Registry, UnwritableStoreRaisesFailedToSetData) {
    QTemporaryDir dir;
    // A plain file where the configuration folder should be: nothing can be
    // created below it, whoever runs the test.
    const QString blocker = dir.path() + "/not-a-folder";
    QFile(blocker).open(QIODevice::WriteOnly);
    ScopedEnv dirs("XDG_CONFIG_DIRS", blocker.toStdString());
    TRegistry registry;
    registry.SetRootKey(RegistryRoot::HKEY_LOCAL_MACHINE);
    EXPECT_FALSE(registry.OpenKey(kKey, true));
    try {
        registry.WriteString("LANG", "0");
        FAIL() << "no error raised";
    } catch (const platform::ERegistryException& error) {
        EXPECT_STREQ(error.what(), "Failed to set data for 'LANG'");
    }
}

}  // namespace
