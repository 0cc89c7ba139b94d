// SPDX-License-Identifier: GPL-3.0-or-later
// Games that outlive the window: a saved record opened and played on, and
// the game in progress kept on the disk and continued by the next copy.
#include "files/moverecordfile.h"
#include "tests/windowhelpers.h"

#include <QDateTime>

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

// What the window keeps of a game: its kept file as the window has it.
QByteArray keptFile(TForm1& form, const QString& programFolder)
{
    form.flushKeptGame();
    return readAll(QDir(programFolder).filePath(QStringLiteral("state/game-1.txt")));
}

bool setAge(const QString& path, qint64 seconds)
{
    QFile file(path);
    return file.open(QIODevice::ReadWrite)
        && file.setFileTime(QDateTime::currentDateTime().addSecs(-seconds), QFileDevice::FileModificationTime);
}

// The first `halfMoves` half-moves of kGame as a saved record.
QByteArray recordOf(int halfMoves)
{
    QByteArray bytes;
    for (int i = 0; i < halfMoves; ++i) {
        if (i % 2 == 0)
            bytes += QByteArray::number(i / 2 + 1) + " | ";
        bytes += QByteArray(kGame[i].first) + " - " + kGame[i].second + " | ";
        if (i % 2 == 1 || i + 1 == halfMoves)
            bytes += "\r\n";
    }
    return bytes;
}

enum class TStateTrouble { FullDisk, ReadOnly, VanishesMidGame };

} // namespace

Q_DECLARE_METATYPE(TStateTrouble)

class TestOpenGame : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase() { configureTestApplication(); }
    void savedGameOpensAsPlayed();
    void refusedFileChangesNothing();
    void keptFileIsTheRecord();
    void gameOfAKilledCopyContinues();
    void continuesTheNewestLeftGame_data();
    void continuesTheNewestLeftGame();
    void stateFolderInTrouble_data();
    void stateFolderInTrouble();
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

// After every change of the game, made, taken back, opened or begun anew,
// the kept file is a record that reads back as the window's game, and only
// an empty game leaves nothing behind.
void TestOpenGame::keptFileIsTheRecord()
{
    QTemporaryDir dir;
    const QString saved = dir.filePath(QStringLiteral("game.txt"));
    writeAll(saved, recordOf(5));
    FormFixture f;
    TForm1& form = f.form();
    const QString folder = f.programFolder.path();
    const QList<std::pair<const char*, std::function<void()>>> steps = {
        {"White's half-move", [&] { playMove(form, "e2", "e4"); }},
        {"Black's", [&] { playMove(form, "e7", "e5"); }},
        {"White's again", [&] { playMove(form, "g1", "f3"); }},
        {"White's taken back", [&] { form.UndoMove->trigger(); }},
        {"Black's taken back", [&] { form.UndoMove->trigger(); }},
        {"Black's made otherwise", [&] { playMove(form, "d7", "d5"); }},
        {"a record opened", [&] {
             answerDialog(form, saved);
             form.MenuOpenGame->trigger();
         }},
        {"played on", [&] { playMove(form, "d7", "d6"); }},
        {"a new game", [&] { form.New->trigger(); }},
    };
    for (const auto& [name, step] : steps) {
        step();
        const QByteArray kept = keptFile(form, folder);
        const TRecordGame read = ReplayMoveRecord(kept, form.GameState.FileLetters);
        QVERIFY2(read.Error.isEmpty(), name);
        QVERIFY2(read.Game.Record == form.MoveRecord, name);
        QVERIFY2(read.Game.Board == form.GameState.Board, name);
        QCOMPARE(kept, GrowingRecordBytes(form.MoveRecord));
    }
    QVERIFY(f.messages.isEmpty() && f.errors.isEmpty());
    f.windows.reset();
    QVERIFY(!QFileInfo::exists(QDir(folder).filePath(QStringLiteral("state/game-1.txt"))));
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
    form.show();
    // The folder is looked through once the window is up.
    QVERIFY(!form.ContinueGame->isEnabled());
    QTRY_VERIFY(form.ContinueGame->isEnabled());
    form.ContinueGame->trigger();
    QCOMPARE(form.GameState.MoveNumber, 4);
    QCOMPARE(rowsOf(form.MoveRecord).last(), (QStringList {"2", "g1 - f3"}));
    QVERIFY(!QFileInfo::exists(left));
    QVERIFY(!form.ContinueGame->isEnabled());
    // Its own file now holds the game.
    QVERIFY(form.flushKeptGame());
    QCOMPARE(readAll(QDir(state).filePath(QStringLiteral("game-2.txt"))),
        QByteArray("1 | e2 - e4 | e7 - e5 | \r\n2 | g1 - f3 | "));
    QVERIFY(f.messages.isEmpty() && f.errors.isEmpty());
}

