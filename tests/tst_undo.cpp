// SPDX-License-Identifier: GPL-3.0-or-later

#include "game/replay.h"
#include "game/snapshot.h"
#include "tests/randomgame.h"
#include "tests/windowhelpers.h"

#include <QAction>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QLockFile>
#include <QProcess>
#include <QScopeGuard>
#include <QStandardPaths>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTemporaryFile>

namespace
{

qint64 fileSize(const QString& path)
{
    return QFileInfo::exists(path) ? QFileInfo(path).size() : -1;
}

// The file holds one record per half-move on the board.
bool snapshotsMatchMoves(TForm1& form)
{
    return fileSize(form.snapshotPath()) == 8448LL * (form.GameState.MoveNumber - 1);
}

// The window's record replayed from the opening position: the board it
// must show.
bool boardIsTheRecords(const TForm1& form)
{
    std::vector<std::string> notations;
    for (const TRecordRow& row : form.MoveRecord) {
        notations.push_back(row.White);
        if (row.Black)
            notations.push_back(*row.Black);
    }
    const TReplay game = ReplayHalfMoves(notations, form.GameState.FileLetters);
    return game.Error == TReplayError::None && game.MoveNumber == form.GameState.MoveNumber
        && game.Board == form.GameState.Board;
}

// The notices that tell of the snapshot file.
QStringList snapshotNotices(const TForm1& form)
{
    return notices(form).filter(QStringLiteral("] Сним"));
}

enum class TSnapshotTrouble { FullDisk, ReadOnly, Deleted, MadeAgain };

} // namespace

Q_DECLARE_METATYPE(TSnapshotTrouble)

class TestUndo : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void firstHalfMoveTruncatesOldFile();
    void refusedMoveLeavesNoSnapshot();
    void undoHalfMove_data();
    void undoHalfMove();
    void playTakeBackPlayOn();
    void fileDeletedBehindTheBack();
    void corruptRecordIsPassedOver();
    void fileOfAnotherGame();
    void failedAppendStillMakesTheMove();
    void snapshotFolderInTrouble_data();
    void snapshotFolderInTrouble();
    void keysReachTheBoardFromTheChat();
    void undoDropsPickedSquare();
    void instancesKeepTheirOwnFiles();
    void lockOfRunningWindowNeverStale();
    void staleLockIsTakenOver();
    void unwritableFolderUsesRuntimeFolder();
    void folderWithoutLocks();
    void removalFailsAtShutdown();
    void nothingOfThisGameToTakeBack();
    void stepForwardAgain();

private:
    QTemporaryDir m_dir;
};

void TestUndo::initTestCase()
{
    configureTestApplication();
    QVERIFY(QDir::setCurrent(m_dir.path()));
}

void TestUndo::init()
{
    // Every test starts in an empty working folder.
    for (const QString& name : QDir(m_dir.path()).entryList(QDir::Files))
        QFile::remove(m_dir.filePath(name));
}

void TestUndo::firstHalfMoveTruncatesOldFile()
{
    QFile old(QStringLiteral("Board.hst"));
    QVERIFY(old.open(QIODevice::WriteOnly));
    old.write(QByteArray(3 * 8448 + 5, '\x01'));
    old.close();

    FormFixture f;
    TForm1& form = f.form();
    QCOMPARE(form.snapshotPath(), m_dir.filePath(QStringLiteral("Board.hst")));
    QVERIFY(!form.UndoMove->isEnabled());
    playMove(form, "e2", "e4");
    QCOMPARE(fileSize(form.snapshotPath()), 8448);
    TSnapshotFile file(QFile::encodeName(form.snapshotPath()).toStdString());
    TBoard first {};
    QCOMPARE(file.TakeLast(first, 1).Status, TSnapshotStatus::Ok);
    TBoard opening;
    InitBoard(opening);
    QVERIFY(first == opening);
    QVERIFY(form.UndoMove->isEnabled());
}

void TestUndo::refusedMoveLeavesNoSnapshot()
{
    FormFixture f;
    TForm1& form = f.form();
    playMove(form, "e7", "e5"); // refused as the game's first half-move
    QCOMPARE(f.messages, QStringList {QStringLiteral("Сейчас ход белых.")});
    QCOMPARE(fileSize(form.snapshotPath()), 0);
    QVERIFY(!form.UndoMove->isEnabled());

    playMove(form, "e2", "e4");
    playMove(form, "e4", "e3"); // refused later in the game
    QCOMPARE(fileSize(form.snapshotPath()), 8448);
    QVERIFY(form.UndoMove->isEnabled());
    QVERIFY(snapshotsMatchMoves(form));
}

