// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "game/board.h"
#include "game/moverecord.h"
#include "game/moves.h"

#include <cstdint>
#include <random>
#include <string>
#include <vector>

// A game as the window plays it: the position, the record it shows and the
// board before each half-move, which its Undo keeps.
struct TPlayedGame {
    TBoard Board;
    std::int32_t MoveNumber = 1;
    TMoveRecord Record;
    std::vector<TBoard> BoardsBefore;
    std::vector<TMove> Moves;
};

// Plays one half-move on `game` as the window does; false when the rules
// refuse it, and then nothing changes.
inline bool PlayHalfMove(TPlayedGame& game, const TMove& move, const TFileLetters& letters)
{
    const TBoard before = game.Board;
    TTurnState turn;
    turn.MoveNumber = game.MoveNumber;
    const TMoveResult result = PlayMove(game.Board, move, turn, letters);
    if (result.Refusal != TRefusal::None)
        return false;
    game.BoardsBefore.push_back(before);
    game.Moves.push_back(move);
    if (game.MoveNumber % 2 != 0)
        game.Record.push_back({std::to_string(game.MoveNumber / 2 + 1), result.Notation, {}});
    else
        game.Record.back().Black = result.Notation;
    ++game.MoveNumber;
    return true;
}

// `halfMoves` random half-moves from the opening position, each one the
// rules allow: any tower of the side to move, any number of its pieces, any
// other square. It stops short only when nothing it tries is allowed.
inline TPlayedGame PlayRandomGame(int halfMoves, std::uint32_t seed)
{
    const TFileLetters letters = MakeFileLetters();
    std::mt19937 rng(seed);
    std::uniform_int_distribution<int> coordinate(1, 8);
    TPlayedGame game;
    InitBoard(game.Board);
    for (long tries = 0; game.MoveNumber <= halfMoves && tries < 1000L * (halfMoves + 1); ++tries) {
        const TSquare from {coordinate(rng), coordinate(rng)};
        const TSquare to {coordinate(rng), coordinate(rng)};
        const int count = game.Board(from).Count;
        if (count == 0 || from == to)
            continue;
        PlayHalfMove(game, {from, to, std::uniform_int_distribution<int>(1, count)(rng)}, letters);
    }
    return game;
}
