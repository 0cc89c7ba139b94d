// SPDX-License-Identifier: GPL-3.0-or-later

// The program's start-up as a user meets it: the main window made and
// shown, from start until its first frame (the first game drawn) is on the
// screen. It runs in the working folder as the program's folder too,
// and leaves its files there: start it in a folder of its own.
#include "bench/firstframe.h"
#include "ui/application.h"

#include <QApplication>
#include <QDir>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    configureApplication(app);
    TWindows windows(QDir::currentPath());
    TFirstFrame firstFrame(windows.mainWindow());
    windows.mainWindow().show();
    return QApplication::exec();
}
