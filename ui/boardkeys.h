// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "game/board.h"

#include <Qt>

// What a key does on the board picture. The arrows move the keyboard cursor
// in the direction seen on the screen; Release stands for a mouse release on
// the cursor's square; MoreStrips and FewerStrips stand for a click on the
// strip below or above the chosen ones in the tower view; Drop gives up the
// picked tower. The Say keys change nothing: each asks for words of the
// overview, said at once (whose turn it is, the last half-move, the rank
// and the file of the cursor, where White's or Black's pieces stand).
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
    SayTurn,
    SayLastHalfMove,
    SayRank,
    SayFile,
    SayWhite,
    SayBlack,
};

// The board's meaning of a key pressed with `modifiers`: None for every key
// the board leaves to others (Tab, the menu shortcuts, anything with Ctrl
// or Alt). The Say keys are the letters T, L, R, F, W and B, found by
// where they are on the keyboard: on a Russian layout the same keys give
// Е, Д, К, А, Ц and И.
TBoardKey BoardKeyOf(int key, Qt::KeyboardModifiers modifiers);

// Whether a held key, repeating, goes on acting: the arrows and the strip
// keys step on; a pick, a cancel or words said act once.
bool BoardKeyRepeats(TBoardKey key);

// Where an arrow takes the cursor from `from` on a board drawn the usual way
// round or turned; it stops at the edge. Any other key leaves it where it is.
TSquare CursorStep(TSquare from, TBoardKey arrow, bool reversed);

// Where the cursor starts: the bottom-left square as the board is drawn.
TSquare CursorHome(bool reversed);

// The board picture as a table of 8 x 8 cells, row 0 at the top and column 0
// on the left as drawn: the square in a cell, and the cell of a square.
TSquare SquareOfCell(int row, int column, bool reversed);
int CellIndexOf(TSquare square, bool reversed); // row * 8 + column
