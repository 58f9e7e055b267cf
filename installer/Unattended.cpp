// SPDX-License-Identifier: MIT
// Unattended installation and uninstall.
#include "installer/Unattended.h"

#include <QDir>

#include <cstdio>
#include <exception>
#include <string>
#include <vector>

#include "installer/InstallChecks.h"
#include "installer/InstallLog.h"
#include "installer/Installation.h"
#include "installer/Uninstall.h"
#include "installer/uOpts.h"
#include "pack/cPackLz.h"
#include "platform/FileSystem.h"
#include "platform/Interrupt.h"
#include "platform/Terminal.h"
#include "platform/Writable.h"

namespace installer {
namespace {

// The entry of PATH that names `folder` (also with another trailing "/").
std::optional<QString> PathFolder(const QString& pathValue, const QString& folder) {
    // The entry is returned as PATH spells it: with "/opt/bin/" in PATH, "/opt/bin" finds
    // "/opt/bin/". An empty folder matches an empty entry only.
    for (const QString& entry : PathEntries(pathValue))
        if (entry == folder || (!entry.isEmpty() && !folder.isEmpty() && QDir::cleanPath(entry) == QDir::cleanPath(folder)))
            return entry;
    return std::nullopt;
}

// "NN% name" on one terminal line, rewritten in place.
class TTerminalProgress {
public:
    // Decided once: when standard error is not a terminal, Show draws nothing, drawn_ stays false
    // and Done writes no stray line end.
    TTerminalProgress() : shown_(platform::IsTerminal(platform::StdStream::Error)) {}
    ~TTerminalProgress() { Done(); }

    void Show(const std::string& name, int percent) {
        if (!shown_) return;
        // "\r" goes back to the start of the line and "\033[K" clears it, so a short name leaves
        // no tail of a longer one. Without a line end the text has to be flushed to appear.
        std::fprintf(stderr, "\r\033[K%3d%% %s", percent, name.c_str());
        std::fflush(stderr);
        drawn_ = true;
    }
    // Ends the progress line so that the next message starts on a line of its own. A second call
    // writes nothing until Show has drawn again.
    void Done() {
        if (drawn_) std::fputc('\n', stderr);
        drawn_ = false;
    }

private:
    bool shown_;
    bool drawn_ = false;
};

// The folders that making `folder` made, deepest first, so that a run that
// wrote nothing into them takes them away again.
class TMadeFolders {
public:
    // Makes `folder` and the folders missing above it; false when it cannot.
    bool Make(const std::string& folder) {
        // Has to be asked before mkpath, after which the whole path exists. With "/opt" there and
        // "/opt/a/b" wanted, the loop notes "/opt/a/b" and then "/opt/a". The comparison of
        // lengths ends the loop even if the walk upwards does not meet `existing` exactly.
        const std::string existing = platform::NearestExisting(folder);
        for (std::string at = folder; at != existing && at.size() > existing.size(); at = platform::DirectoryOf(at))
            made_.push_back(at);
        if (QDir().mkpath(QString::fromStdString(folder))) return true;
        made_.clear();
        return false;
    }
    // Removes the folders made, while they are empty.
    void RemoveEmpty() {
        // A folder that cannot be removed still stands in its parent, so the parents after it in
        // the list could not go either.
        for (const std::string& folder : made_)
            if (!QDir().rmdir(QString::fromStdString(folder))) break;
        made_.clear();
    }
    bool Any() const { return !made_.empty(); }

private:
    std::vector<std::string> made_;
};

// One unattended run, from choosing the folder to the exit status. It keeps references to the
// options and the log, which must outlive it.
class TUnattendedInstall {
public:
    // The installation's messages come through this callback, which ends a drawn progress line
    // first. It uses progress_, which is declared before installation_ and so is built earlier and
    // destroyed later.
    TUnattendedInstall(const TSetupOptions& options, TInstallLog& log)
        : options_(options), log_(log), installation_(&log, [this](const std::string& line) {
              progress_.Done();
              SayOnStandardError(line);
          }) {}