// Taking back White's half-move empties its row; taking back Black's keeps
// the row with White's entry, and the next Black half-move fills it again.
void TestUndo::undoHalfMove_data()
{
    QTest::addColumn<QStringList>("moves"); // from, to, from, to, ...
    QTest::addColumn<QList<QStringList>>("rowsAfter");
    QTest::addColumn<bool>("blackToMove");
    QTest::addColumn<QString>("turnLabel");
    QTest::newRow("White's") << QStringList {"e2", "e4"} << QList<QStringList> {} << false << "белых";
    QTest::newRow("Black's") << QStringList {"e2", "e4", "e7", "e5"} << QList<QStringList> {{"1", "e2 - e4"}}
                             << true << "чёрных";
}

void TestUndo::undoHalfMove()
{
    QFETCH(QStringList, moves);
    QFETCH(QList<QStringList>, rowsAfter);
    QFETCH(bool, blackToMove);
    QFETCH(QString, turnLabel);
    FormFixture f;
    TForm1& form = f.form();
    for (int i = 0; i + 3 < moves.size(); i += 2)
        playMove(form, moves[i].toLatin1().constData(), moves[i + 1].toLatin1().constData());
    const TBoard before = form.GameState.Board;
    const QImage picture = form.Image1->canvas().copy();
    playMove(form, moves[moves.size() - 2].toLatin1().constData(), moves.last().toLatin1().constData());
    // The pointer rests on the square the move went to.
    const QPoint at = squareCentre(form, moves.last().toLatin1().constData());
    form.Image1MouseMove(at.x(), at.y());

    form.UndoMove->trigger();
    QVERIFY(form.GameState.Board == before);
    QCOMPARE(form.GameState.MoveNumber, static_cast<int>(moves.size() / 2));
    QCOMPARE(form.GameState.BlackToMove, blackToMove);
    QCOMPARE(form.Label14->text(), turnLabel);
    QCOMPARE(rowsOf(form.MoveRecord), rowsAfter);
    QCOMPARE(form.TurnView->rowCount(), rowsAfter.size());
    if (!rowsAfter.isEmpty()) {
        QCOMPARE(form.TurnView->currentRow(), 0);
        QVERIFY(form.TurnView->isRowSelected(0));
        QVERIFY(form.TurnView->text(0, 2).isEmpty());
    }
    QCOMPARE(form.UndoMove->isEnabled(), form.GameState.MoveNumber > 1);
    QVERIFY(snapshotsMatchMoves(form));
    QCOMPARE(form.Image1->canvas(), picture);
    QCOMPARE(form.Image2->canvas().pixel(0, 0), blackToMove ? qRgb(0, 0, 0) : qRgb(255, 255, 255));
    QVERIFY(f.messages.isEmpty() && f.errors.isEmpty());
    // The pointer still rests there, and its tower changed: the next
    // movement shows it anew.
    form.ImageWall->canvas().fill(Qt::green);
    form.Image1MouseMove(at.x(), at.y());
    QVERIFY(form.ImageWall->canvas().pixel(0, 0) != qRgb(0, 255, 0));

    // The next half-move fills the record again.
    playMove(form, moves[moves.size() - 2].toLatin1().constData(), moves.last().toLatin1().constData());
    QCOMPARE(form.MoveRecord.size(), std::size_t(1));
    QCOMPARE(form.GameState.MoveNumber, static_cast<int>(moves.size() / 2) + 1);
}

