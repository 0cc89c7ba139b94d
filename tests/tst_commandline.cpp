// SPDX-License-Identifier: GPL-3.0-or-later

#include "game/snapshot.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>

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
    void opensNamedRecord_data();
    void opensNamedRecord();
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

QByteArray readAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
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
    QTest::newRow("two records") << QStringList {"game.txt", "other.txt"} << 1 << ""
                                 << "Можно открыть только одну запись партии, а не 2.\n\nИспользование: "
                                 << false;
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
    // The usage names the record the program opens.
    if (arguments.contains(QStringLiteral("--help")))
        QVERIFY(stdOut.contains(QStringLiteral("--version")));
    if (exitCode != 0 || out.startsWith(QStringLiteral("Использование: ")))
        QVERIFY2((stdOut + stdErr).contains(QStringLiteral(" [файл]\n")), qPrintable(stdOut + stdErr));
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

void TestCommandLine::opensNamedRecord_data()
{
    QTest::addColumn<QByteArray>("record");
    QTest::addColumn<bool>("asUrl");
    QTest::addColumn<int>("halfMoves"); // 0: refused
    QTest::addColumn<QByteArray>("last"); // the last half-move kept
    QTest::newRow("a record") << QByteArray("1 | e2 - e4 | e7 - e5 | \r\n2 | d2 - d4 | \r\n") << false << 3
                              << QByteArray("2 | d2 - d4 |");
    QTest::newRow("a record as a file URL")
        << QByteArray("1 | e2 - e4 | \r\n") << true << 1 << QByteArray("1 | e2 - e4 |");
    QTest::newRow("a record the rules refuse")
        << QByteArray("1 | e7 - e5 | \r\n") << false << 0 << QByteArray();
}

// `Burmony FILE`, as a file manager or the launcher starts it, opens the
// record as "Открыть историю ходов..." does: the game is replayed, a snapshot
// of the board before each half-move goes to the snapshot file, and the
// game is kept. A refused record leaves the first game, with the box that
// says why up over it; the program still ends as "Выход" does. The program
// runs from a folder of its own, as a portable copy, so that the game it
// keeps stays there.
void TestCommandLine::opensNamedRecord()
{
    QFETCH(QByteArray, record);
    QFETCH(bool, asUrl);
    QFETCH(int, halfMoves);
    QFETCH(QByteArray, last);
    QTemporaryDir folder;
    const QDir top(folder.path());
    QVERIFY(top.mkpath(QStringLiteral("program")) && top.mkpath(QStringLiteral("work")));
    const QString program = top.filePath(QStringLiteral("program/Burmony"));
    QVERIFY(QFile::copy(QStringLiteral(BURMONY_EXECUTABLE), program));
    const QString recordPath = top.filePath(QStringLiteral("партия.txt"));
    QFile file(recordPath);
    QVERIFY(file.open(QIODevice::WriteOnly) && file.write(record) == record.size());
    file.close();

    QProcess copy;
    copy.setWorkingDirectory(top.filePath(QStringLiteral("work")));
    copy.start(program,
        {QStringLiteral("-platform"), QStringLiteral("offscreen"),
            asUrl ? QUrl::fromLocalFile(recordPath).toString() : recordPath});
    QVERIFY(copy.waitForStarted());
    // The game is kept once the window has shown its first game, after the
    // record was taken up.
    const QString kept = top.filePath(QStringLiteral("program/state/game-1.txt"));
    QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(kept + QStringLiteral(".lock")), 20000);
    const QString snapshots = top.filePath(QStringLiteral("work/Board.hst"));
    if (halfMoves > 0) {
        QTRY_COMPARE_WITH_TIMEOUT(
            QFileInfo(snapshots).size(), qint64(halfMoves * kSnapshotRecordSize), 20000);
        QTRY_VERIFY_WITH_TIMEOUT(readAll(kept).contains(last), 20000);
    } else {
        QCOMPARE(QFileInfo(snapshots).size(), 0);
        QVERIFY(!QFile::exists(kept) || QFileInfo(kept).size() == 0);
    }
    QCOMPARE(::kill(static_cast<pid_t>(copy.processId()), SIGTERM), 0);
    QVERIFY(copy.waitForFinished(20000));
    QCOMPARE(copy.exitStatus(), QProcess::NormalExit);
    QCOMPARE(copy.exitCode(), 0);
    QVERIFY(!QFile::exists(snapshots));
}

QTEST_GUILESS_MAIN(TestCommandLine)
#include "tst_commandline.moc"
