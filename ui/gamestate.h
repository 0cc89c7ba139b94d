// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "game/board.h"

#include <QString>

#include <cstdint>

// The one record of game state, owned by the main window.
struct TGameState {
    TBoard Board {};
    std::int32_t MoveNumber = 0; // 1 at the start of a game; odd: White to move
    bool BlackToMove = false; // the side the indicator shows in local play
    bool WaitingForPeer = false; // network play: the opponent is to move
    bool BoardReversed = false; // drawn from Black's side

    // Move entry.
    bool SelectionActive = false;
    TSquare SelFrom;
    TSquare SelTo;
    std::int32_t SelCount = 0;
    TSquare HoverCell;

    QString MoveText; // notation of the move being executed
    std::int32_t ServerSide = 0; // 1: the server plays White; 0: Black
    std::int32_t FlashTicks = 0; // ticks of the flash timer
    TFileLetters FileLetters {}; // a..h for files 1..8
};