// Four half-moves, three taken back, then on again: at every step the file
// holds one record per half-move on the board.
void TestUndo::playTakeBackPlayOn()
{
    FormFixture f;
    TForm1& form = f.form();
    QList<TBoard> positions {form.GameState.Board};
    const char* moves[][2] = {{"e2", "e4"}, {"e7", "e5"}, {"g1", "f3"}, {"b8", "c6"}};
    for (const auto& m : moves) {
        playMove(form, m[0], m[1]);
        positions << form.GameState.Board;
        QVERIFY(snapshotsMatchMoves(form));
    }
    QCOMPARE(form.MoveRecord.size(), std::size_t(2));
    for (int i = 0; i < 3; ++i) {
        form.UndoMove->trigger();
        QVERIFY(form.GameState.Board == positions[3 - i]);
        QVERIFY(snapshotsMatchMoves(form));
    }
    QCOMPARE(form.GameState.MoveNumber, 2);
    QCOMPARE(rowsOf(form.MoveRecord), (QList<QStringList> {{"1", "e2 - e4"}}));
    playMove(form, "d7", "d5");
    playMove(form, "d2", "d4");
    QVERIFY(snapshotsMatchMoves(form));
    QCOMPARE(rowsOf(form.MoveRecord), (QList<QStringList> {{"1", "e2 - e4", "d7 - d5"}, {"2", "d2 - d4"}}));
    QVERIFY(f.messages.isEmpty() && f.errors.isEmpty());
}

// A new game leaves nothing to undo into, and an undo with no half-move of
// this game to take back (from the peer, say) does nothing, even when the
// file holds boards of an earlier game.
void TestUndo::nothingOfThisGameToTakeBack()
{
    FormFixture f;
    TForm1& form = f.form();
    playMove(form, "e2", "e4");
    playMove(form, "e7", "e5");
    QFile file(form.snapshotPath());
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray earlierGame = file.readAll();
    file.close();
    QCOMPARE(earlierGame.size(), 2 * 8448);

    form.New->trigger();
    QVERIFY(fileSize(form.snapshotPath()) <= 0);

    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(earlierGame);
    file.close();
    TBoard opening;
    InitBoard(opening);
    form.NetPlay->assumeState(TNetState::Connected);
    QByteArray pending;
    clientRead(form, pending, UndoCode);
    form.UndoMoveAction->trigger();
    QVERIFY(form.GameState.Board == opening);
    QCOMPARE(form.GameState.MoveNumber, 1);
    QVERIFY(form.MoveRecord.empty());
    QCOMPARE(form.Label14->text(), QStringLiteral("белых"));
    QVERIFY(!form.GameState.WaitingForPeer);
    QCOMPARE(fileSize(form.snapshotPath()), 2 * 8448);
    QVERIFY(f.messages.isEmpty() && f.errors.isEmpty());
}

// "Вернуть ход" replays what Undo took back, the last taken back first,
// until another move is made; in network play it is not offered.
void TestUndo::stepForwardAgain()
{
    FormFixture f;
    TForm1& form = f.form();
    form.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&form));
    playMove(form, "e2", "e4");
    playMove(form, "e7", "e5");
    playMove(form, "g1", "f3");
    const TBoard afterThree = form.GameState.Board;
    playMove(form, "b8", "c6");
    QVERIFY(!form.RedoMove->isEnabled());
    for (int i = 0; i < 3; ++i)
        form.UndoMove->trigger();
    QCOMPARE(form.GameState.MoveNumber, 2);
    QVERIFY(form.RedoMove->isEnabled());

    form.RedoMove->trigger();
    QTest::keySequence(&form, QKeySequence(Qt::CTRL | Qt::Key_Y));
    QCOMPARE(form.GameState.MoveNumber, 4);
    QVERIFY(form.GameState.Board == afterThree);
    QCOMPARE(rowsOf(form.MoveRecord), (QList<QStringList> {{"1", "e2 - e4", "e7 - e5"}, {"2", "g1 - f3"}}));
    QCOMPARE(form.Label14->text(), QStringLiteral("чёрных"));
    QVERIFY(snapshotsMatchMoves(form));
    QVERIFY(form.RedoMove->isEnabled()); // b8-c6 still waits

    playMove(form, "a7", "a6"); // another move: nothing waits any more
    QVERIFY(!form.RedoMove->isEnabled());
    form.RedoMoveAction->trigger();
    QCOMPARE(form.GameState.MoveNumber, 5);
    QCOMPARE(form.GameState.Board(1, 6).Top(), 21);

    form.UndoMove->trigger();
    QVERIFY(form.RedoMove->isEnabled());
    form.NetPlay->assumeState(TNetState::ServingClient);
    QVERIFY(!form.RedoMove->isEnabled());
    form.RedoMoveAction->trigger();
    QCOMPARE(form.GameState.MoveNumber, 4);
    form.NetPlay->assumeState(TNetState::Local);
    form.New->trigger();
    QVERIFY(!form.RedoMove->isEnabled());
    QVERIFY(f.messages.isEmpty() && f.errors.isEmpty());
}

