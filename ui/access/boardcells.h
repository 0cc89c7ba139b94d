// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

class QAccessibleInterface;
class TBoardPicture;

// The board picture as screen readers are given it: 8 x 8 cells, row by row
// from the top as drawn, each named by its square and its tower, the
// cursor's cell focused. It is a pane that also answers as a table to
// whoever asks.
QAccessibleInterface* BoardInterface(TBoardPicture* board);
