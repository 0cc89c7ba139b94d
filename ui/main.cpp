// SPDX-License-Identifier: GPL-3.0-or-later

#include "ui/application.h"
#include "ui/commandline.h"
#include "ui/programversion.h"
#include "ui/shutdownsignals.h"
#include "ui/startscale.h"

#include "files/settingsfile.h"

#include <QApplication>
#include <QFileInfo>
#include <QWidget>

int main(int argc, char** argv)
{
    QCoreApplication::setApplicationVersion(QString::fromLatin1(kProgramVersion));
    const TStartCheck check = checkCommandLine(argc, argv);
    if (!check.run)
        return check.exitCode;

    // The scale chosen in the menu is Qt's to apply, and Qt reads it only as
    // the application object is made: the settings file is read first, once,
    // and handed to the window with the scale the start settled on.
    TStartSettings start = ReadStartSettings({}, QFileInfo(QString::fromLocal8Bit(argv[0])).fileName());
    TScaledApplication scaled(argc, argv, ReadScale(start.File));
    start.Scale = scaled.scale();
    QApplication& app = scaled.app();
    configureApplication(app);
    // At logout the desktop ends the program as "Выход" would: settings
    // written, snapshot file removed, connection closed. The signals are
    // caught before the windows are made, so that one arriving while they
    // are made waits for the event loop instead of killing the program
    // half-way (the kept game's lock and files left behind).
    TWindows* made = nullptr;
    watchShutdownSignals(&app, [&made] {
        if (made)
            made->mainWindow().close();
        else
            QCoreApplication::quit();
    });
    TWindows windows({}, &start);
    made = &windows;
    windows.mainWindow().show();
    if (!check.recordFile.isEmpty())
        windows.openRecordWhenRunning(check.recordFile);
    if (check.invite)
        windows.inviteWhenRunning();
    if (!check.joinCode.isEmpty())
        windows.joinWhenRunning(check.joinCode);
    return QApplication::exec();
}
