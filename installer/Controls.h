// Small pieces shared by the setup program's windows: the design font, the
// bevelled panel and a fixed-size wrapping label.
#pragma once

#include <QFont>
#include <QLabel>
#include <QWidget>

namespace installer {

// The windows' font: "MS Sans Serif" where installed, else the toolkit's
// sans-serif, at `pixelHeight` pixels.
QFont DesignFont(int pixelHeight);

// A caption-less panel with an outer and an optional inner bevel, each one
// pixel wide, with `borderWidth` pixels between them.
class TBevelPanel : public QWidget {
public:
    enum class Bevel { None, Raised, Lowered };
    TBevelPanel(QWidget* parent, Bevel outer, Bevel inner = Bevel::None, int borderWidth = 1);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    Bevel outer_;
    Bevel inner_;
    int borderWidth_;
};

// A label of fixed place and size that wraps its text.
QLabel* MakeLabel(QWidget* parent, const QString& caption, const QRect& bounds);

}  // namespace installer
