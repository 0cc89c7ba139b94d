// SPDX-License-Identifier: GPL-3.0-or-later
#include "game/notation.h"

#include <algorithm>

namespace
{

// Turns the written form of a half-move back into a move on a given board. The text is read from
// left to right through a view that shrinks as each part is recognised: square, optional count,
// separator, square. Castlings are matched as whole strings first and left to CastlingMove. Only a
// fully read text is compared with the towers, and the first mismatch found becomes the error.
bool consume(std::string_view& text, std::string_view prefix)
{
    if (!text.starts_with(prefix))
        return false;
    text.remove_prefix(prefix.size());
    return true;
}

// A file letter and a rank digit, as PlayMove writes a square.
bool readSquare(std::string_view& text, const TFileLetters& letters, TSquare& square)
{
    if (text.size() < 2 || text[1] < '1' || text[1] > '8')
        return false;
    for (int file = 1; file <= 8; ++file) {
        if (letters[static_cast<std::size_t>(file)] == text[0]) {
            square = {file, text[1] - '0'};
            text.remove_prefix(2);
            return true;
        }
    }
    return false;
}

// "(n)" with n from 1 and no leading zero. A count past any tower's height
// is kept as kMaxTower + 1: it is too many whatever its digits.
bool readCount(std::string_view& text, std::int32_t& count)
{
    if (!consume(text, "(") || text.empty() || text[0] < '1' || text[0] > '9')
        return false;
    count = 0;
    while (!text.empty() && text[0] >= '0' && text[0] <= '9') {
        // Capping at each digit keeps a long number from overflowing: "999" goes 9, 32, 32. The
        // digits are still all consumed, so the closing bracket can be found.
        count = std::min(count * 10 + (text[0] - '0'), kMaxTower + 1);
        text.remove_prefix(1);
    }
    return consume(text, ")");
}

} // namespace

TNotationMove MoveFromNotation(
    const TBoard& board, std::int32_t moveNumber, std::string_view notation, const TFileLetters& letters)
{
    TNotationMove result;
    if (notation == "0 - 0" || notation == "0 - 0 - 0") {
        const std::optional<TMove> castling = CastlingMove(board, moveNumber % 2 != 0, notation);
        if (castling)
            result.Move = *castling;
        else
            result.Error = TNotationError::NoCastling;
        return result;
    }

    std::string_view text = notation;
    TMove& move = result.Move;
    std::int32_t counted = 0; // 0: no count written, the whole tower
    bool ontoTower = false;
    bool readable = readSquare(text, letters, move.From);
    if (readable && text.starts_with("("))
        readable = readCount(text, counted);
    if (readable) {
        // A failed consume leaves the text as it was, so the second separator can be tried at the
        // same place.
        ontoTower = consume(text, " : ");
        readable = ontoTower || consume(text, " - ");
    }
    // Anything left after the second square makes the whole text unreadable, and the squares
    // already read are cleared.
    if (!(readable && readSquare(text, letters, move.To) && text.empty())) {
        result.Move = {};
        result.Error = TNotationError::Unreadable;
        return result;
    }
    move.Taken = counted;
    if (move.From == move.To) {
        result.Error = TNotationError::SameSquare;
        return result;
    }
    // Both squares are on the board here, because readSquare yields only files and ranks 1 to 8.
    const TCell& source = board(move.From);
    const TCell& dest = board(move.To);
    if (source.Count < 1) {
        result.Error = TNotationError::EmptySource;
        return result;
    }
    if (counted == 0)
        move.Taken = source.Count;
    // The order decides which error is reported: "(4)" from a tower of 3 gives TooManyTaken, even
    // if the separator is wrong too.
    if (move.Taken > source.Count)
        result.Error = TNotationError::TooManyTaken;
    else if (ontoTower && dest.Count == 0)
        result.Error = TNotationError::DestinationEmpty;
    else if (!ontoTower && dest.Count != 0)
        result.Error = TNotationError::DestinationOccupied;
    else if (dest.Count + move.Taken > kMaxTower)
        result.Error = TNotationError::TowerTooHigh;
    return result;
}
