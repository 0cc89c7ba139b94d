// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

class QAccessibleInterface;
class QObject;

// The screen-reader interface of a menu entry with a check mark: a menu item
// whose name says whether it is on ("Копировать ходы в буфер: выключено";
// "150 %: выбрано" for one of a group of which one is chosen). Qt 6.4 tells a
// screen reader only that an entry is checked, never that it could be, so an
// unchecked option was read like a command; and a screen reader finds an
// entry in its menu only while it is a menu item, so the words carry the
// state. Null for any other object, which keeps Qt's own interface.
QAccessibleInterface* MenuEntryInterface(QObject* object);
