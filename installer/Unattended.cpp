// SPDX-License-Identifier: MIT
// Unattended installation and uninstall.
#include "installer/Unattended.h"

#include <QDir>

#include <cstdio>
#include <exception>
#include <string>

#include <unistd.h>

#include "installer/InstallLog.h"
#include "installer/Installation.h"
#include "installer/Uninstall.h"
#include "installer/uOpts.h"
#include "pack/cPackLz.h"
#include "platform/FileSystem.h"
#include "platform/Interrupt.h"
#include "platform/registry/Registry.h"

namespace installer {
namespace {

void Say(const std::string& text) { std::fprintf(stderr, "setup: %s\n", text.c_str()); }

// The entry of PATH that names `folder` (also with another trailing "/").
std::optional<QString> PathFolder(const QString& pathValue, const QString& folder) {
    for (const QString& entry : PathEntries(pathValue))
        if (entry == folder || (!entry.isEmpty() && !folder.isEmpty() && QDir::cleanPath(entry) == QDir::cleanPath(folder)))
            return entry;
    return std::nullopt;
}

// "NN% name" on one terminal line, rewritten in place.
class TTerminalProgress {
public:
    TTerminalProgress() : shown_(::isatty(STDERR_FILENO) == 1) {}
    ~TTerminalProgress() { Done(); }

    void Show(const std::string& name, int percent) {
        if (!shown_) return;
        std::fprintf(stderr, "\r\033[K%3d%% %s", percent, name.c_str());
        std::fflush(stderr);
        drawn_ = true;
    }
    void Done() {
        if (drawn_) std::fputc('\n', stderr);
        drawn_ = false;
    }

private:
    bool shown_;
    bool drawn_ = false;
};

class TUnattendedInstall {
public:
    TUnattendedInstall(const TSetupOptions& options, TInstallLog& log)
        : options_(options), log_(log), installation_(&log) {}

    int Run() {
        const QString pathValue = PathValue();
        const QString wanted = options_.folder ? QString::fromStdString(*options_.folder) : PreselectedFolder(pathValue);
        const auto folder = PathFolder(pathValue, wanted);
        if (!folder) {
            Say("'" + wanted.toStdString() + "' is not one of the folders of PATH");
            return Outcome(esUsage, "usage error");
        }
        const std::string directory = folder->toStdString();
        log_.Line("installing into " + directory + ", language " +
                  LanguageNames()[options_.language].toStdString());
        const std::string packFile = PackFilePath();
        if (!platform::FileExists(packFile)) {
            Say(MissingPackMessage(packFile));
            return Outcome(esFailed, "aborted");
        }
        if (!Unpack(packFile, directory) || cancelled_)
            return Outcome(cancelled_ ? esDeclined : esFailed, cancelled_ ? "cancelled" : "aborted");
        try {
            installation_.StoreLanguage(options_.language * 100);
        } catch (const std::exception& error) {
            Say(error.what());
            return Outcome(esFailed, "aborted");
        }
        MakeMenuGroup(directory);
        if (!installation_.RecordError().empty())
            Say(installation_.RecordError() + "; the installation cannot be removed with --uninstall");
        return Outcome(esCompleted, "completed");
    }

private:
    bool Unpack(const std::string& packFile, const std::string& directory) {
        pack::TPackLz pack(nullptr);
        pack.CompressMode = compression::TCompressMode::Good;
        pack.PathOption = pack::TPathOption::poNone;
        pack.PackFileName = packFile;
        pack.Directory = directory;
        installation_.Watch(pack);
        const pack::TOnError noteFailure = pack.OnError;
        pack.OnError = [&](pack::TCustomPack& sender, const pack::ShortString& fileName) {
            progress_.Done();
            Say("cannot install " + fileName.str());
            noteFailure(sender, fileName);
        };
        pack.OnProgress = [&](pack::TCustomPack&, const pack::ShortString& fileName, std::int32_t percent, bool& cancel) {
            progress_.Show(fileName.str(), percent);
            if (CancelRequested()) cancel = true;
        };
        bool unpacked = false;
        try {
            unpacked = pack.Unpack();
        } catch (const std::exception& error) {
            progress_.Done();
            Say(error.what());
        }
        progress_.Done();
        installation_.FilesWritten(directory);
        cancelled_ = CancelRequested();
        if (cancelled_) Say("cancelled");
        if (!unpacked && !cancelled_) Say("the product could not be unpacked from " + packFile);
        return unpacked;
    }

    // The menu entries are not needed to run the product: a Program Manager
    // that is missing or refuses is reported and the installation completes.
    void MakeMenuGroup(const std::string& directory) {
        const TCommandObserver observer = [this](const std::string& command, TCommandAnswer answer) {
            installation_.CommandAnswered(command, answer);
            if (answer != TCommandAnswer::Done) Say("no menu entry: " + DescribeAnswer(command, answer));
        };
        CreateProgramGroup(kGroupName, observer);
        AddProgramItem(kProgramItemName, ItemCommandLine(directory, kProgramFile), observer);
        AddProgramItem(kHelpItemName, ItemCommandLine(directory, kHelpFile), observer);
        installation_.GroupMade(kGroupName);
    }

    // SIGINT, SIGTERM and SIGHUP cancel the installation (platform/Interrupt.h).
    static bool CancelRequested() { return platform::PendingInterrupt() != 0; }

    int Outcome(int status, const std::string& text) {
        log_.Line("outcome: " + text);
        return status;
    }

    const TSetupOptions& options_;
    TInstallLog& log_;
    TInstallation installation_;
    TTerminalProgress progress_;
    bool cancelled_ = false;
};

}  // namespace

int RunUnattendedInstall(const TSetupOptions& options, TInstallLog& log) {
    return TUnattendedInstall(options, log).Run();
}

int RunUnattendedUninstall(TInstallLog& log) {
    const TUninstallResult result = Uninstall(&log);
    if (!result.Completed()) Say(result.Report());
    else if (!result.kept.empty()) std::fprintf(stderr, "%s\n", result.Report().c_str());
    return result.Completed() ? esCompleted : esFailed;
}

}  // namespace installer
