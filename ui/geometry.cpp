#include "ui/geometry.h"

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
