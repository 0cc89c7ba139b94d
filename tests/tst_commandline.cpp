// SPDX-License-Identifier: GPL-3.0-or-later

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>

// The built program as a user starts it: from the command line, and ended
// by the desktop.
class TestCommandLine : public QObject
{
    Q_OBJECT
private slots:
    void answersWithoutWindow_data();
    void answersWithoutWindow();
    void signalEndsLikeExit_data();
    void signalEndsLikeExit();
};

namespace
{

// The program with no display at all: whatever tried to open a window would fail.
QProcessEnvironment withoutDisplay()
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove(QStringLiteral("DISPLAY"));
    env.remove(QStringLiteral("WAYLAND_DISPLAY"));
    env.remove(QStringLiteral("QT_QPA_PLATFORM"));
    return env;
}

} // namespace

void TestCommandLine::answersWithoutWindow_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("out"); // expected start of standard output
    QTest::addColumn<QString>("err"); // expected start of standard error
    QTest::addColumn<bool>("qtOptions"); // whether Qt's own options are listed
    QTest::newRow("version") << QStringList {"--version"} << 0 << "Burmony 0.67\n"
                             << "" << false;
    QTest::newRow("version, short") << QStringList {"-v"} << 0 << "Burmony 0.67\n"
                                    << "" << false;
    QTest::newRow("help") << QStringList {"--help"} << 0 << "Использование: "
                          << "" << false;
    QTest::newRow("help among Qt's options")
        << QStringList {"-style", "fusion", "-h"} << 0 << "Использование: "
        << "" << false;
    QTest::newRow("help with Qt's options") << QStringList {"--help-all"} << 0 << "Использование: "
                                            << "" << true;
    QTest::newRow("help with Qt's options, one dash, among them")
        << QStringList {"-platform", "offscreen", "-help-all"} << 0 << "Использование: "
        << "" << true;
    QTest::newRow("unknown option") << QStringList {"--frobnicate"} << 1 << ""
                                    << "Неизвестный параметр «frobnicate».\n\nИспользование: " << false;
    QTest::newRow("stray argument") << QStringList {"game.txt"} << 1 << ""
                                    << "Неизвестный параметр «game.txt».\n\nИспользование: " << false;
}

void TestCommandLine::answersWithoutWindow()
{
    QFETCH(QStringList, arguments);
    QFETCH(int, exitCode);
    QFETCH(QString, out);
    QFETCH(QString, err);
    QFETCH(bool, qtOptions);
    QProcess program;
    program.setProcessEnvironment(withoutDisplay());
    program.start(QStringLiteral(BURMONY_EXECUTABLE), arguments);
    QVERIFY(program.waitForFinished(20000));
    QCOMPARE(program.exitStatus(), QProcess::NormalExit);
    QCOMPARE(program.exitCode(), exitCode);
    const QString stdOut = QString::fromLocal8Bit(program.readAllStandardOutput());
    const QString stdErr = QString::fromLocal8Bit(program.readAllStandardError());
    // An empty expectation means nothing at all is written there.
    QVERIFY2(out.isEmpty() ? stdOut.isEmpty() : stdOut.startsWith(out), qPrintable(stdOut));
    QVERIFY2(err.isEmpty() ? stdErr.isEmpty() : stdErr.startsWith(err), qPrintable(stdErr));
    if (arguments.contains(QStringLiteral("--help")))
        QVERIFY(stdOut.contains(QStringLiteral("--version")));
    // The version is followed by the licence, and by nothing else before it.
    if (out.startsWith(QStringLiteral("Burmony ")))
        QVERIFY2(stdOut.section(QLatin1Char('\n'), 1, 1)
                     .startsWith(QStringLiteral(
                         "Лицензия: GPL-3.0-or-later (GNU GPL версии 3 или любой более поздней)")),
            qPrintable(stdOut));
    for (const char* qtOption : {"--platform <", "--style <", "--display <", "--reverse "})
        QVERIFY2((stdOut + stdErr).contains(QLatin1String(qtOption)) == qtOptions, qtOption);
}

void TestCommandLine::signalEndsLikeExit_data()
{
    QTest::addColumn<int>("signal");
    QTest::newRow("SIGTERM, at logout") << int(SIGTERM);
    QTest::newRow("SIGINT, Ctrl+C") << int(SIGINT);
    QTest::newRow("SIGHUP, terminal closed") << int(SIGHUP);
}

// Ended by a signal, the program shuts down as "Выход" does: its snapshot
// file and lock are gone and the settings file is written.
void TestCommandLine::signalEndsLikeExit()
{
    QFETCH(int, signal);
    QTemporaryDir folder;
    const QString settings
        = QFileInfo(QStringLiteral(BURMONY_EXECUTABLE)).dir().filePath(QStringLiteral("Burmony.ini"));
    QFile::remove(settings);
    QProcess program;
    program.setWorkingDirectory(folder.path());
    program.start(
        QStringLiteral(BURMONY_EXECUTABLE), {QStringLiteral("-platform"), QStringLiteral("offscreen")});
    QVERIFY(program.waitForStarted());
    const QString lock = QDir(folder.path()).filePath(QStringLiteral("Board.hst.lock"));
    QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(lock), 20000);
    QTest::qWait(200); // the window is up and its loop runs
    QCOMPARE(::kill(static_cast<pid_t>(program.processId()), signal), 0);
    QVERIFY(program.waitForFinished(20000));
    QCOMPARE(program.exitStatus(), QProcess::NormalExit);
    QCOMPARE(program.exitCode(), 0);
    QCOMPARE(QDir(folder.path()).entryList(QDir::Files | QDir::Hidden), QStringList());
    QVERIFY(QFile::exists(settings));
}

QTEST_GUILESS_MAIN(TestCommandLine)
#include "tst_commandline.moc"
