// SPDX-License-Identifier: GPL-3.0-or-later

#include "game/moves.h"

#include <cassert>

namespace
{

// Decides whether a half-move may be made and carries it out on the board. PlayMove and CheckMove
// share one set of tests, so they refuse the same moves for the same reasons. PlayMove then writes
// the notation, adjusts promotions while the pieces still stand on their old squares, and only
// after that transfers them. Castling is driven by a table of four rows, matched against the
// position both when a move is played and when a written castling is turned back into a move.
struct TCastling {
    TSquare from, to;
    std::int32_t volkhv;
    TSquare partner;
    std::int32_t partnerCode;
    TSquare passedOver;
    int emptyFrom, emptyTo; // files that must be empty on the home rank
    const char* notation;
};

constexpr TCastling kCastlings[] = {
    {{5, 1}, {7, 1}, kWhiteVolkhv, {8, 1}, kWhiteTypeOne, {6, 1}, 6, 7, "0 - 0"},
    {{5, 1}, {3, 1}, kWhiteVolkhv, {1, 1}, kWhiteTypeOne, {4, 1}, 2, 4, "0 - 0 - 0"},
    {{5, 8}, {7, 8}, kBlackVolkhv, {8, 8}, kBlackTypeOne, {6, 8}, 6, 7, "0 - 0"},
    {{5, 8}, {3, 8}, kBlackVolkhv, {1, 8}, kBlackTypeOne, {4, 8}, 2, 4, "0 - 0 - 0"},
};

// Only the present position counts: volkhv and partner must each stand alone on their squares,
// with the files between them empty. The result points into the static table, so it stays valid
// and can be compared by address; null means an ordinary move.
const TCastling* findCastling(const TBoard& board, const TMove& move)
{
    const TCell& source = board(move.From);
    for (const TCastling& c : kCastlings) {
        if (!(move.From == c.from && move.To == c.to))
            continue;
        if (source.Count != 1 || source.Stack(1) != c.volkhv)
            continue;
        const TCell& partner = board(c.partner);
        if (partner.Count != 1 || partner.Stack(1) != c.partnerCode)
            continue;
        bool clear = true;
        // On the long side this covers files 2 to 4, so file 2, which only the partner crosses,
        // must be empty too.
        for (int file = c.emptyFrom; file <= c.emptyTo; ++file)
            clear = clear && board(file, c.from.rank).Count == 0;
        if (clear)
            return &c;
    }
    return nullptr;
}

void appendSquare(std::string& text, TSquare s, const TFileLetters& letters)
{
    text.push_back(letters[static_cast<std::size_t>(s.file)]);
    text.append(std::to_string(s.rank));
}

// A warrior that stands on its far rank: rank 8 for White, 1 for Black.
bool onFarRank(std::int32_t code, int rank)
{
    return (rank == 8 && PieceClass(code) == WhiteWarrior) || (rank == 1 && PieceClass(code) == BlackWarrior);
}

TRefusal check(const TBoard& board, const TMove& move, const TTurnState& turn)
{
    // Has to come first: the lookups below need squares on the board and heights within the slots,
    // which only this test ensures.
    if (!MoveIsWellFormed(board, move))
        return TRefusal::Malformed;
    const std::int32_t movingTop = board(move.From).Top();
    const std::int32_t destTop = board(move.To).Top();
    if (turn.WaitingForPeer && !turn.FromPeer)
        return TRefusal::NotYourTurn;
    if (turn.ServerWithoutClient)
        return TRefusal::NoClientYet;
    // A peer moves only on its own turn: otherwise it could move for us.
    if (turn.FromPeer && !turn.WaitingForPeer && !turn.HandingOver)
        return TRefusal::PeerOutOfTurn;
    // The top piece alone decides whose tower it is, whatever lies beneath it. Half-move 7 is odd,
    // so a tower with a Black top is refused.
    const bool whiteToMove = turn.MoveNumber % 2 != 0;
    if (whiteToMove && IsBlackCode(movingTop))
        return TRefusal::WhiteToMove;
    if (!whiteToMove && !IsBlackCode(movingTop))
        return TRefusal::BlackToMove;
    if (IsVolkhv(destTop))
        return TRefusal::OntoVolkhv;
    return TRefusal::None;
}

} // namespace

