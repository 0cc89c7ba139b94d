// SPDX-License-Identifier: GPL-3.0-or-later

#include "ui/boardkeys.h"

#include <algorithm>

TBoardKey BoardKeyOf(int key, Qt::KeyboardModifiers modifiers)
{
    // Shift is part of "+" on most layouts; the keypad flag comes with the
    // keypad's own keys. Anything else held means the key is not the board's.
    if (modifiers & ~(Qt::ShiftModifier | Qt::KeypadModifier))
        return TBoardKey::None;
    switch (key) {
    case Qt::Key_Up:
        return TBoardKey::Up;
    case Qt::Key_Down:
        return TBoardKey::Down;
    case Qt::Key_Left:
        return TBoardKey::Left;
    case Qt::Key_Right:
        return TBoardKey::Right;
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Space:
        return TBoardKey::Release;
    case Qt::Key_PageDown:
    case Qt::Key_Plus:
        return TBoardKey::MoreStrips;
    case Qt::Key_PageUp:
    case Qt::Key_Minus:
        return TBoardKey::FewerStrips;
    case Qt::Key_Escape:
        return TBoardKey::Drop;
    // Qt names a Cyrillic letter's key by the capital letter's code.
    case Qt::Key_T:
    case 0x0415: // Е
        return TBoardKey::SayTurn;
    case Qt::Key_L:
    case 0x0414: // Д
        return TBoardKey::SayLastHalfMove;
    case Qt::Key_R:
    case 0x041A: // К
        return TBoardKey::SayRank;
    case Qt::Key_F:
    case 0x0410: // А
        return TBoardKey::SayFile;
    case Qt::Key_W:
    case 0x0426: // Ц
        return TBoardKey::SayWhite;
    case Qt::Key_B:
    case 0x0418: // И
        return TBoardKey::SayBlack;
    default:
        return TBoardKey::None;
    }
}

bool BoardKeyRepeats(TBoardKey key)
{
    switch (key) {
    case TBoardKey::Up:
    case TBoardKey::Down:
    case TBoardKey::Left:
    case TBoardKey::Right:
    case TBoardKey::MoreStrips:
    case TBoardKey::FewerStrips:
        return true;
    default:
        return false;
    }
}

TSquare CursorStep(TSquare from, TBoardKey arrow, bool reversed)
{
    // Seen from White's side, up the screen is up the ranks and right is
    // along the files; a turned board swaps both.
    const int towards = reversed ? -1 : 1;
    int file = from.file;
    int rank = from.rank;
    switch (arrow) {
    case TBoardKey::Up:
        rank += towards;
        break;
    case TBoardKey::Down:
        rank -= towards;
        break;
    case TBoardKey::Right:
        file += towards;
        break;
    case TBoardKey::Left:
        file -= towards;
        break;
    default:
        break;
    }
    return {std::clamp(file, 1, 8), std::clamp(rank, 1, 8)};
}

TSquare CursorHome(bool reversed)
{
    return reversed ? TSquare {8, 8} : TSquare {1, 1};
}

TSquare SquareOfCell(int row, int column, bool reversed)
{
    return reversed ? TSquare {8 - column, row + 1} : TSquare {column + 1, 8 - row};
}

int CellIndexOf(TSquare square, bool reversed)
{
    const int row = reversed ? square.rank - 1 : 8 - square.rank;
    const int column = reversed ? 8 - square.file : square.file - 1;
    return row * 8 + column;
}
