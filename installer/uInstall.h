// SPDX-License-Identifier: MIT
// The setup program's spine: the full-screen backdrop window with its gradient
// and title, and the install sequence it runs shortly after it is first shown
// (question, options dialog, installation run dialog, outcome message).
#pragma once

#include <QColor>
#include <QTimer>
#include <QWidget>

#include <string>
#include <vector>

class QLabel;

namespace installer {

class TInstallLog;

// Height of one gradient band and the gradient's end colours.
inline constexpr int BandHeight = 8;
inline constexpr QRgb kGradientStart = 0xFF0000C8;  // RGB(0, 0, 200)
inline constexpr QRgb kGradientEnd = 0xFF000000;    // RGB(0, 0, 0)

// One band of the backdrop's gradient: rows top to bottom - 1, full width.
struct GradientBand {
    QColor colour;
    int top;
    int bottom;
};

// The bands painted, in order, for a client area `clientHeight` rows high in a
// window `windowHeight` rows high: N + 1 bands ten rows tall, N = clientHeight
// div BandHeight, colour and start rounded half to even. Below BandHeight rows
// (N = 0) one band of the start colour covers the window.
std::vector<GradientBand> GradientBands(int clientHeight, int windowHeight);

class TfrmInstall : public QWidget {
    Q_OBJECT
public:
    TfrmInstall();

    // Shows the window over the whole screen, panels included.
    void ShowMaximised();

    QLabel* lblTitle = nullptr;
    QLabel* lblCopyright = nullptr;
    QLabel* lblAllRights = nullptr;
    QTimer tmr;

    TInstallLog* FLog = nullptr;  // where the run logs its actions, if anywhere

    void RunInstallSequence();
    // The program's exit status once the sequence has ended (SetupCommandLine.h).
    int ExitStatus() const { return FExitStatus; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void CreateControls();
    void FormPaint();
    void FormResize();
    void FormShow();
    void tmrTimer();
    void InstallWithOptions(class TfrmOptions& frmOptions);

    void Finish(int status, const std::string& outcome);

    bool showHandlerAssigned_ = true;
    int FExitStatus = 1;
    std::string FOutcome = "failed";
};

// The program entry: reads the command line (SetupCommandLine.h). Without
// arguments it initialises the application, installs the platform hooks,
// creates the backdrop as the main window and runs the event loop. Returns
// the exit status.
int RunSetupProgram(int argc, char** argv);

}  // namespace installer