// A file deleted behind the program's back: Undo rebuilds the board from
// the record, with one notice, and the next half-move makes the file whole
// again.
void TestUndo::fileDeletedBehindTheBack()
{
    FormFixture f;
    TForm1& form = f.form();
    playMove(form, "e2", "e4");
    playMove(form, "e7", "e5");
    QVERIFY(QFile::remove(form.snapshotPath()));
    const TBoard afterOne = [&] {
        TBoard board;
        InitBoard(board);
        TransferPieces(board, sq("e2"), sq("e4"), 1);
        return board;
    }();

    form.UndoMove->trigger();
    QVERIFY(form.GameState.Board == afterOne);
    QCOMPARE(form.GameState.MoveNumber, 2);
    QCOMPARE(snapshotNotices(form),
        QStringList {
            QStringLiteral("] Снимок позиции не прочитан: Ошибка ввода-вывода в файле %1 при открытии: "
                           "нет такого файла или папки.")
                .arg(form.snapshotPath())});

    playMove(form, "d7", "d5"); // the file is made whole again
    QVERIFY(snapshotsMatchMoves(form));
    form.UndoMove->trigger();
    form.UndoMove->trigger();
    QCOMPARE(form.GameState.MoveNumber, 1);
    QVERIFY(boardIsTheRecords(form));
    QCOMPARE(snapshotNotices(form).size(), 1);
    QVERIFY(f.messages.isEmpty() && f.errors.isEmpty());
}

// A record that is no board of a game is never put up: the board comes
// from the record, and one notice names the file.
void TestUndo::corruptRecordIsPassedOver()
{
    FormFixture f;
    TForm1& form = f.form();
    playMove(form, "e2", "e4");
    QFile file(form.snapshotPath());
    QVERIFY(file.open(QIODevice::ReadWrite));
    file.seek(4);
    file.write(QByteArray("\x63\x00\x00\x00", 4)); // a1 holds code 99
    file.close();

    form.UndoMove->trigger();
    TBoard opening;
    InitBoard(opening);
    QVERIFY(form.GameState.Board == opening);
    QCOMPARE(form.GameState.MoveNumber, 1);
    QVERIFY(form.MoveRecord.empty());
    QCOMPARE(snapshotNotices(form),
        QStringList {QStringLiteral("] Снимок позиции не прочитан: последняя запись файла %1 повреждена.")
                         .arg(form.snapshotPath())});
    QVERIFY(!form.UndoMove->isEnabled());
    QVERIFY(f.messages.isEmpty() && f.errors.isEmpty());
}

// A file as long as the game but of another game (another copy's, say) is
// found out by its last board, which the last half-move does not lead from
// to the board on the screen.
void TestUndo::fileOfAnotherGame()
{
    FormFixture f;
    TForm1& form = f.form();
    playMove(form, "e2", "e4");
    playMove(form, "e7", "e5");
    TSnapshotFile other(QFile::encodeName(form.snapshotPath()).toStdString());
    TBoard board;
    InitBoard(board);
    QCOMPARE(other.Append(board, 0).Status, TSnapshotStatus::Ok);
    TransferPieces(board, sq("d2"), sq("d4"), 1);
    QCOMPARE(other.Append(board, 1).Status, TSnapshotStatus::Ok);

    form.UndoMove->trigger();
    QCOMPARE(form.GameState.MoveNumber, 2);
    QVERIFY(boardIsTheRecords(form));
    QCOMPARE(form.GameState.Board(5, 4).Top(), 5);
    QCOMPARE(snapshotNotices(form).size(), 1);
    QVERIFY(snapshotNotices(form)[0].endsWith(QStringLiteral("хранит позиции другой партии.")));
    form.UndoMove->trigger();
    QVERIFY(boardIsTheRecords(form));
    QVERIFY(f.messages.isEmpty() && f.errors.isEmpty());
}

