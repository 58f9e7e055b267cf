// SPDX-License-Identifier: MIT
// The installation's unpack step without a window, where an error is raised
// inside the unpack (by a handler, as by a file error the pack does not
// catch): the caller is told of the error once, gets it back to report or
// raise again, and learns whether a file was written; the files written
// before the error are in the installation record, and a run that wrote none
// leaves no record.
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <fstream>
#include <optional>
#include <stdexcept>

#include "installer/InstallRecord.h"
#include "installer/Installation.h"
#include "pack/cPackLz.h"
#include "tests/installer/PackWriter.h"
#include "tests/installer/TestSupport.h"

namespace {

using installer::TInstallation;
using installer::testing::ScopedEnv;

class InstallationUnpack : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(work_.isValid());
        for (const char* dir : {"product", "target", "config", "user-config", "tmp"}) QDir(work_.path()).mkpath(dir);
        config_.emplace("XDG_CONFIG_DIRS", Path("config"));
        userConfig_.emplace("XDG_CONFIG_HOME", Path("user-config"));
        tmp_.emplace("TMPDIR", Path("tmp"));
        std::vector<std::string> files;
        for (const char* name : {"Vantrel.exe", "Vantrel.hlp"}) {
            files.push_back(Path("product/") + name);
            std::ofstream(files.back(), std::ios::binary) << std::string(5000, name[8]);
        }
        installer::testing::WritePack(Path("Vantrel.pck"), files, compression::TCompressMode::Good);
    }

    std::string Path(const std::string& name) const { return work_.path().toStdString() + "/" + name; }

    QTemporaryDir work_;
    std::optional<ScopedEnv> config_, userConfig_, tmp_;
};

TEST_F(InstallationUnpack, RaisedErrorComesBackAfterTheRecordIsSettled) {
    struct Case {
        const char* raisedAt;  // the name of the progress event that raises; "" the final one
        std::size_t filesRecorded;  // 0: no record
    };
    for (const Case c : {Case{"Vantrel.exe", 0}, Case{"Vantrel.hlp", 1}, Case{"", 2}}) {
        SCOPED_TRACE(std::string("raised at '") + c.raisedAt + "'");
        QDir(QString::fromStdString(Path("target"))).removeRecursively();
        QDir().mkpath(QString::fromStdString(Path("target")));
        QFile::remove(QString::fromStdString(installer::WritableRecordFile()));

        pack::TPackLz pack(nullptr);
        installer::SetUpInstallPack(pack);
        pack.PackFileName = Path("Vantrel.pck");
        pack.Directory = Path("target");
        bool raised = false;
        pack.OnProgress = [&](pack::TCustomPack&, const pack::ShortString& name, std::int32_t, bool&) {
            if (raised || name.str() != c.raisedAt) return;
            raised = true;
            throw std::runtime_error("disk on fire");
        };
        std::vector<std::string> reported;
        TInstallation installation(nullptr, [&](const std::string& line) { reported.push_back(line); });
        int told = 0;
        const TInstallation::TUnpackResult result = installation.Unpack(pack, [&](const TInstallation::TUnpackEnd& end) {
            ++told;
            EXPECT_FALSE(end.unpacked);
            EXPECT_TRUE(end.error && std::string(end.error->what()) == "disk on fire");
            return true;
        });

        EXPECT_EQ(told, 1);
        EXPECT_FALSE(result.unpacked);
        ASSERT_TRUE(result.error);
        EXPECT_THROW(std::rethrow_exception(result.error), std::runtime_error);
        EXPECT_EQ(result.wroteFiles, c.filesRecorded > 0);
        EXPECT_TRUE(reported.empty()) << reported.front();
        std::string refusal;
        const auto record = installer::TInstallRecord::Load(installer::WritableRecordFile(), refusal);
        EXPECT_EQ(record.has_value(), c.filesRecorded > 0) << refusal;
        if (record) {
            EXPECT_EQ(record->files.size(), c.filesRecorded);
        }
    }
}

}  // namespace
