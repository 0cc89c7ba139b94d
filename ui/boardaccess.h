// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <functional>

class QAccessibleEvent;

// Screen readers see the board picture as a table of 8 x 8 cells, row by
// row from the top as drawn, each cell named by its square and its tower,
// the cursor's cell focused; and the tower view by the words the window
// gives it. Installs the interfaces once; later calls do nothing.
void InstallBoardAccessibility();

// Tells screen readers of a change: the board's focused cell, the tower
// view's words, an announcement. Qt passes events on only while a screen
// reader listens; a listener set here hears each one first, whether or not
// one does (tests see what would be said). Returns the previous listener.
void TellScreenReaders(QAccessibleEvent& event);
using TAccessListener = std::function<void(QAccessibleEvent&)>;
TAccessListener setAccessListener(TAccessListener listener);