// A snapshot that can't be written holds up no half-move: it is made, the
// trouble is told once, Undo follows the record meanwhile, and once the
// file can grow again it is made whole at the next half-move.
void TestUndo::failedAppendStillMakesTheMove()
{
    FormFixture f;
    TForm1& form = f.form();
    const TPlayedGame game = PlayRandomGame(8, 3);
    form.completeHalfMove(game.Moves[0], false);
    {
        FileSizeLimit limit(8448);
        for (int i = 1; i < 6; ++i) {
            form.completeHalfMove(game.Moves[std::size_t(i)], false);
            QCOMPARE(form.GameState.MoveNumber, i + 2);
        }
    }
    QCOMPARE(form.GameState.Board, game.BoardsBefore[6]);
    QCOMPARE(snapshotNotices(form),
        QStringList {
            QStringLiteral("] Снимки позиций не сохраняются: Ошибка ввода-вывода в файле %1 при записи: "
                           "файл слишком велик.")
                .arg(form.snapshotPath())});
    form.UndoMove->trigger();
    QCOMPARE(form.GameState.Board, game.BoardsBefore[5]);
    form.completeHalfMove(game.Moves[5], false);
    form.completeHalfMove(game.Moves[6], false);
    QVERIFY(snapshotsMatchMoves(form));
    for (int i = 6; i >= 0; --i) {
        form.UndoMove->trigger();
        QCOMPARE(form.GameState.Board, game.BoardsBefore[std::size_t(i)]);
        QVERIFY(snapshotsMatchMoves(form));
    }
    QCOMPARE(snapshotNotices(form).size(), 1);
    QVERIFY(f.messages.isEmpty() && f.errors.isEmpty());
}

void TestUndo::snapshotFolderInTrouble_data()
{
    QTest::addColumn<TSnapshotTrouble>("trouble");
    QTest::addColumn<QString>("reason");
    QTest::addColumn<bool>("comesBack"); // the folder works again after the trouble
    QTest::newRow("full disk") << TSnapshotTrouble::FullDisk << "на диске нет места" << true;
    QTest::newRow("read-only") << TSnapshotTrouble::ReadOnly << "" << true;
    QTest::newRow("deleted") << TSnapshotTrouble::Deleted << "нет такого файла или папки" << false;
    QTest::newRow("deleted and made again")
        << TSnapshotTrouble::MadeAgain << "нет такого файла или папки" << true;
}

// Four half-moves, six more while the working folder that holds the
// snapshot file is in trouble, four after it (is) mended, then five Undos:
// every half-move is made, the trouble costs one notice that names the file
// and the reason, and after every step the board is the record replayed.
// A folder that comes back is used again, under this copy's lock.
void TestUndo::snapshotFolderInTrouble()
{
    QFETCH(TSnapshotTrouble, trouble);
    QFETCH(QString, reason);
    QFETCH(bool, comesBack);
    const QString folder = m_dir.filePath(QStringLiteral("work"));
    QVERIFY(QDir().mkpath(folder));
    QVERIFY(QDir::setCurrent(folder));
    const auto backHome = qScopeGuard([&] {
        QDir::setCurrent(m_dir.path());
        QDir(folder).removeRecursively();
    });
    FormFixture f;
    TForm1& form = f.form();
    const QString path = form.snapshotPath();
    QCOMPARE(QFileInfo(path).absolutePath(), folder);
    const TPlayedGame game = PlayRandomGame(14, 11);
    QCOMPARE(game.Moves.size(), std::size_t(14));
    const auto play = [&](int from, int to) {
        for (int i = from; i < to; ++i) {
            form.completeHalfMove(game.Moves[std::size_t(i)], false);
            QCOMPARE(form.GameState.MoveNumber, i + 2);
            QVERIFY(boardIsTheRecords(form));
        }
    };
    play(0, 4);

    std::unique_ptr<TSmallDisk> disk;
    if (trouble == TSnapshotTrouble::FullDisk || trouble == TSnapshotTrouble::ReadOnly) {
        disk = std::make_unique<TSmallDisk>(folder,
            trouble == TSnapshotTrouble::FullDisk ? TSmallDisk::TKind::Full : TSmallDisk::TKind::ReadOnly);
        if (!disk->skip.isEmpty())
            QSKIP(qPrintable(disk->skip));
        // Without a mount of its own a folder without write permission
        // stands for the read-only one, with the file in it likewise.
        if (!qEnvironmentVariableIsSet("BURMONY_OWN_MOUNTS"))
            QFile::setPermissions(path, QFile::ReadOwner);
    } else {
        QVERIFY(QDir(folder).removeRecursively());
    }
    play(4, 10);
    if (reason.isEmpty())
        reason = qEnvironmentVariableIsSet("BURMONY_OWN_MOUNTS")
            ? QStringLiteral("файловая система доступна только для чтения")
            : QStringLiteral("нет прав доступа");
    const QStringList told = snapshotNotices(form);
    QCOMPARE(told.size(), 1);
    QVERIFY2(
        told[0].startsWith(QStringLiteral("] Снимки позиций не сохраняются: Ошибка ввода-вывода в файле ")
            + QDir(folder).filePath(QStringLiteral("Board.hst"))),
        qPrintable(told[0]));
    QVERIFY2(told[0].endsWith(reason + QLatin1Char('.')), qPrintable(told[0]));

    // Mended: the disk unmounted (the folder shows what it held before),
    // or the folder made again.
    if (!qEnvironmentVariableIsSet("BURMONY_OWN_MOUNTS"))
        QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner);
    disk.reset();
    if (trouble == TSnapshotTrouble::MadeAgain)
        QVERIFY(QDir().mkpath(folder));
    play(10, 14);
    QCOMPARE(snapshotsMatchMoves(form), comesBack);
    if (comesBack) {
        // Under this copy's lock: a second window takes another file.
        FormFixture second;
        QVERIFY(second.form().snapshotPath() != path);
    }
    for (int i = 0; i < 5; ++i) {
        form.UndoMove->trigger();
        QCOMPARE(form.GameState.Board, game.BoardsBefore[std::size_t(13 - i)]);
        QVERIFY(boardIsTheRecords(form));
        if (comesBack)
            QVERIFY(snapshotsMatchMoves(form));
    }
    QCOMPARE(form.GameState.MoveNumber, 10);
    QCOMPARE(snapshotNotices(form).size(), 1);
    QVERIFY(f.messages.isEmpty() && f.errors.isEmpty());
}

