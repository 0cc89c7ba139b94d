// SPDX-License-Identifier: GPL-3.0-or-later
#include "game/replay.h"

#include <utility>

namespace
{

// Why the move just played cannot stand; None when it can.
TReplayError judgePlayed(const TMoveResult& played, const std::string& text, const TBoard& after)
{
    if (played.Refusal != TRefusal::None)
        return TReplayError::Refused;
    if (played.Notation != text)
        return TReplayError::WrittenOtherwise;
    if (!BoardIsOk(after))
        return TReplayError::BoardBroken;
    return TReplayError::None;
}

} // namespace

TReplay ReplayHalfMoves(const std::vector<std::string>& notations, const TFileLetters& letters)
{
    TReplay game;
    InitBoard(game.Board);
    game.BoardsBefore.reserve(notations.size());
    game.Moves.reserve(notations.size());
    game.Record.reserve(notations.size() / 2 + 1);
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

        game.BoardsBefore.push_back(game.Board);
        TTurnState turn;
        turn.MoveNumber = game.MoveNumber;
        TMoveResult played = PlayMove(game.Board, read.Move, turn, letters);
        const TReplayError error = judgePlayed(played, text, game.Board);
        if (error != TReplayError::None) {
            // A refused move has left the board as it was; the others are
            // taken back, so that the board is the one the move was tried on.
            game.Board = game.BoardsBefore.back();
            game.BoardsBefore.pop_back();
            game.Error = error;
            game.FailedHalfMove = i;
            game.Refusal = played.Refusal;
            game.Move = read.Move;
            game.Played = std::move(played.Notation);
            return game;
        }

        game.Moves.push_back(read.Move);
        if (game.MoveNumber % 2 != 0)
            game.Record.push_back({std::to_string(game.MoveNumber / 2 + 1), text, {}});
        else
            game.Record.back().Black = text;
        ++game.MoveNumber;
    }
    return game;
}
