#pragma once

#include <array>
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

// The tower on one square: 33 signed 32-bit integers with nothing between
// them, because the snapshot file stores the board as its raw image.
// Stack is 1-based as the game speaks of it: Stack(1) is the bottom piece,
// Stack(Count) the top one; every slot above Count holds 0.
struct TCell {
    std::int32_t Count = 0;
    std::array<std::int32_t, kMaxTower> Slots {};
    std::int32_t Shade = 0;

    std::int32_t& Stack(int k) { return Slots[static_cast<std::size_t>(k - 1)]; }
    std::int32_t Stack(int k) const { return Slots[static_cast<std::size_t>(k - 1)]; }
    // The top piece, or 0 for an empty square.
    std::int32_t Top() const { return Count > 0 ? Stack(Count) : 0; }

    friend bool operator==(const TCell&, const TCell&) = default;
};

static_assert(sizeof(TCell) == 132);
static_assert(offsetof(TCell, Count) == 0);
static_assert(offsetof(TCell, Slots) == 4);
static_assert(offsetof(TCell, Shade) == 128);

// The 64 towers, file-major: a1, a2 ... a8, b1 ... h8.
struct TBoard {
    std::array<std::array<TCell, 8>, 8> Cells {};

    TCell& operator()(int file, int rank)
    {
        return Cells[static_cast<std::size_t>(file - 1)][static_cast<std::size_t>(rank - 1)];
    }
    const TCell& operator()(int file, int rank) const
    {
        return Cells[static_cast<std::size_t>(file - 1)][static_cast<std::size_t>(rank - 1)];
    }
    TCell& operator()(TSquare s) { return (*this)(s.file, s.rank); }
    const TCell& operator()(TSquare s) const { return (*this)(s.file, s.rank); }

    friend bool operator==(const TBoard&, const TBoard&) = default;
};

static_assert(sizeof(TBoard) == 8448);

// Piece codes. White 1..15, Black = White + 20; 15 and 35 are the volkhvs.
inline constexpr std::int32_t kWhiteVolkhv = 15;
inline constexpr std::int32_t kBlackVolkhv = 35;
inline constexpr std::int32_t kWhiteTypeOne = 11;
inline constexpr std::int32_t kBlackTypeOne = 31;

inline bool IsVolkhv(std::int32_t code)
{
    return code == kWhiteVolkhv || code == kBlackVolkhv;
}

// 0 no piece; 1 White warrior, 2 White promoted warrior, 3 White piece;
// 4, 5, 6 the same for Black.
int PieceClass(std::int32_t code);

// The opening position, with every square's shade.
void InitBoard(TBoard& board);

// The letters a..h of files 1..8 (index 0 is unused).
using TFileLetters = std::array<char, 9>;
TFileLetters MakeFileLetters();

// True when the board could have come out of a game: 32 pieces of the
// opening set (16 a side, each type as often as at the start), counts
// 0..31 with zeros above them, a volkhv only on top, shades as set up.
// Everything loaded from outside is checked with it before use.
bool BoardIsOk(const TBoard& board);
