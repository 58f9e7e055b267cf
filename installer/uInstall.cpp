// SPDX-License-Identifier: MIT
// The backdrop window, its gradient, the install sequence and the program entry.
#include "installer/uInstall.h"

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QMessageBox>
#include <QPainter>
#include <QScreen>

#include <cmath>
#include <cstdio>
#include <exception>
#include <memory>
#include <string>
#include <vector>

#include "installer/Controls.h"
#include "installer/InstallRecord.h"
#include "installer/Installation.h"
#include "installer/InstallLog.h"
#include "installer/MessageBoxes.h"
#include "installer/ModalDialog.h"
#include "installer/SetupCommandLine.h"
#include "installer/Unattended.h"
#include "installer/WindowSystem.h"
#include "installer/Uninstall.h"
#include "installer/uOpts.h"
#include "installer/uProgres.h"
#include "pack/cPackLz.h"
#include "platform/Hooks.h"
#include "platform/Interrupt.h"
#include "platform/dde/InterruptNotifier.h"

namespace installer {
namespace {

// Runs the setup program from its arguments to its exit status. RunSetupProgram answers usage
// errors, --help and --version itself, opens the log, and then goes either to the unattended
// functions or to RunWithWindows. There an uninstall asks its question in a box, while an
// installation shows the full-screen backdrop, whose first show starts a timer. The timer's tick
// takes the person through question, options and progress and closes the backdrop, which ends the
// event loop. Finish notes the status and outcome on the way, and they are read at the end.
constexpr int kStartDelayMs = 100;
constexpr int kBandRowsAbove = 1;  // a band starts one row above its position
constexpr int kBandRows = 10;
// Distances from the bottom edge to the tops of the two notices: on a backdrop 1080 high they
// stand at 1010 and 1028.
constexpr int kCopyrightAboveBottom = 70;
constexpr int kAllRightsAboveBottom = 52;
const QColor kBackground(0, 0, 128);
const QColor kAqua(0, 255, 255);

constexpr char kQuestion[] = "Do you want to install Vantrel now?";
constexpr char kCompleted[] = "Vantrel installation completed!";
constexpr char kAborted[] = "Vantrel installation aborted!";

// Nearest integer, an exact half to the even neighbour.
int RoundHalfEven(double value) {
    const double lower = std::floor(value);
    // floor goes down for negative values too, so the fraction lies from 0 up to but not including
    // 1: -0.25 gives -1 and 0.75, and rounds to 0.
    const double fraction = value - lower;
    if (fraction > 0.5) return static_cast<int>(lower) + 1;
    if (fraction < 0.5) return static_cast<int>(lower);
    const int even = static_cast<int>(lower);
    // 2.5 gives 2 and 3.5 gives 4. Comparing the remainder with 0 also works for negative odd
    // numbers, whose remainder is -1.
    return even % 2 == 0 ? even : even + 1;
}

// A point on the straight line from start (t = 0) to end (t = 1), which may run downwards: from
// 255 to 0 at t = 0.5 is 127.5, rounded to 128.
int Channel(int start, int end, double t) { return RoundHalfEven(start + t * (end - start)); }

// Mixes red, green and blue separately. t must lie between 0 and 1, or a channel could leave the
// range a colour allows.
QColor BandColour(double t) {
    const QColor start = QColor::fromRgb(kGradientStart);
    const QColor end = QColor::fromRgb(kGradientEnd);
    return QColor(Channel(start.red(), end.red(), t), Channel(start.green(), end.green(), t),
                  Channel(start.blue(), end.blue(), t));
}

}  // namespace

// Gives n + 1 bands from the start colour to the end colour, with `bottom` exclusive. With n = 4
// and a window height of 40 the positions are 0, 10, 20, 30 and 40, so the bands cover -1 to 9, 9
// to 19 and so on up to 39 to 49; the rows outside the window are clipped when painted.
std::vector<GradientBand> GradientBands(int clientHeight, int windowHeight) {
    const int n = clientHeight / BandHeight;
    // A height below one band makes n zero, and t below would divide by it. One band in the start
    // colour covers the window instead, and a negative height counts as zero.
    if (n <= 0) return {{QColor::fromRgb(kGradientStart), 0, std::max(windowHeight, 0)}};
    std::vector<GradientBand> bands;
    bands.reserve(n + 1);
    for (int i = 0; i <= n; ++i) {
        const double t = static_cast<double>(i) / n;
        const int y = RoundHalfEven(t * windowHeight);
        bands.push_back({BandColour(t), y - kBandRowsAbove, y - kBandRowsAbove + kBandRows});
    }
    return bands;
}

// Sets up the backdrop without showing it. The palette is set before CreateControls, which derives
// the labels' colours from it, and the labels must exist before the first resize, as FormResize
// moves them. The timer is only prepared; FormShow starts it. The geometry given here lasts until
// ShowMaximised replaces it.
TfrmInstall::TfrmInstall() : QWidget(nullptr, Qt::Window | Qt::FramelessWindowHint) {
    setObjectName(QStringLiteral("frmInstall"));
    setWindowTitle(QStringLiteral("Vantrel - Version 1.1"));
    setFont(DesignFont(11));
    QPalette colours = palette();
    colours.setColor(QPalette::Window, kBackground);
    setPalette(colours);
    setAutoFillBackground(true);
    setGeometry(198, 99, 427, 273);
    CreateControls();
    tmr.setInterval(kStartDelayMs);
    connect(&tmr, &QTimer::timeout, this, &TfrmInstall::tmrTimer);
}

// The labels are children of this window, which deletes them. The positions of the two notices are
// provisional, since FormResize sets their height on the screen.
void TfrmInstall::CreateControls() {
    QPalette aqua = palette();
    aqua.setColor(QPalette::WindowText, kAqua);

    lblTitle = new QLabel(QStringLiteral("Vantrel - Version 1.1"), this);
    lblTitle->setObjectName(QStringLiteral("lblTitle"));
    lblTitle->setGeometry(16, 16, 336, 37);
    QFont title = DesignFont(32);
    title.setItalic(true);
    lblTitle->setFont(title);
    lblTitle->setPalette(aqua);

    QFont notice = DesignFont(11);
    notice.setBold(true);
    lblCopyright = new QLabel(QStringLiteral("Copyright \u00A9 KELTOR Software"), this);
    lblCopyright->setObjectName(QStringLiteral("lblCopyright"));
    lblCopyright->setGeometry(16, 228, 184, 13);
    lblAllRights = new QLabel(QStringLiteral("All rights reserved."), this);
    lblAllRights->setObjectName(QStringLiteral("lblAllRights"));
    lblAllRights->setGeometry(16, 244, 103, 13);
    for (QLabel* label : {lblCopyright, lblAllRights}) {
        label->setFont(notice);
        label->setPalette(aqua);
    }
    // The backdrop's labels size themselves to their text.
    for (QLabel* label : {lblTitle, lblCopyright, lblAllRights}) label->adjustSize();
}

void TfrmInstall::ShowMaximised() {
    // Full screen rather than maximised: a maximised window stops at the
    // panels, and the backdrop covers them.
    if (const QScreen* display = screen()) setGeometry(display->geometry());
    showFullScreen();
}

void TfrmInstall::paintEvent(QPaintEvent*) { FormPaint(); }
void TfrmInstall::resizeEvent(QResizeEvent*) { FormResize(); }

void TfrmInstall::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // FormShow clears the flag, so showing the window again does not start a second installation.
    if (showHandlerAssigned_) FormShow();
}

