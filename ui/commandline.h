// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QString>

// What the command line asks of a start: the window, or an answer printed
// and the program ended with `exitCode`; with the window, the saved record
// to open once it is up (empty: none), as the file manager names it.
struct TStartCheck {
    bool run = true;
    int exitCode = 0;
    QString recordFile;
    // Serve by an invitation code, printed on standard output as
    // "Код приглашения: CODE"; or join by the code given.
    bool invite = false;
    QString joinCode;
};

// Answers --help, --help-all (which lists Qt's own options too) and
// --version, accepts Qt's own options (-platform, -style, ...) for the
// application to take, --invite or --join CODE, and one file, a saved
// record, as a path or a file URL, and refuses anything else with the usage
// and status 1. None of this opens a window or needs a display.
TStartCheck checkCommandLine(int argc, char** argv);
