// SPDX-License-Identifier: GPL-3.0-or-later
// Games that outlive the window: a saved record opened and played on, and
// the game in progress kept on the disk and continued by the next copy.
#include "files/keptgame.h"
#include "files/moverecordfile.h"
#include "tests/windowhelpers.h"

#include <QDateTime>

#include <QAction>
#include <QFile>
#include <QFileDialog>
#include <QLabel>
#include <QLockFile>
#include <QProcess>
#include <QSet>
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
QByteArray keptFile(TForm1& form)
{
    form.flushKeptGame();
    return readAll(form.keptGamePath());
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
    void namedRecordOpensAsChosen_data();
    void namedRecordOpensAsChosen();
    void largeFileReadNoFurtherThanNeeded();
    void keptFileIsTheRecord();
    void gameOfAKilledCopyContinues();
    void continuesTheNewestLeftGame_data();
    void continuesTheNewestLeftGame();
    void stateFolderInTrouble_data();
    void stateFolderInTrouble();
    void newGameLeavesTheGameBehind_data();
    void newGameLeavesTheGameBehind();
    void continuingSwapsTheGames();
    void openingTheRestLeavesNoCopy();
    void stateFolderThatComesBack();
    void fileWithoutHalfMovesRefused_data();
    void fileWithoutHalfMovesRefused();
    void brokenLeftGamePassedOver_data();
    void brokenLeftGamePassedOver();
    void stateFolderMadeAgainUnderRunningCopies_data();
    void stateFolderMadeAgainUnderRunningCopies();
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

// A file larger than any record is read no further than it takes to refuse
// it: a file of 64 MiB (sparse, it takes no room on the disk) gives one
// byte over the largest record, and is refused as too large.
void TestOpenGame::largeFileReadNoFurtherThanNeeded()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("огромная.txt"));
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    QVERIFY(file.write("1 | e2 - e4 | ") > 0);
    QVERIFY(file.resize(qint64(64) * 1024 * 1024));
    file.close();
    QCOMPARE(TForm1::readRecordFile(path).size(), kMaxRecordFileBytes + 1);
    FormFixture f;
    TForm1& form = f.form();
    form.execSaveDialog = [path](QFileDialog&) { return path; };
    form.MenuOpenGame->trigger();
    QCOMPARE(f.messages.size(), 1);
    QCOMPARE(form.GameState.MoveNumber, 1);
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

// A record named at the start (`Burmony FILE`) opens once the window runs,
// as one chosen in the dialog does: the same game, or the same box.
void TestOpenGame::namedRecordOpensAsChosen_data()
{
    QTest::addColumn<QByteArray>("bytes"); // empty: no such file
    QTest::addColumn<int>("moveNumber");
    QTest::newRow("a record") << recordOf(3) << 4;
    QTest::newRow("refused by the rules")
        << QByteArray("1 | e2 - e4 | e7 - e5 | \r\n2 | e4 - e5 | \r\n") << 1;
    QTest::newRow("no such file") << QByteArray() << 1;
}

void TestOpenGame::namedRecordOpensAsChosen()
{
    QFETCH(QByteArray, bytes);
    QFETCH(int, moveNumber);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("партия.txt"));
    if (!bytes.isEmpty())
        writeAll(path, bytes);
    FormFixture chosen;
    answerDialog(chosen.form(), path);
    chosen.form().MenuOpenGame->trigger();
    QCOMPARE(chosen.form().GameState.MoveNumber, moveNumber);

    FormFixture named;
    named.windows->openRecordWhenRunning(path);
    // Nothing before the loop runs.
    QCOMPARE(named.form().GameState.MoveNumber, 1);
    QVERIFY(named.messages.isEmpty() && named.errors.isEmpty());
    if (moveNumber > 1)
        QTRY_COMPARE(named.form().GameState.MoveNumber, moveNumber);
    else
        QTRY_VERIFY(!named.messages.isEmpty() || !named.errors.isEmpty());
    QCOMPARE(named.form().GameState.MoveNumber, moveNumber);
    QCOMPARE(rowsOf(named.form().MoveRecord), rowsOf(chosen.form().MoveRecord));
    QCOMPARE(named.messages, chosen.messages);
    QCOMPARE(named.errors, chosen.errors);
    QCOMPARE(named.messages.size() + named.errors.size(), moveNumber == 1 ? 1 : 0);
}

