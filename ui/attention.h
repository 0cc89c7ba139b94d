// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

class QWidget;

// Asks the desktop at once to draw the user's eye to `window`. A window
// that is not active is marked until the user turns to it. An active one
// is marked too, on X11 through the urgency hint, which stays until
// WithdrawAttention; true when such a mark was set.
bool RequestAttention(QWidget* window);
// Takes back the mark that RequestAttention put on an active window.
void WithdrawAttention(QWidget* window);
