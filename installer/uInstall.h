// The setup program's spine: the full-screen backdrop window with its gradient
// and title, and the install sequence it runs shortly after it is first shown
// (question, options dialog, installation run dialog, outcome message).
#pragma once

#include <QColor>
#include <QTimer>
#include <QWidget>

#include <vector>

class QLabel;

namespace installer {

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

    // Shows the window maximised over the whole screen.
    void ShowMaximised();

    QLabel* lblTitle = nullptr;
    QLabel* lblCopyright = nullptr;
    QLabel* lblAllRights = nullptr;
    QTimer tmr;

    void RunInstallSequence();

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

    bool showHandlerAssigned_ = true;
};

// The program entry: initialises the application, installs the platform hooks,
// creates the backdrop as the main window and runs the event loop. Returns 0.
int RunSetupProgram(int argc, char** argv);

}  // namespace installer