// After every change of the game, made, taken back, opened or begun anew,
// the kept file is a record that reads back as the window's game; a game
// that an opened record or a new game takes the place of stays behind
// whole, and only an empty game leaves nothing.
void TestOpenGame::keptFileIsTheRecord()
{
    QTemporaryDir dir;
    const QString saved = dir.filePath(QStringLiteral("game.txt"));
    writeAll(saved, recordOf(5));
    FormFixture f;
    TForm1& form = f.form();
    const QString state = QDir(f.programFolder.path()).filePath(QStringLiteral("state"));
    QByteArrayList ended;
    const QList<std::pair<const char*, std::function<void()>>> steps = {
        {"White's half-move", [&] { playMove(form, "e2", "e4"); }},
        {"Black's", [&] { playMove(form, "e7", "e5"); }},
        {"White's again", [&] { playMove(form, "g1", "f3"); }},
        {"White's taken back", [&] { form.UndoMove->trigger(); }},
        {"Black's taken back", [&] { form.UndoMove->trigger(); }},
        {"Black's made otherwise", [&] { playMove(form, "d7", "d5"); }},
        {"a record opened",
            [&] {
                ended << GrowingRecordBytes(form.MoveRecord);
                answerDialog(form, saved);
                form.MenuOpenGame->trigger();
            }},
        {"played on", [&] { playMove(form, "d7", "d6"); }},
        {"a new game",
            [&] {
                ended << GrowingRecordBytes(form.MoveRecord);
                form.New->trigger();
            }},
    };
    for (const auto& [name, step] : steps) {
        step();
        const QByteArray kept = keptFile(form);
        const TRecordGame read = ReplayMoveRecord(kept, form.GameState.FileLetters);
        QVERIFY2(read.Error.isEmpty(), name);
        QVERIFY2(read.Game.Record == form.MoveRecord, name);
        QVERIFY2(read.Game.Board == form.GameState.Board, name);
        QCOMPARE(kept, GrowingRecordBytes(form.MoveRecord));
    }
    QVERIFY(f.messages.isEmpty() && f.errors.isEmpty());
    const QString own = form.keptGamePath();
    f.windows.reset();
    QVERIFY(!QFileInfo::exists(own));
    // The two games that others took the place of wait to be continued.
    QByteArrayList left;
    for (const QString& name : QDir(state).entryList({QStringLiteral("game-*.txt")}, QDir::Files, QDir::Name))
        left << readAll(QDir(state).filePath(name));
    QCOMPARE(left, ended);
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

void TestOpenGame::newGameLeavesTheGameBehind_data()
{
    QTest::addColumn<bool>("serving");
    QTest::newRow("Ctrl+N at one board") << false;
    QTest::newRow("\"Новая игра\" on a server") << true;
}

// A new game ends the one on the board without a question, and the game
// ended stays among those left behind: "Продолжить прерванную партию"
// brings it back, as it was.
void TestOpenGame::newGameLeavesTheGameBehind()
{
    QFETCH(bool, serving);
    FormFixture f;
    TForm1& form = f.form();
    form.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&form));
    for (int i = 0; i < 6; ++i)
        playMove(form, kGame[i].first, kGame[i].second);
    const TBoard board = form.GameState.Board;
    const TMoveRecord record = form.MoveRecord;
    if (serving) {
        form.NetPlay->assumeState(TNetState::ServingClient);
        form.New->trigger();
        form.NetPlay->assumeState(TNetState::Local);
    } else {
        QTest::keySequence(&form, QKeySequence(Qt::CTRL | Qt::Key_N));
    }
    QCOMPARE(form.GameState.MoveNumber, 1);
    QVERIFY(keptFile(form).isEmpty());
    form.offerInterruptedGame();
    QVERIFY(form.ContinueGame->isEnabled());
    form.ContinueGame->trigger();
    QVERIFY(form.GameState.Board == board);
    QVERIFY(form.MoveRecord == record);
    QCOMPARE(keptFile(form), GrowingRecordBytes(record));
    QVERIFY(!form.ContinueGame->isEnabled());
    // A new game on an empty board leaves nothing.
    form.New->trigger();
    form.New->trigger();
    form.offerInterruptedGame();
    form.ContinueGame->trigger();
    QVERIFY(form.MoveRecord == record);
    form.offerInterruptedGame();
    QVERIFY(!form.ContinueGame->isEnabled());
    QVERIFY(f.messages.isEmpty() && f.errors.isEmpty());
}

