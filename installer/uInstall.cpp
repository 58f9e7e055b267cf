// The backdrop window, its gradient, the install sequence and the program entry.
#include "installer/uInstall.h"

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QPainter>
#include <QScreen>

#include <cmath>
#include <exception>
#include <memory>

#include "installer/Controls.h"
#include "installer/MessageBoxes.h"
#include "installer/uOpts.h"
#include "installer/uProgres.h"
#include "pack/cPackLz.h"
#include "platform/Hooks.h"

namespace installer {
namespace {

constexpr int kStartDelayMs = 100;
constexpr int kBandRowsAbove = 1;  // a band starts one row above its position
constexpr int kBandRows = 10;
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
    const double fraction = value - lower;
    if (fraction > 0.5) return static_cast<int>(lower) + 1;
    if (fraction < 0.5) return static_cast<int>(lower);
    const int even = static_cast<int>(lower);
    return even % 2 == 0 ? even : even + 1;
}

int Channel(int start, int end, double t) { return RoundHalfEven(start + t * (end - start)); }

QColor BandColour(double t) {
    const QColor start = QColor::fromRgb(kGradientStart);
    const QColor end = QColor::fromRgb(kGradientEnd);
    return QColor(Channel(start.red(), end.red(), t), Channel(start.green(), end.green(), t),
                  Channel(start.blue(), end.blue(), t));
}

}  // namespace

std::vector<GradientBand> GradientBands(int clientHeight, int windowHeight) {
    const int n = clientHeight / BandHeight;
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
    if (const QScreen* display = screen()) setGeometry(display->availableGeometry());
    showMaximized();
}

void TfrmInstall::paintEvent(QPaintEvent*) { FormPaint(); }
void TfrmInstall::resizeEvent(QResizeEvent*) { FormResize(); }

void TfrmInstall::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (showHandlerAssigned_) FormShow();
}

void TfrmInstall::FormPaint() {
    QPainter painter(this);
    for (const GradientBand& band : GradientBands(height(), height()))
        painter.fillRect(QRect(0, band.top, width(), band.bottom - band.top), band.colour);
}

void TfrmInstall::FormResize() {
    const int screenHeight = screen() ? screen()->geometry().height() : height();
    lblCopyright->move(lblCopyright->x(), screenHeight - kCopyrightAboveBottom);
    lblAllRights->move(lblAllRights->x(), screenHeight - kAllRightsAboveBottom);
}

void TfrmInstall::FormShow() {
    tmr.start();
    showHandlerAssigned_ = false;
}

void TfrmInstall::tmrTimer() {
    tmr.stop();
    try {
        RunInstallSequence();
    } catch (const std::exception& error) {
        // The application's error report. The backdrop has no border to close
        // it by, so it closes here rather than stay on the screen forever.
        ErrorBox(error.what());
        close();
    }
}

void TfrmInstall::RunInstallSequence() {
    if (ConfirmBox(kQuestion)) {
        auto frmOptions = std::make_unique<TfrmOptions>(this);
        if (frmOptions->ShowModal() == mrOk) InstallWithOptions(*frmOptions);
    }
    close();
}

void TfrmInstall::InstallWithOptions(TfrmOptions& frmOptions) {
    auto frmProgress = std::make_unique<TfrmProgress>(this);
    frmProgress->FLanguage = frmOptions.cbLanguage->currentIndex() * 100;
    frmProgress->InstallPackLz->Directory = frmOptions.SelectedFolder().toStdString();
    if (frmProgress->ShowModal() == mrOk)
        InformationBox(kCompleted);
    else
        ErrorBox(kAborted);
}

int RunSetupProgram(int argc, char** argv) {
    QApplication application(argc, argv);
    platform::SetProcessMessagesHook([] { QCoreApplication::processEvents(); });
    platform::SetMessageBoxHook(ShowQtMessageBox);
    TfrmInstall frmInstall;
    frmInstall.ShowMaximised();
    application.exec();
    platform::SetMessageBoxHook(nullptr);
    platform::SetProcessMessagesHook(nullptr);
    return 0;
}

}  // namespace installer
