// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "game/board.h"

// Where squares lie on the 528 x 528 board picture, in either orientation.
// Each placement sits next to its exact inverse.

inline constexpr int kSquarePx = 66;
inline constexpr int kBoardPx = 8 * kSquarePx;
// The tower view's strips, one a piece, the top piece's at the top.
inline constexpr int kStripPitch = 21;
// The main window's outer size, frame included, at 100 %; also its least.
inline constexpr int kWindowOuterWidth = 875;
inline constexpr int kWindowOuterHeight = 640;

struct TPixel {
    int x = 0;
    int y = 0;
    friend bool operator==(const TPixel&, const TPixel&) = default;
};

// Right and Bottom are exclusive.
struct TRectL {
    int Left = 0;
    int Top = 0;
    int Right = 0;
    int Bottom = 0;
    friend bool operator==(const TRectL&, const TRectL&) = default;
};

// The top-left pixel of a square.
TPixel CellOrigin(int file, int rank, bool reversed);

// The square under a pixel: the inverse of CellOrigin for pixels on the
// picture. Pixels off the picture give files or ranks outside 1..8 (or an
// edge square within 65 pixels above or left of it, as the division
// truncates towards zero); callers check IsOnBoard.
TSquare SquareAtPoint(int x, int y, bool reversed);

// A square's rectangle grown by `inflate` pixels on every side.
TRectL CellFrameRect(int file, int rank, bool reversed, int inflate);

// Where a window of `width` x `height` goes on a screen whose free area is
// `available`: in the middle, the n-th copy of the program (`instance`, 1
// for the first) a step down and right of the one before, so that copies
// never hide each other exactly; always inside the free area, and when the
// window is larger than it, with its top-left corner (caption and menu bar)
// in view.
TPixel WindowTopLeft(const TRectL& available, int width, int height, int instance);
