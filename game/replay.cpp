// SPDX-License-Identifier: GPL-3.0-or-later
#include "game/replay.h"

#include <utility>

namespace
{

// How much of the board is checked after each half-move: only the squares
// it touched (a move changes nothing else), or the whole board.
enum class TBoardCheck { Touched, Whole };

bool boardStands(const TBoard& board, const TMove& move, const TMoveResult& played, TBoardCheck check)
{
    if (check == TBoardCheck::Whole)
        return BoardIsOk(board);
    if (!TowerIsOk(board, move.From) || !TowerIsOk(board, move.To))
        return false;
    if (played.Castling)
        for (const TSquare& s : played.CastlingSquares)
            if (!TowerIsOk(board, s))
                return false;
    return true;
}

// Why the move just played cannot stand; None when it can.
TReplayError judgePlayed(const TMoveResult& played, const std::string& text, const TBoard& after,
    const TMove& move, TBoardCheck check)
{
    if (played.Refusal != TRefusal::None)
        return TReplayError::Refused;
    if (played.Notation != text)
        return TReplayError::WrittenOtherwise;
    if (!boardStands(after, move, played, check))
        return TReplayError::BoardBroken;
    return TReplayError::None;
}

TReplay replay(const std::vector<std::string>& notations, const TFileLetters& letters,
    const TBoardVisitor& beforeEach, TBoardCheck check)
{
    TReplay game;
    InitBoard(game.Board);
    game.Moves.reserve(notations.size());
    game.Record.reserve(notations.size() / 2 + 1);
    TBoard before;
    for (std::size_t i = 0; i < notations.size(); ++i) {
        const std::string& text = notations[i];
        const TNotationMove read = MoveFromNotation(game.Board, game.MoveNumber, text, letters);
        if (read.Error != TNotationError::None) {
            game.Error = TReplayError::Notation;
            game.FailedHalfMove = i;
            game.NotationError = read.Error;
            game.Move = read.Move;
            return game;
        }

        before = game.Board;
        TTurnState turn;
        turn.MoveNumber = game.MoveNumber;
        TMoveResult played = PlayMove(game.Board, read.Move, turn, letters);
        const TReplayError error = judgePlayed(played, text, game.Board, read.Move, check);
        if (error != TReplayError::None) {
            // A refused move has left the board as it was; the others are
            // taken back, so that the board is the one the move was tried on.
            game.Board = before;
            game.Error = error;
            game.FailedHalfMove = i;
            game.Refusal = played.Refusal;
            game.Move = read.Move;
            game.Played = std::move(played.Notation);
            return game;
        }

        if (beforeEach)
            beforeEach(before);
        game.Moves.push_back(read.Move);
        if (game.MoveNumber % 2 != 0)
            game.Record.push_back({std::to_string(game.MoveNumber / 2 + 1), text, {}});
        else
            game.Record.back().Black = text;
        ++game.MoveNumber;
    }
    return game;
}

} // namespace

TReplay ReplayHalfMoves(
    const std::vector<std::string>& notations, const TFileLetters& letters, const TBoardVisitor& beforeEach)
{
    TReplay game = replay(notations, letters, beforeEach, TBoardCheck::Touched);
    // A move changes only the squares it touches, so a board whose towers
    // all stand is checked whole once, at the end (or where the replay
    // stopped). Should it be broken after all, the game is gone through
    // again with the whole board checked after each half-move, to find the
    // one that broke it.
    if (!BoardIsOk(game.Board))
        return replay(notations, letters, {}, TBoardCheck::Whole);
    return game;
}
