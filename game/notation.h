// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "game/board.h"
#include "game/moves.h"

#include <cstdint>
#include <string_view>

// Why a notation names no move on the board; None when it names one.
enum class TNotationError {
    None,
    Unreadable, // not written as PlayMove writes a move
    SameSquare, // the destination is the source
    EmptySource, // no tower on the source square
    TooManyTaken, // "(n)" with more pieces than the source tower holds
    TowerTooHigh, // the destination would hold more than kMaxTower pieces
    DestinationEmpty, // " : " onto an empty square
    DestinationOccupied, // " - " onto a tower
    NoCastling, // "0 - 0" or "0 - 0 - 0" that the side to move cannot make here
};

struct TNotationMove {
    TNotationError Error = TNotationError::None;
    // The move named; after an error, what was read of it: nothing of an
    // unreadable text or a castling, else both squares and the count
    // written, or the whole tower's once the source is known.
    TMove Move;
};

// The move that `notation` names on `board` with half-move `moveNumber` to
// be made (odd: White), in the notation PlayMove writes: "e2 - e4" moves
// the whole tower, "d4(2) : e5" its top two pieces; " - " needs an empty
// destination and " : " a tower; "0 - 0" and "0 - 0 - 0" are the side to
// move's castlings, read as the volkhv's move. Whether the rules allow the
// move, and whether PlayMove writes it the same way (a whole tower counted
// in brackets, a castling written with its squares), only playing it tells.
TNotationMove MoveFromNotation(
    const TBoard& board, std::int32_t moveNumber, std::string_view notation, const TFileLetters& letters);
