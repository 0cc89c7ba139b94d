#pragma once

#include "game/board.h"

#include <QByteArray>

// The seven ASCII characters of a move sent to the peer: "1", the source
// file and rank, the destination file and rank (one digit each, in the
// board's own coordinates), and the count of pieces in two digits.
QByteArray MoveMessage(TSquare from, TSquare to, int taken);
