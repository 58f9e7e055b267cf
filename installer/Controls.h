// SPDX-License-Identifier: MIT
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

// A label of fixed place and size that wraps its text at word boundaries and
// steps its lines by the design font's line height (pixel height + 2), so
// that a substitute font with taller line spacing keeps every designed line
// inside the designed height.
class TWrapLabel : public QLabel {
public:
    using QLabel::QLabel;

protected:
    void paintEvent(QPaintEvent* event) override;
};

QLabel* MakeLabel(QWidget* parent, const QString& caption, const QRect& bounds);

}  // namespace installer