// Continuing a game left behind while the board holds one swaps the two:
// the board's stays behind in its place.
void TestOpenGame::continuingSwapsTheGames()
{
    FormFixture f([](const QString& folder) {
        QVERIFY(QDir().mkpath(QDir(folder).filePath(QStringLiteral("state"))));
        writeAll(QDir(folder).filePath(QStringLiteral("state/game-9.txt")), recordOf(5));
    });
    TForm1& form = f.form();
    playMove(form, "a2", "a3");
    playMove(form, "a7", "a6");
    const TMoveRecord mine = form.MoveRecord;
    form.ContinueGame->trigger();
    QCOMPARE(form.GameState.MoveNumber, 6);
    form.offerInterruptedGame();
    QVERIFY(form.ContinueGame->isEnabled());
    form.ContinueGame->trigger();
    QVERIFY(form.MoveRecord == mine);
    form.ContinueGame->trigger();
    QCOMPARE(form.GameState.MoveNumber, 6);
    QVERIFY(f.messages.isEmpty() && f.errors.isEmpty());
}

void TestOpenGame::fileWithoutHalfMovesRefused_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::newRow("an empty file") << QByteArray();
    QTest::newRow("blank lines only") << QByteArray("\r\n  \r\n\n");
}

// A file that holds no half-move is refused with a box: the game on the
// board, its kept file and its snapshots stay as they were.
void TestOpenGame::fileWithoutHalfMovesRefused()
{
    QFETCH(QByteArray, bytes);
    QTemporaryDir dir;
    const QString empty = dir.filePath(QStringLiteral("empty.txt"));
    writeAll(empty, bytes);
    FormFixture f;
    TForm1& form = f.form();
    form.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&form));
    for (int i = 0; i < 6; ++i)
        playMove(form, kGame[i].first, kGame[i].second);
    const TBoard board = form.GameState.Board;
    const TMoveRecord record = form.MoveRecord;
    const QByteArray kept = keptFile(form);
    const QByteArray snapshots = readAll(form.snapshotPath());
    answerDialog(form, empty);
    QTest::keySequence(&form, QKeySequence(Qt::CTRL | Qt::Key_O));
    QCOMPARE(f.messages, QStringList {QStringLiteral("В файле нет ни одного хода.")});
    QVERIFY(form.GameState.Board == board);
    QVERIFY(form.MoveRecord == record);
    QCOMPARE(form.GameState.MoveNumber, 7);
    QCOMPARE(keptFile(form), kept);
    QCOMPARE(readAll(form.snapshotPath()), snapshots);
    form.offerInterruptedGame();
    QVERIFY(!form.ContinueGame->isEnabled());
    QVERIFY(f.errors.isEmpty());
}

