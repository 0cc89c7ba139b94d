// SPDX-License-Identifier: GPL-3.0-or-later
// Games that outlive the window: a saved record opened and played on, and
// the game in progress kept on the disk and continued by the next copy.
#include "files/moverecordfile.h"
#include "tests/windowhelpers.h"

#include <QAction>
#include <QFile>
#include <QFileDialog>
#include <QLabel>
#include <QLockFile>
#include <QProcess>
#include <QTemporaryDir>

namespace
{

qint64 fileSize(const QString& path)
{
    return QFileInfo::exists(path) ? QFileInfo(path).size() : -1;
}

QByteArray readAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void writeAll(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

// Chooses `path` in the next file dialog.
void answerDialog(TForm1& form, const QString& path)
{
    form.execSaveDialog = [path](QFileDialog&) { return path; };
}

const QList<std::pair<const char*, const char*>> kGame = {{"e2", "e4"}, {"e7", "e5"}, {"g1", "f3"},
    {"b8", "c6"}, {"f1", "e2"}, {"d7", "d6"}, {"e4", "e5"}, {"d6", "d5"}, {"e5", "d5"}};

} // namespace

class TestOpenGame : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase() { configureTestApplication(); }
    void savedGameOpensAsPlayed();
    void refusedFileChangesNothing();
    void keptAfterEveryHalfMove();
    void gameOfAKilledCopyContinues();
};

// A game saved and opened again: the same board, record and turn, Undo
// takes the opened half-moves back one by one, and play goes on.
void TestOpenGame::savedGameOpensAsPlayed()
{
    QTemporaryDir dir;
    const QString saved = dir.filePath(QStringLiteral("game.txt"));
    TBoard board;
    TMoveRecord record;
    {
        FormFixture f;
        TForm1& form = f.form();
        for (const auto& [from, to] : kGame)
            playMove(form, from, to);
        answerDialog(form, saved);
        form.MenuSaveGame->trigger();
        board = form.GameState.Board;
        record = form.MoveRecord;
    }
    FormFixture f;
    TForm1& form = f.form();
    playMove(form, "a2", "a3"); // something to replace
    answerDialog(form, saved);
    form.MenuOpenGame->trigger();
    QVERIFY(f.errors.isEmpty());
    QVERIFY(form.GameState.Board == board);
    QVERIFY(form.MoveRecord == record);
    QCOMPARE(form.TurnView->rowCount(), 5);
    QCOMPARE(form.GameState.MoveNumber, 10);
    QCOMPARE(form.Label14->text(), QStringLiteral("чёрных"));
    QCOMPARE(fileSize(form.snapshotPath()), 9 * 8448);
    QVERIFY(form.UndoMove->isEnabled());
    QCOMPARE(form.PlayedMoves.size(), std::size_t(9));

    form.UndoMove->trigger();
    form.UndoMove->trigger();
    QCOMPARE(rowsOf(form.MoveRecord).last(), (QStringList {"4", "e4 : e5"}));
    form.RedoMove->trigger();
    form.RedoMove->trigger();
    QVERIFY(form.GameState.Board == board);
    QVERIFY(form.MoveRecord == record);
    playMove(form, "c6", "d4");
    QCOMPARE(form.GameState.MoveNumber, 11);
}

void TestOpenGame::refusedFileChangesNothing()
{
    QTemporaryDir dir;
    const QString bad = dir.filePath(QStringLiteral("bad.txt"));
    writeAll(bad, "1 | e2 - e4 | e7 - e5 | \r\n2 | e4 - e5 | \r\n");
    FormFixture f;
    TForm1& form = f.form();
    playMove(form, "d2", "d4");
    const TBoard before = form.GameState.Board;
    const QByteArray snapshots = readAll(form.snapshotPath());
    answerDialog(form, bad);
    form.MenuOpenGame->trigger();
    QCOMPARE(f.messages.size(), 1);
    QVERIFY2(f.messages[0].startsWith(QStringLiteral("Строка 2: ")), qPrintable(f.messages[0]));
    QVERIFY(form.GameState.Board == before);
    QCOMPARE(form.GameState.MoveNumber, 2);
    QCOMPARE(rowsOf(form.MoveRecord), (QList<QStringList> {{"1", "d2 - d4"}}));
    QCOMPARE(readAll(form.snapshotPath()), snapshots);
    // On a client it is not offered.
    form.NetPlay->assumeState(TNetState::Connected);
    QVERIFY(!form.MenuOpenGame->isEnabled());
}

