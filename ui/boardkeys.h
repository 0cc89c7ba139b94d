// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "game/board.h"

#include <Qt>

// What a key does on the board picture. The arrows move the keyboard cursor
// in the direction seen on the screen; Release stands for a mouse release on
// the cursor's square; MoreStrips and FewerStrips stand for a click on the
// strip below or above the chosen ones in the tower view; Drop gives up the
// picked tower.
enum class TBoardKey {
    None,
    Up,
    Down,
    Left,
    Right,
    Release,
    MoreStrips,
    FewerStrips,
    Drop,
};

// The board's meaning of a key pressed with `modifiers`: None for every key
// the board leaves to others (Tab, the menu shortcuts, anything with Ctrl
// or Alt).
TBoardKey BoardKeyOf(int key, Qt::KeyboardModifiers modifiers);

// Where an arrow takes the cursor from `from` on a board drawn the usual way
// round or turned; it stops at the edge. Any other key leaves it where it is.
TSquare CursorStep(TSquare from, TBoardKey arrow, bool reversed);

// Where the cursor starts: the bottom-left square as the board is drawn.
TSquare CursorHome(bool reversed);

// The board picture as a table of 8 x 8 cells, row 0 at the top and column 0
// on the left as drawn: the square in a cell, and the cell of a square.
TSquare SquareOfCell(int row, int column, bool reversed);
int CellIndexOf(TSquare square, bool reversed); // row * 8 + column
