// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <functional>

class QObject;

// Ends the program as "Выход" does when the desktop or a terminal asks it
// to (SIGTERM at logout, SIGINT, SIGHUP): the handler only writes a byte to
// a pipe, and the event loop reads it there and calls `onSignal`.
void watchShutdownSignals(QObject* owner, std::function<void()> onSignal);
