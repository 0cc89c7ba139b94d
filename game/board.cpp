// SPDX-License-Identifier: GPL-3.0-or-later

#include "game/board.h"

namespace
{

// Codes of the opening position, files a..h, for ranks 1, 2, 7 and 8.
constexpr std::array<std::int32_t, 8> kRank1 = {11, 12, 13, 14, 15, 13, 12, 11};
constexpr std::array<std::int32_t, 8> kRank2 = {1, 2, 3, 4, 5, 3, 2, 1};

// How many pieces of each type 1..5 a side starts with (index 0 unused).
constexpr std::array<int, 6> kTypeCount = {0, 2, 2, 2, 1, 1};

// The gap 16..20 holds no piece, though PieceClass puts those codes with the Black warriors, so
// validity has to be tested here. The upper bound 35 also keeps the codes of a checked tower
// inside BoardIsOk's 36 counters.
bool isPieceCode(std::int32_t c)
{
    return (c >= 1 && c <= 15) || (c >= 21 && c <= 35);
}

} // namespace

// The bounds rise, and each test relies on the ones before it having failed: 27 is not below 26
// but is below 31, so it is BlackPromoted. No code is rejected, whether or not it stands for a
// piece.
int PieceClass(std::int32_t code)
{
    if (code == 0)
        return NoPiece;
    if (code < 6)
        return WhiteWarrior;
    if (code < 11)
        return WhitePromoted;
    if (code < 16)
        return WhitePiece;
    if (code < 26)
        return BlackWarrior;
    if (code < 31)
        return BlackPromoted;
    return BlackPiece;
}

void InitBoard(TBoard& board)
{
    for (int f = 1; f <= 8; ++f) {
        for (int r = 1; r <= 8; ++r) {
            TCell& cell = board(f, r);
            cell.Count = 0;
            cell.Slots.fill(0);
            // For a1, 1 + 1 = 2 is even, so the shade is 1. TowerIsOk works the shade out by the
            // same formula and fails a tower that disagrees, so the two must change together.
            cell.Shade = (f + r) % 2 == 0 ? 1 : 0;
        }
    }
    for (int f = 1; f <= 8; ++f) {
        const std::int32_t piece = kRank1[static_cast<std::size_t>(f - 1)];
        const std::int32_t warrior = kRank2[static_cast<std::size_t>(f - 1)];
        const std::array<std::pair<int, std::int32_t>, 4> placed
            = {{{1, piece}, {2, warrior}, {7, warrior + kBlackOffset}, {8, piece + kBlackOffset}}};
        for (const auto& [rank, code] : placed) {
            board(f, rank).Count = 1;
            board(f, rank).Stack(1) = code;
        }
    }
}

TFileLetters MakeFileLetters()
{
    TFileLetters letters {};
    for (int f = 1; f <= 8; ++f)
        letters[static_cast<std::size_t>(f)] = static_cast<char>('a' + f - 1);
    return letters;
}

bool TowerIsOk(const TBoard& board, TSquare square)
{
    const TCell& cell = board(square);
    if (cell.Shade != ((square.file + square.rank) % 2 == 0 ? 1 : 0))
        return false;
    // Tested before the cast below: a negative count would become a huge index, and one over 31
    // would run past the slots.
    if (cell.Count < 0 || cell.Count > kMaxTower)
        return false;
    const auto count = static_cast<std::size_t>(cell.Count);
    for (std::size_t k = 0; k < count; ++k) {
        const std::int32_t c = cell.Slots[k];
        if (!isPieceCode(c) || (IsVolkhv(c) && k + 1 != count))
            return false;
    }
    for (std::size_t k = count; k < cell.Slots.size(); ++k)
        if (cell.Slots[k] != 0)
            return false;
    return true;
}

bool BoardIsOk(const TBoard& board)
{
    // How often each code stands on the board.
    std::array<int, 36> seen {};
    int total = 0;
    for (int f = 1; f <= 8; ++f) {
        for (int r = 1; r <= 8; ++r) {
            // This has to pass before the codes are tallied: it leaves only 1..15 and 21..35,
            // which all fit as indexes into seen.
            if (!TowerIsOk(board, {f, r}))
                return false;
            const TCell& cell = board(f, r);
            for (int k = 1; k <= cell.Count; ++k)
                ++seen[static_cast<std::size_t>(cell.Stack(k))];
            total += cell.Count;
        }
    }
    if (total != 32)
        return false;
    // Each side has every type as often as at the start, counting a
    // promoted warrior as a warrior.
    for (const std::int32_t side : {0, kBlackOffset}) {
        for (int type = 1; type <= 5; ++type) {
            const auto at = [&](std::int32_t code) { return seen[static_cast<std::size_t>(side + code)]; };
            const int expected = kTypeCount[static_cast<std::size_t>(type)];
            // For Black's type 3, seen[23] + seen[28] must be 2, and so must seen[33], since 11 -
            // 1 + 3 + 20 = 33.
            if (at(type) + at(Promote(type)) != expected || at(kWhiteTypeOne - 1 + type) != expected)
                return false;
        }
    }
    return true;
}
