// SPDX-License-Identifier: MIT
// The backdrop's gradient: rows painted for client heights of 128 and 135
// (bands overlapping, colours and starts rounded half to even), and the
// degenerate heights below one band.
#include <QImage>

#include <gtest/gtest.h>

#include "installer/uInstall.h"

namespace {

using installer::GradientBands;
using installer::TfrmInstall;

struct Row {
    int y;
    int blue;
};

// Blue of column 2 (left of every label) for each listed row.
void ExpectRows(int height, const std::vector<Row>& rows) {
    TfrmInstall frmInstall;
    frmInstall.resize(40, height);
    const QImage image = frmInstall.grab().toImage();
    ASSERT_EQ(image.height(), height);
    for (const Row& row : rows) {
        const QColor pixel = image.pixelColor(2, row.y);
        EXPECT_EQ(pixel.red(), 0) << "row " << row.y;
        EXPECT_EQ(pixel.green(), 0) << "row " << row.y;
        EXPECT_EQ(pixel.blue(), row.blue) << "height " << height << " row " << row.y;
    }
}

TEST(Gradient, Height128) {
    // Band 1: 187.5 -> 188 at rows 7..16, overpainted from row 15 by band 2;
    // band 3: 162.5 -> 162 starting at y = 24, rows 23..32, overpainted from
    // row 31 by band 4; band 16 black from row 127.
    ExpectRows(128, {{0, 200}, {6, 200}, {7, 188}, {14, 188}, {15, 175}, {22, 175},
                     {23, 162}, {30, 162}, {31, 150}, {126, 12}, {127, 0}});
}

TEST(Gradient, Height135) {
    // N is still 16; band 8 starts at 67.5 -> 68 (rows 67..76), band 7 at 59,
    // band 9 at 75.9375 -> 76; band 15 at 126.5625 -> 127.
    ExpectRows(135, {{58, 112}, {66, 112}, {67, 100}, {74, 100}, {75, 88},
                     {125, 25}, {126, 12}, {133, 12}, {134, 0}});
}

TEST(Gradient, BandsOfHeight128) {
    const auto bands = GradientBands(128, 128);
    ASSERT_EQ(bands.size(), 17u);
    EXPECT_EQ(bands[3].top, 23);
    EXPECT_EQ(bands[3].bottom, 33);
    EXPECT_EQ(bands[3].colour, QColor(0, 0, 162));
    EXPECT_EQ(bands[16].colour, QColor(0, 0, 0));
}

TEST(Gradient, BelowOneBandIsOneBandOfTheStartColour) {
    for (int height : {0, 1, 7}) {
        const auto bands = GradientBands(height, height);
        ASSERT_EQ(bands.size(), 1u) << height;
        EXPECT_EQ(bands[0].colour, QColor(0, 0, 200));
        EXPECT_EQ(bands[0].top, 0);
        EXPECT_EQ(bands[0].bottom, height);
    }
    ExpectRows(7, {{0, 200}, {6, 200}});
}

}  // namespace