void TestOpenGame::brokenLeftGamePassedOver_data()
{
    QTest::addColumn<QByteArray>("broken");
    QTest::addColumn<QString>("reason");
    QTest::newRow("a move the rules refuse")
        << QByteArray("1 | e7 - e5 | ") << "строка 1: ход «e7 - e5» невозможен";
    QTest::newRow("rows out of order")
        << QByteArray("1 | e2 - e4 | \r\n3 | g1 - f3 | \r\n") << "строка 1: нет хода черных";
    QTest::newRow("too large") << QByteArray(1024 * 1024 + 1, 'x') << "файл слишком велик";
}

// The newest game left behind can't be read: it is named once, with the
// reason, and passed over for the next one, which is continued; it is not
// offered again.
void TestOpenGame::brokenLeftGamePassedOver()
{
    QFETCH(QByteArray, broken);
    QFETCH(QString, reason);
    QString brokenPath;
    FormFixture f([&](const QString& folder) {
        const QString state = QDir(folder).filePath(QStringLiteral("state"));
        QVERIFY(QDir().mkpath(state));
        writeAll(QDir(state).filePath(QStringLiteral("game-3.txt")), recordOf(4));
        QVERIFY(setAge(QDir(state).filePath(QStringLiteral("game-3.txt")), 100));
        brokenPath = QDir(state).filePath(QStringLiteral("game-4.txt"));
        writeAll(brokenPath, broken);
    });
    TForm1& form = f.form();
    QTRY_VERIFY(form.ContinueGame->isEnabled());
    form.ContinueGame->trigger();
    QCOMPARE(form.GameState.MoveNumber, 5);
    QCOMPARE(rowsOf(form.MoveRecord).last(), (QStringList {"2", "g1 - f3", "b8 - c6"}));
    const QStringList told = notices(form).filter(QStringLiteral("Прерванная партия"));
    QCOMPARE(told.size(), 1);
    QVERIFY2(told[0].startsWith(QStringLiteral("] Прерванная партия не прочитана: ")), qPrintable(told[0]));
    QVERIFY2(told[0].contains(brokenPath), qPrintable(told[0]));
    QVERIFY2(told[0].contains(reason, Qt::CaseInsensitive), qPrintable(told[0]));
    QVERIFY(QFileInfo::exists(brokenPath)); // never removed: it may be looked at
    form.offerInterruptedGame();
    QVERIFY(!form.ContinueGame->isEnabled());
    form.ContinueGame->trigger();
    QCOMPARE(form.GameState.MoveNumber, 5);
    QCOMPARE(notices(form).filter(QStringLiteral("Прерванная партия")).size(), 1);
    QVERIFY(f.messages.isEmpty() && f.errors.isEmpty());
}

void TestOpenGame::stateFolderMadeAgainUnderRunningCopies_data()
{
    QTest::addColumn<bool>("thirdFirst"); // the third copy starts before the others move again
    QTest::newRow("the running copies move first") << false;
    QTest::newRow("a third copy starts first") << true;
}

