// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <array>
#include <cassert>
#include <cstddef>
#include <cstdint>

// A square as (file, rank), both 1..8; file 1 is the a-file, rank 1 is
// White's home rank. (0, 0) stands for "no square" in move entry.
struct TSquare {
    std::int32_t file = 0;
    std::int32_t rank = 0;

    friend bool operator==(const TSquare&, const TSquare&) = default;
};

inline bool IsOnBoard(TSquare s)
{
    return s.file >= 1 && s.file <= 8 && s.rank >= 1 && s.rank <= 8;
}

inline constexpr int kMaxTower = 31;

// The tower on one square: its height, up to 31 piece codes and the shade
// of the square (0 white, 1 grey). Stack is 1-based as the game speaks of
// it: Stack(1) is the bottom piece, Stack(Count) the top one; every slot
// above Count holds 0. The snapshot file writes these 33 integers in this
// order, field by field.
struct TCell {
    std::int32_t Count = 0;
    std::array<std::int32_t, kMaxTower> Slots {};
    std::int32_t Shade = 0;

    std::int32_t& Stack(int k)
    {
        assert(k >= 1 && k <= kMaxTower);
        return Slots[static_cast<std::size_t>(k - 1)];
    }
    std::int32_t Stack(int k) const
    {
        assert(k >= 1 && k <= kMaxTower);
        return Slots[static_cast<std::size_t>(k - 1)];
    }
    // The top piece, or 0 for an empty square.
    std::int32_t Top() const { return Count > 0 ? Stack(Count) : 0; }

    friend bool operator==(const TCell&, const TCell&) = default;
};

// The 64 towers, file-major: a1, a2 ... a8, b1 ... h8.
struct TBoard {
    std::array<std::array<TCell, 8>, 8> Cells {};

    TCell& operator()(int file, int rank)
    {
        assert(IsOnBoard({file, rank}));
        return Cells[static_cast<std::size_t>(file - 1)][static_cast<std::size_t>(rank - 1)];
    }
    const TCell& operator()(int file, int rank) const
    {
        assert(IsOnBoard({file, rank}));
        return Cells[static_cast<std::size_t>(file - 1)][static_cast<std::size_t>(rank - 1)];
    }
    TCell& operator()(TSquare s) { return (*this)(s.file, s.rank); }
    const TCell& operator()(TSquare s) const { return (*this)(s.file, s.rank); }

    friend bool operator==(const TBoard&, const TBoard&) = default;
};

// Piece codes. A White code is 1..15: warriors of types 1..5, promoted
// warriors 6..10 (the warrior's code plus 5), pieces of types 1..5 as
// 11..15, of which 15 is the volkhv. A Black code is the White one plus 20.
inline constexpr std::int32_t kBlackOffset = 20;
inline constexpr std::int32_t kPromotionStep = 5;
inline constexpr std::int32_t kWhiteVolkhv = 15;
inline constexpr std::int32_t kBlackVolkhv = kWhiteVolkhv + kBlackOffset;
inline constexpr std::int32_t kWhiteTypeOne = 11;
inline constexpr std::int32_t kBlackTypeOne = kWhiteTypeOne + kBlackOffset;

// The seven classes of a code, as PieceClass gives them.
enum TPieceClass : int {
    NoPiece = 0,
    WhiteWarrior = 1,
    WhitePromoted = 2,
    WhitePiece = 3,
    BlackWarrior = 4,
    BlackPromoted = 5,
    BlackPiece = 6,
};

// The class of a code: 0 for no piece; any code from 16 up counts as Black.
int PieceClass(std::int32_t code);

inline bool IsVolkhv(std::int32_t code)
{
    return code == kWhiteVolkhv || code == kBlackVolkhv;
}

inline bool IsBlackCode(std::int32_t code)
{
    return PieceClass(code) >= BlackWarrior;
}

inline bool IsWarrior(std::int32_t code)
{
    return PieceClass(code) == WhiteWarrior || PieceClass(code) == BlackWarrior;
}

inline bool IsPromoted(std::int32_t code)
{
    return PieceClass(code) == WhitePromoted || PieceClass(code) == BlackPromoted;
}

// The code as White would have it (1..15 for a real piece).
inline std::int32_t WhiteCodeOf(std::int32_t code)
{
    return IsBlackCode(code) ? code - kBlackOffset : code;
}

// The type 1..5 of a warrior, promoted warrior or piece.
inline int TypeOf(std::int32_t code)
{
    return (WhiteCodeOf(code) - 1) % kPromotionStep + 1;
}

inline std::int32_t Promote(std::int32_t warrior)
{
    return warrior + kPromotionStep;
}

inline std::int32_t Demote(std::int32_t promoted)
{
    return promoted - kPromotionStep;
}

// The opening position, with every square's shade.
void InitBoard(TBoard& board);

// The letters a..h of files 1..8 (index 0 is unused).
using TFileLetters = std::array<char, 9>;
TFileLetters MakeFileLetters();

// True when the board could have come out of a game: 32 pieces of the
// opening set (16 a side, each type as often as at the start), and every
// tower as TowerIsOk wants it. Everything loaded from outside is checked
// with it before use.
bool BoardIsOk(const TBoard& board);

// True when the tower on `square` could stand in a game: a count 0..31 with
// zeros above it, piece codes below, a volkhv only on top, the square's own
// shade. What a move can break on the squares it touches.
bool TowerIsOk(const TBoard& board, TSquare square);