// Ctrl+Z and Ctrl+Y reach the board's commands from the chat line too, whose
// own undo would otherwise take them; the line keeps what was typed.
void TestUndo::keysReachTheBoardFromTheChat()
{
    FormFixture f;
    TForm1& form = f.form();
    form.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&form));
    playMove(form, "e2", "e4");
    playMove(form, "e7", "e5");
    form.Edit1->setEnabled(true);
    form.Edit1->setFocus();
    QTest::keyClicks(form.Edit1, QStringLiteral("privet"));
    QVERIFY(form.Edit1->hasFocus());
    QTest::keySequence(form.Edit1, QKeySequence(Qt::CTRL | Qt::Key_Z));
    QCOMPARE(form.GameState.MoveNumber, 2);
    QTest::keySequence(form.Edit1, QKeySequence(Qt::CTRL | Qt::Key_Z));
    QCOMPARE(form.GameState.MoveNumber, 1);
    QCOMPARE(form.Edit1->text(), QStringLiteral("privet"));
    QTest::keySequence(form.Edit1, QKeySequence(Qt::CTRL | Qt::Key_Y));
    QTest::keySequence(form.Edit1, QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Z));
    QCOMPARE(form.GameState.MoveNumber, 3);
    QCOMPARE(form.Edit1->text(), QStringLiteral("privet"));
    QVERIFY(boardIsTheRecords(form));
    // With nothing of the board's to take back, the key is the line's own.
    form.New->trigger();
    QTest::keySequence(form.Edit1, QKeySequence(Qt::CTRL | Qt::Key_Z));
    QVERIFY(form.Edit1->text() != QStringLiteral("privet"));
    QVERIFY(f.errors.isEmpty());
}

void TestUndo::undoDropsPickedSquare()
{
    FormFixture f;
    TForm1& form = f.form();
    playMove(form, "a2", "a3");
    playMove(form, "a7", "a6");
    playMove(form, "a3", "a6"); // a tower of two on a6
    playMove(form, "h7", "h6");
    clickSquare(form, "a6");
    QCOMPARE(form.GameState.SelCount, 2);
    form.UndoMove->trigger();
    form.UndoMove->trigger(); // a6 holds one piece again
    QCOMPARE(form.GameState.Board(1, 6).Count, 1);
    QVERIFY(!form.GameState.SelectionActive);
    QCOMPARE(form.GameState.SelCount, 0);
    QCOMPARE(form.GameState.SelFrom, TSquare {});
    const TBoard before = form.GameState.Board;
    clickSquare(form, "a5"); // an empty square: a first click, ignored
    QVERIFY(!form.GameState.SelectionActive);
    QVERIFY(form.GameState.Board == before);
    QVERIFY(f.errors.isEmpty());
}

