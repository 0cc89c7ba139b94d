#include "ui/application.h"

#include <QApplication>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    configureApplication(app);
    TWindows windows;
    windows.Form1.show();
    return QApplication::exec();
}