void TfrmInstall::FormPaint() {
    QPainter painter(this);
    // The window has no frame, so its height serves as both the client height and the window
    // height.
    for (const GradientBand& band : GradientBands(height(), height()))
        painter.fillRect(QRect(0, band.top, width(), band.bottom - band.top), band.colour);
}

// The notices are placed from the bottom of the backdrop itself, which covers
// the screen, so that they stay inside it whatever the screen's panels.
void TfrmInstall::FormResize() {
    lblCopyright->move(lblCopyright->x(), height() - kCopyrightAboveBottom);
    lblAllRights->move(lblAllRights->x(), height() - kAllRightsAboveBottom);
}

void TfrmInstall::FormShow() {
    tmr.start();
    showHandlerAssigned_ = false;
}

void TfrmInstall::tmrTimer() {
    // The timer repeats, and the dialogs opened below run event loops of their own; left running,
    // it would start the sequence again on top of itself.
    tmr.stop();
    // Qt's event loop is not made to have exceptions pass through it, so they end here.
    try {
        RunInstallSequence();
    } catch (const std::exception& error) {
        // The application's error report. The backdrop has no border to close
        // it by, so it closes here rather than stay on the screen forever.
        ErrorBox(error.what());
        Finish(esFailed, "failed: " + std::string(error.what()));
        // The sequence was left before its own outcome line, so the line is written here.
        if (FLog) FLog->Line("outcome: " + FOutcome);
        close();
    }
}

void TfrmInstall::RunInstallSequence() {
    // Set in advance: a No to the question or a cancelled options dialog leaves this standing, and
    // InstallWithOptions replaces it once the installation has been tried.
    Finish(esDeclined, "declined");
    if (ConfirmBox(kQuestion)) {
        auto frmOptions = std::make_unique<TfrmOptions>(this);
        // The options dialog stays alive during the installation because InstallWithOptions still
        // reads its choices.
        if (frmOptions->ShowModal() == mrOk) InstallWithOptions(*frmOptions);
    }
    if (FLog) FLog->Line("outcome: " + FOutcome);
    close();
}

void TfrmInstall::InstallWithOptions(TfrmOptions& frmOptions) {
    auto frmProgress = std::make_unique<TfrmProgress>(this);
    frmProgress->FLanguage = frmOptions.cbLanguage->currentIndex() * 100;
    // The entry chosen, made absolute when it is empty or relative.
    frmProgress->InstallPackLz->Directory = ResolvedFolder(frmOptions.SelectedFolder().toStdString());
    frmProgress->FLog = FLog;
    if (FLog)
        FLog->Line("installing into " + frmProgress->InstallPackLz->Directory.str() + ", language " +
                   frmOptions.cbLanguage->currentText().toStdString());
    // The language, folder and log have to be in place before the progress dialog is run.
    if (frmProgress->ShowModal() == mrOk) {
        Finish(esCompleted, "completed");
        InformationBox(kCompleted);
    } else {
        // An interrupt counts as the person's cancellation, with status 3; other failures give 1.
        // Both show the same box.
        if (frmProgress->CancelledByPerson() || platform::PendingInterrupt())
            Finish(esDeclined, "cancelled");
        else
            Finish(esFailed, "aborted");
        ErrorBox(kAborted);
    }
}

