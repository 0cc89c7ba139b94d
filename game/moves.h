// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "game/board.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// Why a move is refused; None when it was carried out.
enum class TRefusal {
    None,
    NotYourTurn, // network play: the opponent is to move
    NoClientYet, // a server with nobody connected
    WhiteToMove, // the moved tower's top piece is Black, White is to move
    BlackToMove, // and the other way round
    OntoVolkhv, // nothing may be put on a volkhv
    Malformed, // off the board, From = To, empty source, bad count
    PeerOutOfTurn, // network play: the peer moved while it is our turn
};

struct TMove {
    TSquare From;
    TSquare To;
    std::int32_t Taken = 0; // pieces taken from the top of the source tower
};

// What the checks need to know of the game and the connection.
struct TTurnState {
    std::int32_t MoveNumber = 1; // odd: White to move
    bool WaitingForPeer = false;
    bool FromPeer = false;
    bool ServerWithoutClient = false; // listening with no client connected
    // The server is handing over a game in progress: its half-moves of
    // both sides come in a row, whoever is to move.
    bool HandingOver = false;
};

struct TMoveResult {
    TRefusal Refusal = TRefusal::None;
    std::string Notation;
    // A castling moves two pieces; its four squares in the order they are
    // to be redrawn: the volkhv's source and destination, the partner's
    // source and destination.
    bool Castling = false;
    std::array<TSquare, 4> CastlingSquares {};
};

// True when the move can be applied without breaking the board: both
// squares on it and different, a tower on the source, 1 <= Taken <= its
// height, and room for the pieces on the destination.
bool MoveIsWellFormed(const TBoard& board, const TMove& move);

// Why the move would be refused, or None; nothing is changed. A peer's
// half-move is checked this way before anything is written for it.
TRefusal CheckMove(const TBoard& board, const TMove& move, const TTurnState& turn);

// Checks the move and, unless it is refused, carries it out on `board`:
// notation, demotion of a covered promoted warrior, promotion, castling or
// the plain transfer. A refused move leaves the board untouched.
TMoveResult PlayMove(TBoard& board, const TMove& move, const TTurnState& turn, const TFileLetters& letters);

// The volkhv's move that PlayMove carries out as the castling written
// `notation` ("0 - 0" or "0 - 0 - 0") for White or Black, when the position
// allows that castling. Reading a saved record needs it: the notation names
// no squares.
std::optional<TMove> CastlingMove(const TBoard& board, bool white, std::string_view notation);

// Moves the top `taken` pieces of `from` onto `to`, keeping their order.
void TransferPieces(TBoard& board, TSquare from, TSquare to, std::int32_t taken);