// The state folder is deleted under two running copies and made again:
// each keeps a locked file of its own with its whole game, so that a third
// copy finds no game left behind to take, and takes a file of its own.
void TestOpenGame::stateFolderMadeAgainUnderRunningCopies()
{
    QFETCH(bool, thirdFirst);
    QTemporaryDir program;
    const QString state = QDir(program.path()).filePath(QStringLiteral("state"));
    auto first = std::make_unique<FormFixture>(program.path());
    auto second = std::make_unique<FormFixture>(program.path());
    TForm1& a = first->form();
    TForm1& b = second->form();
    playMove(a, "e2", "e4");
    playMove(b, "d2", "d4");
    QVERIFY(a.flushKeptGame() && b.flushKeptGame());
    QVERIFY(QDir(state).removeRecursively());
    std::unique_ptr<FormFixture> third;
    if (thirdFirst) {
        third = std::make_unique<FormFixture>(program.path());
        QTRY_VERIFY(!third->form().keptGamePath().isEmpty());
    } else {
        QVERIFY(QDir().mkpath(state));
    }
    playMove(a, "e7", "e5");
    playMove(b, "d7", "d5");
    QVERIFY(a.flushKeptGame() && b.flushKeptGame());
    if (!third) {
        third = std::make_unique<FormFixture>(program.path());
        QTRY_VERIFY(!third->form().keptGamePath().isEmpty());
    }
    TForm1& c = third->form();
    playMove(c, "c2", "c4");
    QVERIFY(c.flushKeptGame());
    const QStringList paths {a.keptGamePath(), b.keptGamePath(), c.keptGamePath()};
    QCOMPARE(QSet<QString>(paths.begin(), paths.end()).size(), 3);
    for (TForm1* form : {&a, &b, &c})
        QCOMPARE(readAll(form->keptGamePath()), GrowingRecordBytes(form->MoveRecord));
    c.offerInterruptedGame();
    QVERIFY(!c.ContinueGame->isEnabled());
    QVERIFY(LeftGames(state, {}).isEmpty());
    // Each copy's lock is its own to the end: the last to go leaves no
    // lock of another behind, nor takes one away.
    third.reset();
    QVERIFY(QFileInfo::exists(a.keptGamePath() + QStringLiteral(".lock")));
    QVERIFY(QFileInfo::exists(b.keptGamePath() + QStringLiteral(".lock")));
    first.reset();
    second.reset();
    QCOMPARE(QDir(state).entryList({QStringLiteral("*.lock")}, QDir::Files), QStringList());
}

// Opening a record that begins with the game on the board replaces nothing
// that would be lost: no copy of the game stays behind.
void TestOpenGame::openingTheRestLeavesNoCopy()
{
    QTemporaryDir dir;
    const QString saved = dir.filePath(QStringLiteral("game.txt"));
    writeAll(saved, recordOf(5));
    FormFixture f;
    TForm1& form = f.form();
    for (int i = 0; i < 3; ++i)
        playMove(form, kGame[i].first, kGame[i].second);
    answerDialog(form, saved);
    form.MenuOpenGame->trigger();
    QCOMPARE(form.GameState.MoveNumber, 6);
    QVERIFY(form.flushKeptGame());
    const QString state = QDir(f.programFolder.path()).filePath(QStringLiteral("state"));
    QCOMPARE(LeftGames(state, {form.keptGamePath()}), QStringList());
    QCOMPARE(keptFile(form), GrowingRecordBytes(form.MoveRecord));
    QVERIFY(f.messages.isEmpty() && f.errors.isEmpty());
}

// A state folder that can't be had at the start is told once; once it can
// be made, the game is kept again, whole.
void TestOpenGame::stateFolderThatComesBack()
{
    FormFixture f(
        [](const QString& folder) { writeAll(QDir(folder).filePath(QStringLiteral("state")), "a file"); });
    TForm1& form = f.form();
    const QString state = QDir(f.programFolder.path()).filePath(QStringLiteral("state"));
    playMove(form, kGame[0].first, kGame[0].second);
    playMove(form, kGame[1].first, kGame[1].second);
    QVERIFY(form.keptGamePath().isEmpty());
    QTRY_COMPARE(notices(form).filter(QStringLiteral("Партия не сохраняется")).size(), 1);
    QVERIFY(QFile::remove(state));
    playMove(form, kGame[2].first, kGame[2].second);
    QVERIFY(form.keptGamePath().startsWith(state));
    QCOMPARE(keptFile(form), GrowingRecordBytes(form.MoveRecord));
    QCOMPARE(form.MoveRecord.size(), std::size_t(2));
    QCOMPARE(notices(form).filter(QStringLiteral("Партия не сохраняется")).size(), 1);
    QVERIFY(f.messages.isEmpty() && f.errors.isEmpty());
}
