// SPDX-License-Identifier: GPL-3.0-or-later

#include "game/board.h"

namespace
{

// Codes of the opening position, files a..h, for ranks 1, 2, 7 and 8.
constexpr std::array<std::int32_t, 8> kRank1 = {11, 12, 13, 14, 15, 13, 12, 11};
constexpr std::array<std::int32_t, 8> kRank2 = {1, 2, 3, 4, 5, 3, 2, 1};

// How many pieces of each type 1..5 a side starts with (index 0 unused).
constexpr std::array<int, 6> kTypeCount = {0, 2, 2, 2, 1, 1};

bool isPieceCode(std::int32_t c)
{
    return (c >= 1 && c <= 15) || (c >= 21 && c <= 35);
}

} // namespace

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

bool BoardIsOk(const TBoard& board)
{
    // [side][type]: warriors (plain or promoted) and pieces seen.
    int warriors[2][6] = {};
    int pieces[2][6] = {};
    int total = 0;
    for (int f = 1; f <= 8; ++f) {
        for (int r = 1; r <= 8; ++r) {
            const TCell& cell = board(f, r);
            if (cell.Shade != ((f + r) % 2 == 0 ? 1 : 0))
                return false;
            if (cell.Count < 0 || cell.Count > kMaxTower)
                return false;
            for (int k = 1; k <= kMaxTower; ++k) {
                const std::int32_t c = cell.Stack(k);
                if (k > cell.Count) {
                    if (c != 0)
                        return false;
                    continue;
                }
                if (!isPieceCode(c))
                    return false;
                if (IsVolkhv(c) && k != cell.Count)
                    return false;
                const int side = IsBlackCode(c) ? 1 : 0;
                const bool piece = PieceClass(c) == WhitePiece || PieceClass(c) == BlackPiece;
                ++(piece ? pieces : warriors)[side][TypeOf(c)];
            }
            total += cell.Count;
        }
    }
    if (total != 32)
        return false;
    for (int side = 0; side < 2; ++side) {
        for (int type = 1; type <= 5; ++type) {
            if (warriors[side][type] != kTypeCount[static_cast<std::size_t>(type)]
                || pieces[side][type] != kTypeCount[static_cast<std::size_t>(type)])
                return false;
        }
    }
    return true;
}
