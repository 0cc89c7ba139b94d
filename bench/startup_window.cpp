// The program's start-up as a user meets it: the three windows made, the
// main one shown and its first events handled (the first game drawn), then
// ended, so that a profiler can count it from start to finish.
#include "ui/application.h"

#include <QApplication>
#include <QTemporaryDir>
#include <QTimer>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    configureApplication(app);
    QTemporaryDir folder;
    TWindows windows(folder.path());
    windows.Form1.show();
    QTimer::singleShot(0, &app, &QCoreApplication::quit);
    return QApplication::exec();
}