void TestUndo::instancesKeepTheirOwnFiles()
{
    auto first = std::make_unique<FormFixture>();
    auto second = std::make_unique<FormFixture>();
    TForm1& a = first->form();
    TForm1& b = second->form();
    QCOMPARE(QFileInfo(a.snapshotPath()).fileName(), QStringLiteral("Board.hst"));
    QVERIFY(a.snapshotPath() != b.snapshotPath());
    QCOMPARE(QFileInfo(b.snapshotPath()).absolutePath(), QFileInfo(a.snapshotPath()).absolutePath());

    playMove(a, "e2", "e4");
    playMove(b, "d2", "d4");
    playMove(b, "d7", "d5");
    QCOMPARE(fileSize(a.snapshotPath()), 8448);
    QCOMPARE(fileSize(b.snapshotPath()), 2 * 8448);
    a.UndoMove->trigger();
    QCOMPARE(a.GameState.Board(5, 2).Top(), 5);
    QCOMPARE(b.GameState.MoveNumber, 3);

    const QString aPath = a.snapshotPath();
    const QString bPath = b.snapshotPath();
    second.reset();
    QVERIFY(!QFile::exists(bPath));
    QVERIFY(QFile::exists(aPath));
    first.reset();
    QVERIFY(!QFile::exists(aPath));
    QCOMPARE(QDir(m_dir.path()).entryList(QDir::Files), QStringList()); // no lock files left
}

namespace
{

// Sets an environment variable while it lives.
class EnvironmentGuard
{
public:
    EnvironmentGuard(const char* name, const QByteArray& value)
        : m_name(name)
        , m_old(qgetenv(name))
        , m_wasSet(qEnvironmentVariableIsSet(name))
    {
        qputenv(name, value);
    }
    ~EnvironmentGuard()
    {
        if (m_wasSet)
            qputenv(m_name, m_old);
        else
            qunsetenv(m_name);
    }
    EnvironmentGuard(const EnvironmentGuard&) = delete;
    EnvironmentGuard& operator=(const EnvironmentGuard&) = delete;

private:
    const char* m_name;
    QByteArray m_old;
    bool m_wasSet;
};

// Writes a lock file for the snapshot file as a window of process `pid`
// would have left it, `ageDays` old, with no lock held on it.
void writeLock(const QString& name, qint64 pid, int ageDays)
{
    // Let Qt write the lock as a window would, then keep its text.
    QByteArray text;
    {
        QLockFile real(name);
        QVERIFY(real.tryLock(0));
        QFile written(name);
        QVERIFY(written.open(QIODevice::ReadOnly));
        text = written.readAll();
        real.unlock();
    }
    QList<QByteArray> lines = text.split('\n');
    lines[0] = QByteArray::number(pid);
    QFile lock(name);
    QVERIFY(lock.open(QIODevice::WriteOnly));
    lock.write(lines.join('\n'));
    lock.flush(); // before the time is set, or the write would set it anew
    QVERIFY(
        lock.setFileTime(QDateTime::currentDateTime().addDays(-ageDays), QFileDevice::FileModificationTime));
    lock.close();
}

} // namespace

// A window that has been running for a day still holds its snapshot file:
// the lock of a living window never goes stale by its age, even where the
// system's own file locks are not to be had.
void TestUndo::lockOfRunningWindowNeverStale()
{
    writeLock(QStringLiteral("Board.hst.lock"), QCoreApplication::applicationPid(), 1);
    FormFixture f;
    QCOMPARE(QFileInfo(f.form().snapshotPath()).fileName(), QStringLiteral("Board-2.hst"));
}

