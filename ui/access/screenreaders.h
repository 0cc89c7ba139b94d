// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QAccessible>

#include <functional>

class QAccessibleEvent;
class QAccessibleInterface;
class QWidget;

// The way out to screen readers, which every piece that speaks or changes
// what they are given goes through.

// Tells screen readers of a change: the board's focused cell, the tower
// view's words, a note to say. Qt passes events on only while a screen
// reader listens; a listener set here hears each one first, whether or not
// one does (tests see what would be said). Returns the previous listener.
void TellScreenReaders(QAccessibleEvent& event);
using TAccessListener = std::function<void(QAccessibleEvent&)>;
TAccessListener setAccessListener(TAccessListener listener);

// The interface of a widget of the given role whose name the window gives.
QAccessibleInterface* NamedWidgetInterface(QWidget* widget, QAccessible::Role role, std::function<QString()> name);