// Only stores the two values, so the last call decides. The callers write the outcome to the log.
void TfrmInstall::Finish(int status, const std::string& outcome) {
    FExitStatus = status;
    FOutcome = outcome;
}

namespace {

// The uninstall with its windows: the question, then the outcome in a box.
int RunUninstallWithQuestion(TInstallLog& log) {
    const TInstallationFound found = FindInstallation();
    if (!found.refusal.empty() || !found.Installed()) {
        // Nothing is removed without the question: in both of these cases Uninstall returns early,
        // having logged the reason, and its report says what to show.
        ErrorBox(Uninstall(found, &log).Report());
        return esFailed;
    }
    if (!ConfirmBox(kUninstallQuestion)) {
        log.Line("outcome: declined");
        return esDeclined;
    }
    const TUninstallResult result = Uninstall(found, &log);
    if (result.Completed())
        InformationBox(result.Report());
    else
        ErrorBox(result.Report());
    return result.Completed() ? esCompleted : esFailed;
}

// An interrupt request answers the question or closes the dialog on the
// screen as No or Cancel would; what follows is refused the same way
// (platform::ShowMessageBox answers at once once an interrupt is pending).
void CloseQuestionsAndDialogs() {
    // Null when no modal window is open; both casts then give null and nothing happens.
    QWidget* window = QApplication::activeModalWidget();
    if (auto* dialog = qobject_cast<TModalDialog*>(window))
        dialog->Interrupt();
    else if (auto* box = qobject_cast<QMessageBox*>(window))
        box->close();
}

int RunWithWindows(int argc, char** argv, const TSetupOptions& options, TInstallLog& log) {
    // QApplication keeps a reference to argc, which as this function's parameter outlives it. The
    // callback writes the outcome line because the process ends inside this call when there is no
    // display.
    const auto application = StartWindowSystem(argc, argv, [&log] {
        log.Line(kNoDisplay);
        log.Line("outcome: failed");
    });
    // Declared after the application and therefore destroyed before it.
    platform::TInterruptNotifier interrupted(CloseQuestionsAndDialogs);
    platform::SetProcessMessagesHook([] { QCoreApplication::processEvents(); });
    platform::SetMessageBoxHook(ShowQtMessageBox);
    TKeepDialogsShown keepDialogsShown;
    application->installEventFilter(&keepDialogsShown);
    int status = esFailed;
    if (options.mode == TSetupMode::Uninstall) {
        status = RunUninstallWithQuestion(log);
    } else {
        TfrmInstall frmInstall;
        frmInstall.FLog = &log;
        frmInstall.ShowMaximised();
        // Returns once the backdrop, the last window, has closed; the status is read after that.
        application->exec();
        status = frmInstall.ExitStatus();
    }
    // The hooks are taken out while the application still exists, as they work through it.
    platform::SetMessageBoxHook(nullptr);
    platform::SetProcessMessagesHook(nullptr);
    return status;
}

}  // namespace

int RunSetupProgram(int argc, char** argv) {
    const TParsedCommandLine parsed = ParseSetupCommandLine(std::vector<std::string>(argv + 1, argv + argc));
    const TSetupOptions& options = parsed.options;
    // Comes first because the options may be half filled after an error, with a language of -1 for
    // instance.
    if (!parsed.error.empty()) {
        std::fprintf(stderr, "setup: %s\nTry 'setup --help'.\n", parsed.error.c_str());
        return esUsage;
    }
    if (options.mode == TSetupMode::Help || options.mode == TSetupMode::Version) {
        std::fputs((options.mode == TSetupMode::Help ? SetupUsage() : SetupVersion()).c_str(), stdout);
        // Output that could not be written, to a full disk for example, shows up at the flush and
        // gives status 1.
        return std::fflush(stdout) == 0 ? esCompleted : esFailed;
    }
    TInstallLog log;
    std::string error;
    // Opened before any work, so a log that cannot be written stops the run while nothing has been
    // changed.
    if (!options.logFile.empty() && !log.Open(options.logFile, error)) {
        std::fprintf(stderr, "setup: cannot open the log %s: %s\n", options.logFile.c_str(), error.c_str());
        return esFailed;
    }
    if (!options.unattended) return RunWithWindows(argc, argv, options, log);
    // No window and no display: a core application carries the bus conversations.
    QCoreApplication application(argc, argv);
    platform::InstallInterruptHandlers();
    return options.mode == TSetupMode::Uninstall ? RunUnattendedUninstall(log) : RunUnattendedInstall(options, log);
}

}  // namespace installer
