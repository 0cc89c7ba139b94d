// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

// What screen readers are given beyond Qt's own: the board picture as its
// cells (boardcells.h), the move record as the table Qt gives for its own
// (recordaccess.h), the tower view by the words the window gives it, the
// notes that say things at once (announcer.h) and the menu entries with
// check marks (menuaccess.h). The one place that knows them all:
// installs their interfaces once, ahead of Qt's own; later calls do
// nothing. The window calls it before it makes any of them.
void InstallAccessibleInterfaces();
