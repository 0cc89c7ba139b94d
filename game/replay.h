// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "game/board.h"
#include "game/moverecord.h"
#include "game/moves.h"
#include "game/notation.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

// Why a half-move of a list cannot be replayed; None when all were.
enum class TReplayError {
    None,
    Notation, // the text names no move here: NotationError says why
    Refused, // the rules refuse the move it names: Refusal says why
    WrittenOtherwise, // PlayMove writes the move otherwise: Played says how
    BoardBroken, // the move left a board no game can reach
};

// A game replayed from the opening position. When a half-move fails, the
// game stops before it: Board and MoveNumber are the position it was tried
// in, Record and Moves hold the half-moves made until then.
struct TReplay {
    TBoard Board;
    std::int32_t MoveNumber = 1; // the next half-move's number; odd: White to move
    // As the window records it: rows "1", "2", ..., White's half-move and,
    // once made, Black's.
    TMoveRecord Record;
    // The half-moves made, as moves: what the window keeps of a game.
    std::vector<TMove> Moves;

    TReplayError Error = TReplayError::None;
    std::size_t FailedHalfMove = 0; // the index in the list of the half-move that failed
    TNotationError NotationError = TNotationError::None;
    TRefusal Refusal = TRefusal::None;
    TMove Move; // what was read of the failed half-move's move
    std::string Played; // PlayMove's notation of the failed half-move's move
};

// The board before a half-move, shown to whoever replays a game for it:
// what the window's Undo takes back to.
using TBoardVisitor = std::function<void(const TBoard& before)>;

// Plays `notations`, one half-move each, White's first, from the opening
// position through PlayMove as a move made at the board in play at one
// window. Each must name a move the rules allow, written exactly as PlayMove
// writes it, and leave a board a game can reach. `beforeEach`, when given,
// sees the board before each half-move made, in order. The cost is the same
// for every half-move, however long the game: no board is kept.
TReplay ReplayHalfMoves(
    const std::vector<std::string>& notations, const TFileLetters& letters, const TBoardVisitor& beforeEach = {});
