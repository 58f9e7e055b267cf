// SPDX-License-Identifier: MIT
// The options dialog's decorative picture (Image1): 118 x 226 pixels in 256
// colours, drawn in code so that the project owns every pixel of it.
#pragma once

#include <QImage>

namespace installer {

inline constexpr int kPictureWidth = 118;
inline constexpr int kPictureHeight = 226;

// A night-blue scene with a computer, a pair of diskettes and the product
// name, as an 8-bit indexed image with a 256-entry colour table.
QImage MakeOptionsPicture();

}  // namespace installer
