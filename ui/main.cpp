// SPDX-License-Identifier: GPL-3.0-or-later

#include "ui/application.h"
#include "ui/commandline.h"
#include "ui/shutdownsignals.h"

#include <QApplication>

int main(int argc, char** argv)
{
    QCoreApplication::setApplicationVersion(QString::fromLatin1(kProgramVersion));
    if (const TStartCheck check = checkCommandLine(argc, argv); !check.run)
        return check.exitCode;

    QApplication app(argc, argv);
    configureApplication(app);
    TWindows windows;
    // At logout the desktop ends the program as "Выход" would: settings
    // written, snapshot file removed, connection closed.
    watchShutdownSignals(&app, [&windows] { windows.Form1.close(); });
    windows.Form1.show();
    return QApplication::exec();
}