    // The steps run from those that change nothing to those that do: the folder and the pack file
    // are checked before anything is made, and the language is stored only after a complete
    // unpacking. Each return goes through Outcome, so the log gets its closing line.
    int Run() {
        const QString pathValue = PathValue();
        const QString wanted = options_.folder ? QString::fromStdString(*options_.folder) : PreselectedFolder(pathValue);
        const auto folder = PathFolder(pathValue, wanted);
        if (!folder) {
            SayOnStandardError("'" + wanted.toStdString() + "' is not one of the folders of PATH");
            return Outcome(esUsage, "usage error");
        }
        const std::string directory = ResolvedFolder(folder->toStdString());
        log_.Line("installing into " + directory + ", language " +
                  LanguageNames()[options_.language].toStdString());
        const std::string packFile = PackFilePath();
        if (!platform::FileExists(packFile)) {
            SayOnStandardError(MissingPackMessage(packFile));
            return Outcome(esFailed, "aborted");
        }
        if (!Prepare(directory, packFile)) return Outcome(esFailed, "aborted");
        const bool unpacked = Unpack(packFile, directory);
        // cancelled_ is set while Unpack runs and takes precedence over a failure: the status is
        // then 3 and not 1.
        if (!unpacked || cancelled_)
            return Outcome(cancelled_ ? esDeclined : esFailed, cancelled_ ? "cancelled" : "aborted");
        try {
            // The language is stored as its index times 100: 0, 100 or 200. InstallWithOptions
            // scales the choice made in the window in the same way.
            installation_.StoreLanguage(options_.language * 100);
        } catch (const std::exception& error) {
            installation_.Report(error.what());
            return Outcome(esFailed, "aborted");
        }
        MakeMenuGroup(directory);
        // A record that could not be written does not undo the installation: the status stays 0,
        // and the person is told what is lost by it.
        if (!installation_.RecordError().empty())
            SayOnStandardError(installation_.RecordError() + "; the installation cannot be removed with --uninstall");
        return Outcome(esCompleted, "completed");
    }

private:
    // Checks that the installation can be finished, then makes the folder.
    bool Prepare(const std::string& directory, const std::string& packFile) {
        // Asked before the folder is made, so that an obstacle leaves no new folder behind.
        if (const std::string obstacle = InstallObstacle(directory, packFile); !obstacle.empty()) {
            installation_.Report(obstacle);
            return false;
        }
        if (!made_.Make(directory)) {
            installation_.Report("cannot make the folder " + directory);
            return false;
        }
        if (made_.Any()) log_.Line("made the folder " + directory);
        return true;
    }

    bool Unpack(const std::string& packFile, const std::string& directory) {
        pack::TPackLz pack(nullptr);
        SetUpInstallPack(pack);
        pack.PackFileName = packFile;
        pack.Directory = directory;
        // Progress is also where an interrupt is noticed during the unpacking: the pending request
        // is passed on through `cancel`.
        pack.OnProgress = [&](pack::TCustomPack&, const pack::ShortString& fileName, std::int32_t percent, bool& cancel) {
            progress_.Show(fileName.str(), percent);
            if (CancelRequested()) cancel = true;
        };
        const TInstallation::TUnpackResult result =
            installation_.Unpack(pack, [this](const TInstallation::TUnpackEnd& end) {
                if (end.error) installation_.Report(end.error->what());
                progress_.Done();
                // Read again at the end, so that an interrupt which came after the last progress
                // call still counts as a cancellation.
                cancelled_ = CancelRequested();
                if (cancelled_) SayOnStandardError("cancelled");
                return cancelled_ || end.error != nullptr;
            });
        if (!result.wroteFiles) made_.RemoveEmpty();
        return result.unpacked;
    }

    // The menu entries are not needed to run the product: a Program Manager
    // that is missing or refuses is reported and the installation completes.
    void MakeMenuGroup(const std::string& directory) {
        // Checked once beforehand, which gives one message instead of a failure for each command.
        if (const std::string problem = SessionBusProblem(); !problem.empty()) {
            installation_.Report("no session bus (" + problem + "); the menu entries were not made");
            return;
        }
        // Passing an observer makes each command wait for its answer. The installation is told of
        // each answer, the person only of those other than Done.
        const TCommandObserver observer = [this](const std::string& command, TCommandAnswer answer) {
            installation_.CommandAnswered(command, answer);
            if (answer != TCommandAnswer::Done) SayOnStandardError("no menu entry: " + DescribeAnswer(command, answer));
        };
        installation_.MakeProgramGroup(directory, observer);
    }

    // SIGINT, SIGTERM and SIGHUP cancel the installation (platform/Interrupt.h).
    static bool CancelRequested() { return platform::PendingInterrupt() != 0; }

    int Outcome(int status, const std::string& text) {
        log_.Line("outcome: " + text);
        return status;
    }

    const TSetupOptions& options_;
    TInstallLog& log_;
    TTerminalProgress progress_;
    TInstallation installation_;
    TMadeFolders made_;
    bool cancelled_ = false;
};

}  // namespace

int RunUnattendedInstall(const TSetupOptions& options, TInstallLog& log) {
    return TUnattendedInstall(options, log).Run();
}

int RunUnattendedUninstall(TInstallLog& log) {
    const TUninstallResult result = Uninstall(FindInstallation(), &log);
    // Kept files do not make the uninstall a failure: they are listed on standard error and the
    // status is still 0. A removal that kept nothing prints nothing.
    if (!result.Completed()) SayOnStandardError(result.Report());
    else if (!result.kept.empty()) std::fprintf(stderr, "%s\n", result.Report().c_str());
    return result.Completed() ? esCompleted : esFailed;
}

}  // namespace installer
