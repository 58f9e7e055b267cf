// Shared control helpers of the setup program's windows.
#include "installer/Controls.h"

#include <QPainter>
#include <QPalette>

namespace installer {

QFont DesignFont(int pixelHeight) {
    QFont font;
    font.setFamilies({QStringLiteral("MS Sans Serif"), QStringLiteral("Sans Serif")});
    font.setStyleHint(QFont::SansSerif);
    font.setPixelSize(pixelHeight);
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

QLabel* MakeLabel(QWidget* parent, const QString& caption, const QRect& bounds) {
    auto* label = new QLabel(caption, parent);
    label->setGeometry(bounds);
    label->setWordWrap(true);
    label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    label->setTextFormat(Qt::PlainText);
    return label;
}

}  // namespace installer
