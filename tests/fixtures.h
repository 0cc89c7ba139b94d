// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "game/board.h"

#include <QString>
#include <QStringList>

// A compact board for tests: "e1:15 h1:11 c3:1,2,23" puts the listed codes
// on each square, bottom first; every other square is empty, shades as in a
// game. Tests that need the full 32 pieces start from the opening position
// and use moveTower/clearSquare instead.
inline TBoard boardFrom(const QString& text)
{
    TBoard board;
    InitBoard(board);
    for (int f = 1; f <= 8; ++f)
        for (int r = 1; r <= 8; ++r) {
            board(f, r).Count = 0;
            board(f, r).Slots.fill(0);
        }
    for (const QString& item : text.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
        const QStringList parts = item.split(QLatin1Char(':'));
        const int file = parts[0].at(0).toLatin1() - 'a' + 1;
        const int rank = parts[0].mid(1).toInt();
        TCell& cell = board(file, rank);
        for (const QString& code : parts[1].split(QLatin1Char(',')))
            cell.Stack(++cell.Count) = code.toInt();
    }
    return board;
}

inline TSquare sq(const char* name)
{
    return {name[0] - 'a' + 1, name[1] - '0'};
}