bool MoveIsWellFormed(const TBoard& board, const TMove& move)
{
    if (!IsOnBoard(move.From) || !IsOnBoard(move.To) || move.From == move.To)
        return false;
    const TCell& source = board(move.From);
    const TCell& dest = board(move.To);
    if (source.Count < 1 || source.Count > kMaxTower || dest.Count < 0)
        return false;
    // Room is counted after the transfer: 12 pieces onto a tower of 20 would make 32, one over the
    // limit.
    return move.Taken >= 1 && move.Taken <= source.Count && dest.Count + move.Taken <= kMaxTower;
}

// Both sides write their castlings alike, so the volkhv's code picks the row. Comparing addresses
// makes sure the position matched that very row. Whose turn it is plays no part.
std::optional<TMove> CastlingMove(const TBoard& board, bool white, std::string_view notation)
{
    for (const TCastling& c : kCastlings) {
        if (notation != c.notation || (c.volkhv == kWhiteVolkhv) != white)
            continue;
        const TMove move {c.from, c.to, 1};
        if (findCastling(board, move) == &c)
            return move;
    }
    return std::nullopt;
}

// With 5 pieces on the source, 3 on the destination and 2 taken, source slots 4 and 5 go to
// destination slots 4 and 5. Vacated slots are zeroed because TowerIsOk demands zeros above the
// height. Nothing is checked here: the caller must ensure different squares, enough pieces and
// enough room.
void TransferPieces(TBoard& board, TSquare from, TSquare to, std::int32_t taken)
{
    TCell& source = board(from);
    TCell& dest = board(to);
    const std::int32_t s = source.Count;
    const std::int32_t d = dest.Count;
    for (std::int32_t i = 1; i <= taken; ++i) {
        dest.Stack(d + i) = source.Stack(s - taken + i);
        source.Stack(s - taken + i) = 0;
    }
    dest.Count += taken;
    source.Count -= taken;
}

TRefusal CheckMove(const TBoard& board, const TMove& move, const TTurnState& turn)
{
    return check(board, move, turn);
}

TMoveResult PlayMove(TBoard& board, const TMove& move, const TTurnState& turn, const TFileLetters& letters)
{
    TMoveResult result;
    result.Refusal = check(board, move, turn);
    if (result.Refusal != TRefusal::None)
        return result;
#ifndef NDEBUG
    // A move never turns a board of a game into something else.
    const bool wasOk = BoardIsOk(board);
#endif

    TCell& source = board(move.From);
    TCell& dest = board(move.To);
    const std::int32_t sourceCount = source.Count;
    const std::int32_t destCount = dest.Count;
    // Both tops are read before any promotion or demotion alters the slots.
    const std::int32_t movingTop = source.Top();
    const std::int32_t destTop = dest.Top();

    std::string& notation = result.Notation;
    appendSquare(notation, move.From, letters);
    // The count is written only when part of the tower stays behind: 2 of 3 pieces give "(2)", all
    // 3 give no bracket. MoveFromNotation reads a missing count as the whole tower.
    if (sourceCount > 1 && move.Taken < sourceCount) {
        notation.push_back('(');
        notation.append(std::to_string(move.Taken));
        notation.push_back(')');
    }
    notation.append(destCount != 0 ? " : " : " - ");
    appendSquare(notation, move.To, letters);

    // A promoted warrior that is about to be covered loses its promotion.
    if (IsPromoted(destTop))
        dest.Stack(destCount) = Demote(destTop);

    // A warrior reaching the far rank on top of the moving pieces.
    if (onFarRank(movingTop, move.To.rank))
        source.Stack(sourceCount) = Promote(movingTop);

    // A warrior left on top of the source on the far rank.
    if (move.Taken < sourceCount) {
        // With 4 pieces and 1 taken this is slot 3, the new top. The index uses the old height, so
        // it must be found before the transfer.
        std::int32_t& uncovered = source.Stack(sourceCount - move.Taken);
        if (onFarRank(uncovered, move.From.rank))
            uncovered = Promote(uncovered);
    }

    // Looked up before anything is transferred, since the match needs the volkhv still on its
    // starting square.
    if (const TCastling* c = findCastling(board, move)) {
        TransferPieces(board, move.From, move.To, 1);
        TransferPieces(board, c->partner, c->passedOver, 1);
        result.Castling = true;
        result.CastlingSquares = {move.From, move.To, c->partner, c->passedOver};
        // Replaces the text with squares built above.
        result.Notation = c->notation;
    } else {
        TransferPieces(board, move.From, move.To, move.Taken);
    }
#ifndef NDEBUG
    assert(!wasOk || BoardIsOk(board));
#endif
    return result;
}
