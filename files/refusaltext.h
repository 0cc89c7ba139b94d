// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "game/moves.h"

#include <QString>

// What the user is told when the rules refuse a move: the window shows it
// for a move made at the board or by the peer, and a saved record that
// holds such a move is refused with the same words. Empty for None.
QString RefusalText(TRefusal refusal);
