// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QAccessible>

#include <functional>

class QAccessibleEvent;
class QAccessibleInterface;
class QWidget;

// What screen readers are given beyond Qt's own: the board picture as 8 x 8
// cells, row by row from the top as drawn, each named by its square and its
// tower, the cursor's cell focused; the tower view by the words the window
// gives it; the notes that say things at once (announcer.h); and the menu
// entries with check marks (menuaccess.h). Installs the interfaces once,
// ahead of Qt's own; later calls do nothing.
void InstallAccessibleInterfaces();

// The interface of a widget of the given role whose name the window gives.
QAccessibleInterface* NamedWidgetInterface(QWidget* widget, QAccessible::Role role, std::function<QString()> name);

// Tells screen readers of a change: the board's focused cell, the tower
// view's words, a note to say. Qt passes events on only while a screen
// reader listens; a listener set here hears each one first, whether or not
// one does (tests see what would be said). Returns the previous listener.
void TellScreenReaders(QAccessibleEvent& event);
using TAccessListener = std::function<void(QAccessibleEvent&)>;
TAccessListener setAccessListener(TAccessListener listener);
