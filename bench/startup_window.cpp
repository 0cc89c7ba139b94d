// The program's start-up as a user meets it: the three windows made and the
// main one shown, from start until its first frame (the first game drawn) is
// on the screen.
#include "bench/firstframe.h"
#include "ui/application.h"

#include <QApplication>
#include <QTemporaryDir>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    configureApplication(app);
    QTemporaryDir folder;
    TWindows windows(folder.path());
    TFirstFrame firstFrame(windows.Form1);
    windows.Form1.show();
    return QApplication::exec();
}
