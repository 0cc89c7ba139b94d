// SPDX-License-Identifier: GPL-3.0-or-later

// The yardstick for start-up: a bare main window with one label, from start
// until its first frame is on the screen.
#include "bench/firstframe.h"

#include <QApplication>
#include <QLabel>
#include <QMainWindow>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QMainWindow window;
    window.setCentralWidget(new QLabel(QStringLiteral("Бурмоны")));
    window.resize(875, 640);
    TFirstFrame firstFrame(window);
    window.show();
    return QApplication::exec();
}
