// SPDX-License-Identifier: MIT
// Draws the options dialog's picture with QPainter in full colour, then maps it
// onto a fixed 256-colour table (blue ramp, greys, warm accents).
#include "installer/Artwork.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>

#include <cstdint>

namespace installer {
namespace {

// 256 colours: 128 from navy to aqua, 64 greys, 64 warm tones for the accents.
QList<QRgb> PictureColourTable() {
    QList<QRgb> table;
    // The ramp ends at the table's brightest blue: i = 64 gives (50, 115, 176) and i = 127 gives
    // (100, 230, 255). The products come before the divisions, so integer rounding costs less than
    // one step.
    for (int i = 0; i < 128; ++i)
        table.append(qRgb(i * 200 / 127 / 2, i * 230 / 127, 96 + i * 159 / 127));
    for (int i = 0; i < 64; ++i) table.append(qRgb(i * 255 / 63, i * 255 / 63, i * 255 / 63));
    // Red stays at 255 while green climbs from 120 to 255 and blue from 0 to 126, so this part
    // runs from orange to pale yellow.
    for (int i = 0; i < 64; ++i) table.append(qRgb(255, 120 + i * 135 / 63, i * 2));
    return table;
}

// Fills the whole canvas, which starts out uninitialised, so it has to run before the other
// painters.
void PaintSky(QPainter& p) {
    QLinearGradient sky(0, 0, 0, kPictureHeight);
    sky.setColorAt(0.0, QColor(0, 0, 96));
    sky.setColorAt(0.6, QColor(0, 60, 170));
    sky.setColorAt(1.0, QColor(60, 200, 255));
    p.fillRect(0, 0, kPictureWidth, kPictureHeight, sky);
    // Small stars from a fixed linear congruential sequence: the same every time.
    std::uint32_t state = 20261215u;
    p.setPen(Qt::NoPen);
    for (int i = 0; i < 28; ++i) {
        state = state * 1664525u + 1013904223u;
        // The shift leaves 24 bits, so the cast to int can't go negative and the remainder stays
        // within the picture's width.
        const int x = static_cast<int>(state >> 8) % kPictureWidth;
        state = state * 1664525u + 1013904223u;
        const int y = static_cast<int>(state >> 8) % 70;
        // Opacity varies with the index, from 120 up to at most 254: star 4 gets 120 + 148 % 135 =
        // 133.
        p.setBrush(QColor(200, 230, 255, 120 + (i * 37) % 135));
        p.drawEllipse(QPointF(x + 0.5, y + 0.5), 0.8, 0.8);
    }
    QRadialGradient glow(QPointF(kPictureWidth / 2.0, 96), 70);
    glow.setColorAt(0.0, QColor(120, 220, 255, 110));
    // Fully transparent at the radius of 70, the same as the ellipse below, so the glow fades out
    // without a visible rim.
    glow.setColorAt(1.0, QColor(120, 220, 255, 0));
    p.setBrush(glow);
    p.drawEllipse(QPointF(kPictureWidth / 2.0, 96), 70, 70);
}

void PaintComputer(QPainter& p) {
    // Monitor case, screen with a little backdrop, stand.
    p.setPen(QPen(QColor(40, 40, 60), 1));
    p.setBrush(QColor(205, 205, 215));
    // The half-pixel coordinates centre the one-pixel pen on whole pixels, which keeps straight
    // edges sharp under antialiasing.
    p.drawRoundedRect(QRectF(16.5, 52.5, 85, 66), 5, 5);
    QLinearGradient screen(0, 60, 0, 108);
    screen.setColorAt(0.0, QColor(0, 0, 200));
    screen.setColorAt(1.0, QColor(0, 0, 0));
    p.setBrush(screen);
    p.drawRect(QRectF(23.5, 59.5, 71, 49));
    QFont font(QStringLiteral("Serif"));
    font.setPixelSize(30);
    font.setItalic(true);
    font.setBold(true);
    p.setFont(font);
    p.setPen(QColor(0, 255, 255));
    p.drawText(QRectF(23, 59, 71, 49), Qt::AlignCenter, QStringLiteral("V"));
    // The letter was drawn with the cyan pen, so the outline pen has to be set again for the
    // stand.
    p.setPen(QPen(QColor(40, 40, 60), 1));
    p.setBrush(QColor(180, 180, 190));
    p.drawRect(QRectF(50.5, 118.5, 17, 7));
    p.drawRoundedRect(QRectF(34.5, 125.5, 49, 6), 2, 2);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(60, 255, 60));
    p.drawEllipse(QPointF(92, 113.5), 1.5, 1.5);
}

// Draws in local coordinates with the top left corner at `at`; save and restore keep the
// translation from shifting whatever is painted next.
void PaintDiskette(QPainter& p, QPointF at, const QColor& body) {
    p.save();
    p.translate(at);
    p.setPen(QPen(QColor(20, 20, 30), 1));
    QPainterPath shape;
    shape.moveTo(0.5, 0.5);
    shape.lineTo(36.5, 0.5);
    shape.lineTo(40.5, 4.5);
    shape.lineTo(40.5, 40.5);
    shape.lineTo(0.5, 40.5);
    shape.closeSubpath();
    p.setBrush(body);
    p.drawPath(shape);
    p.setBrush(QColor(200, 200, 210));
    p.drawRect(QRectF(10.5, 0.5, 20, 13));
    p.setBrush(body.darker(150));
    p.drawRect(QRectF(22.5, 2.5, 5, 9));
    p.setBrush(QColor(250, 250, 240));
    p.drawRect(QRectF(5.5, 20.5, 30, 18));
    p.setPen(QColor(255, 140, 0));
    for (int line = 0; line < 3; ++line) p.drawLine(QPointF(8, 25.5 + line * 5), QPointF(33, 25.5 + line * 5));
    p.restore();
}

void PaintName(QPainter& p) {
    QFont font(QStringLiteral("Sans Serif"));
    font.setPixelSize(22);
    font.setItalic(true);
    font.setBold(true);
    p.setFont(font);
    // The dark copy goes first, one pixel right and down, so that the white text covers it and
    // leaves only a shadow.
    p.setPen(QColor(0, 0, 80));
    p.drawText(QRectF(1, 193, kPictureWidth, 26), Qt::AlignHCenter, QStringLiteral("Vantrel"));
    p.setPen(QColor(255, 255, 255));
    p.drawText(QRectF(0, 192, kPictureWidth, 26), Qt::AlignHCenter, QStringLiteral("Vantrel"));
}

}  // namespace

QImage MakeOptionsPicture() {
    QImage canvas(kPictureWidth, kPictureHeight, QImage::Format_RGB32);
    {
        // The painter lives in its own block so that painting has ended before the canvas is
        // converted.
        QPainter p(&canvas);
        p.setRenderHint(QPainter::Antialiasing);
        p.setRenderHint(QPainter::TextAntialiasing);
        PaintSky(p);
        PaintComputer(p);
        PaintDiskette(p, QPointF(22, 142), QColor(30, 30, 45));
        // Overlaps the first diskette and is drawn later, so it lies on top.
        PaintDiskette(p, QPointF(54, 148), QColor(200, 40, 40));
        PaintName(p);
    }
    return canvas.convertToFormat(QImage::Format_Indexed8, PictureColourTable(),
                                  Qt::DiffuseDither | Qt::PreferDither);
}

}  // namespace installer