// After every half-move, made or taken back, the record of the game is on
// the disk; a new game empties it, and an empty game leaves nothing behind.
void TestOpenGame::keptAfterEveryHalfMove()
{
    FormFixture f;
    const QString state = QDir(f.programFolder.path()).filePath(QStringLiteral("state"));
    TForm1& form = f.form();
    const QString kept = QDir(state).filePath(QStringLiteral("game-1.txt"));
    auto keptBytes = [&] {
        QTest::qWait(0);
        return readAll(kept);
    };
    playMove(form, "e2", "e4");
    QTRY_COMPARE(keptBytes(), QByteArray("1 | e2 - e4 | \r\n"));
    playMove(form, "e7", "e5");
    QTRY_COMPARE(keptBytes(), QByteArray("1 | e2 - e4 | e7 - e5 | \r\n"));
    form.UndoMove->trigger();
    QTRY_COMPARE(keptBytes(), QByteArray("1 | e2 - e4 | \r\n"));
    form.New->trigger();
    QTRY_COMPARE(keptBytes(), QByteArray());
    f.windows.reset();
    QVERIFY(!QFileInfo::exists(kept));
}

// A copy killed mid-game leaves its game behind; the next copy offers it,
// and once continued it is that copy's own.
void TestOpenGame::gameOfAKilledCopyContinues()
{
    FormFixture f;
    const QString state = QDir(f.programFolder.path()).filePath(QStringLiteral("state"));
    QVERIFY(QDir().mkpath(state));
    // What a killed copy leaves: its game, and a lock whose process is gone.
    QProcess gone;
    gone.start(QStringLiteral("true"));
    QVERIFY(gone.waitForStarted());
    const qint64 pid = gone.processId();
    QVERIFY(gone.waitForFinished());
    const QString left = QDir(state).filePath(QStringLiteral("game-7.txt"));
    writeAll(left, "1 | e2 - e4 | e7 - e5 | \r\n2 | g1 - f3 | \r\n");
    {
        // Qt writes the lock as a copy would; its process id is then one
        // that has ended.
        QLockFile real(left + QStringLiteral(".lock"));
        QVERIFY(real.tryLock(0));
        QList<QByteArray> lines = readAll(left + QStringLiteral(".lock")).split('\n');
        real.unlock();
        lines[0] = QByteArray::number(pid);
        writeAll(left + QStringLiteral(".lock"), lines.join('\n'));
    }

    TWindows second(f.programFolder.path());
    TForm1& form = second.Form1;
    QVERIFY(form.ContinueGame->isEnabled());
    form.ContinueGame->trigger();
    QCOMPARE(form.GameState.MoveNumber, 4);
    QCOMPARE(rowsOf(form.MoveRecord).last(), (QStringList {"2", "g1 - f3"}));
    QVERIFY(!QFileInfo::exists(left));
    QVERIFY(!form.ContinueGame->isEnabled());
    // Its file now holds the game.
    QTRY_COMPARE(readAll(QDir(state).filePath(QStringLiteral("game-2.txt"))),
        QByteArray("1 | e2 - e4 | e7 - e5 | \r\n2 | g1 - f3 | \r\n"));
    QVERIFY(f.messages.isEmpty() && f.errors.isEmpty());
}

QTEST_MAIN(TestOpenGame)
#include "tst_opengame.moc"