// An instance that died leaves its lock behind; the next start takes the
// plain name again.
void TestUndo::staleLockIsTakenOver()
{
    QProcess process;
    process.start(QStringLiteral("sleep"), {QStringLiteral("0")});
    QVERIFY(process.waitForStarted());
    const qint64 pid = process.processId();
    QVERIFY(process.waitForFinished());
    writeLock(QStringLiteral("Board.hst.lock"), pid, 0);
    QFile left(QStringLiteral("Board.hst"));
    QVERIFY(left.open(QIODevice::WriteOnly));
    left.write(QByteArray(8448, '\0'));
    left.close();

    FormFixture f;
    QCOMPARE(QFileInfo(f.form().snapshotPath()).fileName(), QStringLiteral("Board.hst"));
}

// A working folder that can't be written (here: deleted under the running
// program, which no permission can fake for root) sends the snapshot file
// to the user's runtime folder: moves and Undo work as ever.
void TestUndo::unwritableFolderUsesRuntimeFolder()
{
    QTemporaryDir gone;
    QVERIFY(QDir::setCurrent(gone.path()));
    QVERIFY(gone.remove());
    QString path;
    {
        FormFixture f;
        TForm1& form = f.form();
        path = form.snapshotPath();
        const QString runtime = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
        QCOMPARE(QFileInfo(path).absolutePath(), QDir(runtime).filePath(QStringLiteral("Burmony")));
        playMove(form, "e2", "e4");
        playMove(form, "e7", "e5");
        QCOMPARE(QFileInfo(path).size(), 2 * 8448);
        form.UndoMove->trigger();
        QCOMPARE(form.GameState.MoveNumber, 2);
        QVERIFY(f.messages.isEmpty() && f.errors.isEmpty());
    }
    QVERIFY(!QFile::exists(path));
    QVERIFY(!QFile::exists(path + QStringLiteral(".lock")));
    QVERIFY(QDir::setCurrent(m_dir.path()));
}

// With no folder to be had at all, the plain name in the lost working
// folder stands; the snapshots fail, which is told once, and the game goes
// on, Undo following the record.
void TestUndo::folderWithoutLocks()
{
    QTemporaryDir gone;
    // No runtime or cache folder can be made: their places are taken by a file.
    QTemporaryFile blocker;
    QVERIFY(blocker.open());
    const QByteArray inFile = QFile::encodeName(blocker.fileName());
    EnvironmentGuard runtime("XDG_RUNTIME_DIR", inFile + "/runtime");
    EnvironmentGuard temp("TMPDIR", inFile);
    EnvironmentGuard cache("XDG_CACHE_HOME", inFile + "/cache");
    QVERIFY(QDir::setCurrent(gone.path()));
    QVERIFY(gone.remove());
    {
        FormFixture f;
        TForm1& form = f.form();
        QCOMPARE(form.snapshotPath(), QStringLiteral("Board.hst"));
        QVERIFY(!QFile::exists(QStringLiteral("/Board.hst.lock")));
        playMove(form, "e2", "e4");
        playMove(form, "e7", "e5");
        QCOMPARE(form.GameState.MoveNumber, 3);
        QCOMPARE(snapshotNotices(form).size(), 1);
        QVERIFY2(snapshotNotices(form)[0].startsWith(QStringLiteral(
                     "] Снимки позиций не сохраняются: Ошибка ввода-вывода в файле Board.hst")),
            qPrintable(snapshotNotices(form)[0]));
        form.UndoMove->trigger();
        QVERIFY(boardIsTheRecords(form));
        QVERIFY(f.messages.isEmpty() && f.errors.isEmpty());
    }
    QVERIFY(QDir::setCurrent(m_dir.path()));
}

// Removing the snapshot file at the end can fail; the error box names the
// file, the step and the reason.
void TestUndo::removalFailsAtShutdown()
{
    QStringList errors;
    {
        FormFixture f;
        playMove(f.form(), "e2", "e4");
        const QString path = f.form().snapshotPath();
        QVERIFY(QFile::remove(path));
        QVERIFY(QDir().mkdir(path)); // a folder where the file was
        f.windows.reset();
        errors = f.errors;
        QVERIFY(QDir().rmdir(path));
        QCOMPARE(errors,
            QStringList {
                QStringLiteral("Ошибка ввода-вывода в файле %1 при открытии: на этом месте находится папка.")
                    .arg(path)});
    }
    // A file that is gone already is no failure.
    FormFixture f;
    QVERIFY(!QFile::exists(f.form().snapshotPath()));
    f.windows.reset();
    QVERIFY(f.errors.isEmpty());
}

QTEST_MAIN(TestUndo)
#include "tst_undo.moc"