void TestOpenGame::continuesTheNewestLeftGame_data()
{
    // Left games by number: their half-moves and how many seconds ago they
    // were last written; the game continued is the newest one's.
    QTest::addColumn<QList<int>>("numbers");
    QTest::addColumn<QList<int>>("halfMoves");
    QTest::addColumn<QList<int>>("ages");
    QTest::addColumn<int>("continued");

    QTest::newRow("the newest has the highest number") << QList<int> {1, 2, 3} << QList<int> {1, 2, 3}
                                                       << QList<int> {300, 200, 100} << 3;
    QTest::newRow("the newest has the lowest number") << QList<int> {1, 2, 3} << QList<int> {1, 2, 3}
                                                      << QList<int> {10, 200, 100} << 1;
    QTest::newRow("numbers past 9") << QList<int> {2, 9, 10} << QList<int> {4, 5, 6} << QList<int> {300, 100, 20}
                                    << 10;
}

// Several copies left games behind: "Продолжить прерванную партию" takes up
// the one written last, whatever its number, and the others stay.
void TestOpenGame::continuesTheNewestLeftGame()
{
    QFETCH(QList<int>, numbers);
    QFETCH(QList<int>, halfMoves);
    QFETCH(QList<int>, ages);
    QFETCH(int, continued);

    const auto game = [](const QString& folder, int n) {
        return QDir(folder).filePath(QStringLiteral("state/game-%1.txt").arg(n));
    };
    int expected = 0;
    FormFixture f([&](const QString& folder) {
        QVERIFY(QDir().mkpath(QDir(folder).filePath(QStringLiteral("state"))));
        for (qsizetype i = 0; i < numbers.size(); ++i) {
            writeAll(game(folder, numbers[i]), recordOf(halfMoves[i]));
            QVERIFY(setAge(game(folder, numbers[i]), ages[i]));
            if (numbers[i] == continued)
                expected = halfMoves[i];
        }
    });
    TForm1& form = f.form();
    QTRY_VERIFY(form.ContinueGame->isEnabled());
    form.ContinueGame->trigger();
    QCOMPARE(form.GameState.MoveNumber, expected + 1);
    for (const int n : numbers)
        QCOMPARE(QFileInfo::exists(game(f.programFolder.path(), n)), n != continued);
    QVERIFY(f.messages.isEmpty() && f.errors.isEmpty());
}

void TestOpenGame::stateFolderInTrouble_data()
{
    QTest::addColumn<TStateTrouble>("trouble");
    QTest::newRow("on a full disk") << TStateTrouble::FullDisk;
    QTest::newRow("read-only") << TStateTrouble::ReadOnly;
    QTest::newRow("vanishes mid-game") << TStateTrouble::VanishesMidGame;
}

// A state folder where the game can't be kept costs one notice that says
// why and where; the game plays on, with no box, and what was kept before
// the trouble is not lost.
void TestOpenGame::stateFolderInTrouble()
{
    QFETCH(TStateTrouble, trouble);
    std::unique_ptr<TSmallDisk> disk;
    FormFixture f([&](const QString& folder) {
        if (trouble == TStateTrouble::VanishesMidGame)
            return;
        disk = std::make_unique<TSmallDisk>(QDir(folder).filePath(QStringLiteral("state")),
            trouble == TStateTrouble::FullDisk ? TSmallDisk::TKind::Full : TSmallDisk::TKind::ReadOnly);
    });
    if (disk && !disk->skip.isEmpty())
        QSKIP(qPrintable(disk->skip));
    TForm1& form = f.form();
    const QString state = QDir(f.programFolder.path()).filePath(QStringLiteral("state"));
    for (int i = 0; i < 4; ++i)
        playMove(form, kGame[i].first, kGame[i].second);
    if (trouble == TStateTrouble::VanishesMidGame) {
        QVERIFY(form.flushKeptGame());
        QVERIFY(QDir(state).removeRecursively());
    }
    // The rest of the game, with a half-move taken back and made again.
    for (int i = 4; i < kGame.size(); ++i)
        playMove(form, kGame[i].first, kGame[i].second);
    form.UndoMove->trigger();
    playMove(form, kGame.last().first, kGame.last().second);
    QCOMPARE(form.GameState.MoveNumber, int(kGame.size()) + 1);

    form.flushKeptGame();
    QTRY_COMPARE(notices(form).size(), 1);
    QCoreApplication::processEvents();
    QCOMPARE(notices(form).size(), 1);
    const QString notice = notices(form).constFirst();
    QVERIFY2(notice.startsWith(QStringLiteral("] Партия не сохраняется: Ошибка ввода-вывода в файле ") + state),
        qPrintable(notice));
    const QString why = trouble == TStateTrouble::FullDisk ? QStringLiteral("на диске нет места")
        : trouble == TStateTrouble::VanishesMidGame        ? QStringLiteral("нет такого файла или папки")
        : qEnvironmentVariableIsSet("BURMONY_OWN_MOUNTS")  ? QStringLiteral("файловая система доступна только для чтения")
                                                           : QStringLiteral("нет прав доступа");
    QVERIFY2(notice.endsWith(why + QLatin1Char('.')), qPrintable(notice));
    QVERIFY(f.messages.isEmpty() && f.errors.isEmpty());
}

QTEST_MAIN(TestOpenGame)
#include "tst_opengame.moc"
