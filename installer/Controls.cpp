// SPDX-License-Identifier: MIT
// Shared control helpers of the setup program's windows.
#include "installer/Controls.h"

#include <QFontInfo>
#include <QPainter>
#include <QTextLayout>
#include <QPalette>

namespace installer {

namespace {
constexpr char kDesignFamily[] = "MS Sans Serif";
// Substitutes tried in order where the design font is missing: faces with the
// narrow metrics of the common office sans-serifs first, so that texts fit the
// fixed label sizes, then whatever sans-serif the system has.
const char* const kSubstituteFamilies[] = {"Nimbus Sans", "Liberation Sans", "Arial", "Sans Serif"};
// Substitutes still run a little wider than the design font; this much
// tighter spacing (percent) keeps each designed text on its designed lines.
constexpr qreal kSubstituteSpacing = 97.0;
// Rows between the design font's character height and its line height.
constexpr int kLineGap = 2;
}  // namespace

QFont DesignFont(int pixelHeight) {
    QFont font;
    QStringList families{QString::fromLatin1(kDesignFamily)};
    for (const char* family : kSubstituteFamilies) families << QString::fromLatin1(family);
    font.setFamilies(families);
    font.setStyleHint(QFont::SansSerif);
    font.setPixelSize(pixelHeight);
    if (QFontInfo(font).family() != QLatin1String(kDesignFamily))
        font.setLetterSpacing(QFont::PercentageSpacing, kSubstituteSpacing);
    return font;
}

TBevelPanel::TBevelPanel(QWidget* parent, Bevel outer, Bevel inner, int borderWidth)
    : QWidget(parent), outer_(outer), inner_(inner), borderWidth_(borderWidth) {}

namespace {
void DrawBevel(QPainter& painter, QRect r, TBevelPanel::Bevel bevel, const QPalette& palette) {
    if (bevel == TBevelPanel::Bevel::None) return;
    const bool raised = bevel == TBevelPanel::Bevel::Raised;
    const QColor topLeft = raised ? palette.color(QPalette::Light) : palette.color(QPalette::Dark);
    const QColor bottomRight = raised ? palette.color(QPalette::Dark) : palette.color(QPalette::Light);
    painter.setPen(topLeft);
    painter.drawLine(r.topLeft(), r.topRight());
    painter.drawLine(r.topLeft(), r.bottomLeft());
    painter.setPen(bottomRight);
    painter.drawLine(r.bottomLeft(), r.bottomRight());
    painter.drawLine(r.topRight(), r.bottomRight());
}
}  // namespace

void TBevelPanel::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    QRect r = rect();
    DrawBevel(painter, r, outer_, palette());
    if (outer_ != Bevel::None) r.adjust(1, 1, -1, -1);
    r.adjust(borderWidth_, borderWidth_, -borderWidth_, -borderWidth_);
    DrawBevel(painter, r, inner_, palette());
}

void TWrapLabel::paintEvent(QPaintEvent*) {
    QTextLayout layout(text(), font());
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    const int lineStep = QFontInfo(font()).pixelSize() + kLineGap;
    int top = 0;
    layout.beginLayout();
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(width());
        line.setPosition(QPointF(0, top));
        top += lineStep;
    }
    layout.endLayout();
    QPainter painter(this);
    painter.setPen(palette().color(foregroundRole()));
    layout.draw(&painter, QPointF(0, 0));
}

QLabel* MakeLabel(QWidget* parent, const QString& caption, const QRect& bounds) {
    auto* label = new TWrapLabel(caption, parent);
    label->setGeometry(bounds);
    label->setWordWrap(true);
    label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    label->setTextFormat(Qt::PlainText);
    return label;
}

}  // namespace installer
