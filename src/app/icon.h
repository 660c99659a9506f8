// The program's icon: a handheld (dark case, light screen) with a cable ending in a plug, a link
// to the desktop. Drawn on a 16 x 16 grid in 16 colours; the window and the installed icons show
// the same picture.
#pragma once

#include <QImage>

namespace lumaret {

inline constexpr int kIconGrid = 16;

// The picture kIconGrid * scale pixels square, each cell of the grid scale x scale pixels.
QImage DrawLumaretIcon(int scale);

}  // namespace lumaret
