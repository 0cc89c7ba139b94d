// SPDX-License-Identifier: GPL-3.0-or-later

#include "ui/geometry.h"

#include <algorithm>

// Converts between squares and pixels by arithmetic alone, keeping no state and checking no
// ranges. Pixel y grows downwards, so rank 8 is the top row; reversing the board mirrors files and
// ranks together. Window placement is separate and treats each axis on its own.
TPixel CellOrigin(int file, int rank, bool reversed)
{
    const int column = reversed ? 9 - file : file;
    const int row = reversed ? 9 - rank : rank;
    return {(column - 1) * kSquarePx, 7 * kSquarePx - (row - 1) * kSquarePx};
}

TSquare SquareAtPoint(int x, int y, bool reversed)
{
    const int q = x / kSquarePx;
    const int r = y / kSquarePx;
    if (reversed)
        return {8 - q, r + 1};
    return {q + 1, 8 - r};
}

TRectL CellFrameRect(int file, int rank, bool reversed, int inflate)
{
    const int left = (reversed ? 8 - file : file - 1) * kSquarePx - inflate;
    const int top = (reversed ? rank - 1 : 8 - rank) * kSquarePx - inflate;
    return {left, top, left + kSquarePx + 2 * inflate, top + kSquarePx + 2 * inflate};
}

TPixel WindowTopLeft(const TRectL& available, int width, int height, int instance)
{
    constexpr int kCopyStep = 32;
    const int step = kCopyStep * std::max(0, instance - 1);
    auto place = [step](int low, int high, int size) {
        const int room = high - low - size;
        if (room <= 0)
            return low;
        // Past the far edge the steps start again from the near one.
        const int centred = low + room / 2 + step;
        // The remainder keeps the offset within 0..room. With room 125, the third copy's 62 + 64 =
        // 126 wraps to 0, the near edge.
        return low + (centred - low) % (room + 1);
    };
    return {place(available.Left, available.Right, width), place(available.Top, available.Bottom, height)};
}
