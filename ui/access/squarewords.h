// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "game/board.h"

#include <QString>

// Words for what the board shows, as a screen reader reads them.

// One piece: "белый воин типа 5", "чёрный повышенный воин типа 2",
// "белая бурмона типа 3", "чёрный волхв".
QString PieceWords(std::int32_t code);

// A tower, top first: "пусто", the one piece, or "башня из 3: …" with every
// piece from the top down.
QString TowerWords(const TCell& cell);

// A square with its tower: "e2: белый воин типа 5", "d4: пусто".
QString SquareWords(TSquare square, const TCell& cell, const TFileLetters& letters);
