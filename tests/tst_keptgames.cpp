// SPDX-License-Identifier: GPL-3.0-or-later

// The games a copy keeps, without a window: the kept file following the
// record as the window changes it, a state folder that can't be had or is
// made again under running copies, the games left behind taken up (the
// newest that can be read), what a client that joins a server does with the
// game it had, and what a copy leaves at its end.
#include "files/keptgame.h"
#include "files/moverecordfile.h"
#include "tests/filebytes.h"
#include "tests/fixtures.h"
#include "ui/keptgames.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>

namespace
{

QByteArray readAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("(none)");
}

const QStringList kGame {"e2 - e4", "e7 - e5", "g1 - f3", "b8 - c6", "f1 - e2", "d7 - d6"};

// A record of the given half-moves, as the window's record holds them.
TMoveRecord recordOf(const QStringList& halfMoves)
{
    TMoveRecord record;
    for (qsizetype i = 0; i < halfMoves.size(); ++i) {
        if (i % 2 == 0)
            record.push_back({std::to_string(i / 2 + 1), halfMoves[i].toStdString(), {}});
        else
            record.back().Black = halfMoves[i].toStdString();
    }
    return record;
}

QStringList first(int n)
{
    return kGame.mid(0, n);
}

// The kept games of one copy, with the move record beside its board
// changed as the window changes it, and what it was told.
struct TCopy {
    explicit TCopy(const QString& folder)
        : games(record,
            {.Notice = [this](const QString& text) { notices << text; }, .Started = [this] { ++started; }})
    {
        games.setFolder(folder);
    }

    // A half-move recorded: White's opens a row, Black's ends it.
    void play(const QString& notation)
    {
        const bool black = !record.empty() && !record.back().Black;
        if (black)
            record.back().Black = notation.toStdString();
        else
            record.push_back({std::to_string(record.size() + 1), notation.toStdString(), {}});
        games.halfMoveRecorded(black);
    }
    void takeBack()
    {
        games.halfMoveTakenBack();
        if (record.back().Black)
            record.back().Black.reset();
        else
            record.pop_back();
    }
    // A record put on the board whole (opened, taken up, or a new game).
    void put(const TMoveRecord& next)
    {
        games.leaveGameBehind(HalfMovesOf(next));
        record = next;
        games.recordReplaced();
    }
    // The window's putRecordOnBoard: refused as its rules refuse it, and
    // when there is no half-move to put up.
    std::optional<QString> putBytes(const QByteArray& bytes)
    {
        const TRecordGame read = ReplayMoveRecord(bytes, MakeFileLetters());
        if (!read.Error.isEmpty())
            return read.Error;
        if (read.Game.Moves.empty())
            return QStringLiteral("В файле нет ни одного хода.");
        put(read.Game.Record);
        return std::nullopt;
    }
    bool continueLeftGame(bool leftByThisCopy = true)
    {
        return games.continueLeftGame(
            leftByThisCopy, [this](const QByteArray& bytes) { return putBytes(bytes); });
    }
    QByteArray kept()
    {
        games.flush();
        return readAll(games.path());
    }

    TMoveRecord record;
    QStringList notices;
    int started = 0;
    TKeptGames games;
};

// The games left behind in `folder` (but `own`), newest first, as bytes.
QByteArrayList leftGames(const QString& folder, const QString& own)
{
    QByteArrayList left;
    for (const QString& path : LeftGames(folder, {own}))
        left << readAll(path);
    return left;
}

} // namespace

class TestKeptGames : public QObject
{
    Q_OBJECT
private slots:
    void followsTheRecord_data();
    void followsTheRecord();
    void folderThatComesBack();
    void folderMadeAgainUnderRunningCopies_data();
    void folderMadeAgainUnderRunningCopies();
    void takesUpTheNewestItCan_data();
    void takesUpTheNewestItCan();
    void ownLeftGameOnlyWhenAsked();
    void settlesTheJoin_data();
    void settlesTheJoin();
    void laterNewGameOfTheServer_data();
    void laterNewGameOfTheServer();
    void endLeavesTheGameInProgress_data();
    void endLeavesTheGameInProgress();
};

void TestKeptGames::followsTheRecord_data()
{
    // Steps: a notation plays it, "back" takes the last half-move back,
    // "open N" puts up the first N half-moves of kGame, "new" a new game.
    QTest::addColumn<bool>("startFirst"); // started before the first change, as once the window is up
    QTest::addColumn<QStringList>("steps");
    QTest::addColumn<QList<QStringList>>("left"); // the games left behind
    QTest::newRow("half-moves made and taken back")
        << true << QStringList {"e2 - e4", "e7 - e5", "g1 - f3", "back", "back", "d7 - d5"}
        << QList<QStringList> {};
    QTest::newRow("the first half-move starts it")
        << false << QStringList {"e2 - e4", "e7 - e5"} << QList<QStringList> {};
    QTest::newRow("a new game leaves the game behind")
        << true << QStringList {"e2 - e4", "e7 - e5", "g1 - f3", "new", "e2 - e4"}
        << QList<QStringList> {first(3)};
    QTest::newRow("new games on an empty board leave nothing")
        << true << QStringList {"new", "new"} << QList<QStringList> {};
    QTest::newRow("taken back to nothing, then another game")
        << true << QStringList {"e2 - e4", "back", "d2 - d4", "new"} << QList<QStringList> {{"d2 - d4"}};
    QTest::newRow("a record that begins with the game")
        << true << QStringList {"e2 - e4", "e7 - e5", "open 5"} << QList<QStringList> {};
    QTest::newRow("a record of another game")
        << true << QStringList {"a2 - a3", "open 5", "new"} << QList<QStringList> {first(5), {"a2 - a3"}};
}

// After every change the kept file is the record as the window holds it;
// a game another takes the place of stays behind whole, unless what
// follows begins with it.
void TestKeptGames::followsTheRecord()
{
    QFETCH(bool, startFirst);
    QFETCH(QStringList, steps);
    QFETCH(QList<QStringList>, left);
    QTemporaryDir dir;
    const QString state = dir.filePath(QStringLiteral("state"));
    TCopy copy(state);
    if (startFirst) {
        copy.games.start();
        QCOMPARE(copy.started, 1);
        QCOMPARE(copy.games.path(), QDir(state).filePath(QStringLiteral("game-1.txt")));
    }
    for (const QString& step : steps) {
        if (step == QLatin1String("back"))
            copy.takeBack();
        else if (step == QLatin1String("new"))
            copy.put({});
        else if (step.startsWith(QLatin1String("open ")))
            copy.put(recordOf(first(step.mid(5).toInt())));
        else
            copy.play(step);
        QCOMPARE(copy.started, 1);
        QVERIFY2(copy.kept() == GrowingRecordBytes(copy.record), qPrintable(step));
    }
    // Written within the same tick of the file system's clock, they are in
    // no certain order.
    QByteArrayList expected;
    for (const QStringList& game : left)
        expected << GrowingRecordBytes(recordOf(game));
    QByteArrayList found = leftGames(state, copy.games.path());
    std::sort(expected.begin(), expected.end());
    std::sort(found.begin(), found.end());
    QCOMPARE(found, expected);
    QCOMPARE(copy.notices, QStringList());
}

// A state folder that can't be had is told once, when the kept game
// starts; the game plays on unkept, and once the folder can be made the
// next change claims a file there and hands it the whole record.
void TestKeptGames::folderThatComesBack()
{
    QTemporaryDir dir;
    const QString state = dir.filePath(QStringLiteral("state"));
    QVERIFY(writeAll(state, "a file"));
    TCopy copy(state);
    copy.games.start();
    QCOMPARE(copy.started, 1);
    QCOMPARE(copy.notices.size(), 1);
    QVERIFY2(
        copy.notices[0].startsWith(QStringLiteral("Партия не сохраняется: Ошибка ввода-вывода в файле ")),
        qPrintable(copy.notices[0]));
    copy.play(kGame[0]);
    copy.play(kGame[1]);
    QVERIFY(copy.games.path().isEmpty());
    QVERIFY(!copy.games.flush());
    QVERIFY(QFile::remove(state));
    copy.play(kGame[2]);
    QVERIFY(copy.games.path().startsWith(state));
    QCOMPARE(copy.kept(), GrowingRecordBytes(recordOf(first(3))));
    QCOMPARE(copy.notices.size(), 1);
}

void TestKeptGames::folderMadeAgainUnderRunningCopies_data()
{
    QTest::addColumn<bool>("firstMovesFirst");
    QTest::newRow("the first copy moves first") << true;
    QTest::newRow("the second copy moves first") << false;
}

// The state folder is deleted under two copies and made again, and a third
// copy claims the first free number there: each of the two keeps a file of
// its own, locked, with its whole game, whichever moves first, and none
// writes into the third copy's file.
void TestKeptGames::folderMadeAgainUnderRunningCopies()
{
    QFETCH(bool, firstMovesFirst);
    QTemporaryDir dir;
    const QString state = dir.filePath(QStringLiteral("state"));
    TCopy a(state), b(state);
    a.games.start();
    b.games.start();
    a.play(QStringLiteral("e2 - e4"));
    b.play(QStringLiteral("d2 - d4"));
    QVERIFY(a.games.flush() && b.games.flush());
    QVERIFY(QDir(state).removeRecursively());
    QVERIFY(QDir().mkpath(state));
    TClaimedFile third = ClaimNumberedFile(state, KeptGameName);
    QCOMPARE(third.Number, 1);
    if (firstMovesFirst) {
        a.play(QStringLiteral("e7 - e5"));
        b.play(QStringLiteral("d7 - d5"));
    } else {
        b.play(QStringLiteral("d7 - d5"));
        a.play(QStringLiteral("e7 - e5"));
    }
    const QStringList paths {third.Path, a.games.path(), b.games.path()};
    QCOMPARE(QSet<QString>(paths.begin(), paths.end()).size(), 3);
    for (TCopy* copy : {&a, &b}) {
        QCOMPARE(copy->kept(), GrowingRecordBytes(copy->record));
        QVERIFY(QFileInfo::exists(copy->games.path() + QStringLiteral(".lock")));
    }
    QVERIFY(!QFileInfo::exists(third.Path));
    QVERIFY(a.notices.isEmpty() && b.notices.isEmpty());
    ReleaseClaim(third);
}

void TestKeptGames::takesUpTheNewestItCan_data()
{
    // Two games left behind: an older one of 4 half-moves, and a newer one.
    QTest::addColumn<QByteArray>("newer");
    QTest::addColumn<int>("takenUp"); // half-moves of kGame on the board after, -1: nothing taken up
    QTest::addColumn<QString>("reason"); // what the notice of the newer one says, if any
    QTest::newRow("the newer") << GrowingRecordBytes(recordOf(first(2))) << 2 << QString();
    QTest::newRow("the newer refused by the rules")
        << QByteArray("1 | e7 - e5 | ") << 4 << "строка 1: ход «e7 - e5» невозможен";
    QTest::newRow("the newer without a half-move") << QByteArray("\r\n") << 4 << "в файле нет";
    QTest::newRow("the newer too large")
        << QByteArray(kMaxRecordFileBytes + 1, 'x') << 4 << "файл слишком велик";
}

// The newest game left behind that can be read is taken up: its file goes
// once this copy's own holds the game, and the game the board held stays
// behind in its place. One that can't be read is named once, with its
// path and why, passed over for the next, kept on the disk, and never
// offered again.
void TestKeptGames::takesUpTheNewestItCan()
{
    QFETCH(QByteArray, newer);
    QFETCH(int, takenUp);
    QFETCH(QString, reason);
    QTemporaryDir dir;
    const QString state = dir.filePath(QStringLiteral("state"));
    QVERIFY(QDir().mkpath(state));
    const QString older = QDir(state).filePath(QStringLiteral("game-3.txt"));
    const QString newest = QDir(state).filePath(QStringLiteral("game-4.txt"));
    QVERIFY(writeAll(older, GrowingRecordBytes(recordOf(first(4)))));
    QVERIFY(setAge(older, 100));
    QVERIFY(writeAll(newest, newer));
    TCopy copy(state);
    copy.games.start();
    QCOMPARE(copy.games.leftGame(), newest);
    copy.play(QStringLiteral("a2 - a3"));
    QVERIFY(copy.continueLeftGame());
    QCOMPARE(copy.record, recordOf(first(takenUp)));
    QCOMPARE(copy.kept(), GrowingRecordBytes(copy.record));
    const QString taken = takenUp == 2 ? newest : older;
    QVERIFY(!QFileInfo::exists(taken));
    QCOMPARE(QFileInfo::exists(newest), takenUp != 2);
    if (reason.isEmpty()) {
        QCOMPARE(copy.notices, QStringList());
    } else {
        QCOMPARE(copy.notices.size(), 1);
        const QString& told = copy.notices[0];
        QVERIFY2(told.startsWith(QStringLiteral("Прерванная партия не прочитана: файл ") + newest + ": "),
            qPrintable(told));
        QVERIFY2(told.contains(reason, Qt::CaseInsensitive), qPrintable(told));
    }
    // The game the board held waits in its place, and comes back; one that
    // could not be read is passed over from then on, even as the newest.
    if (!reason.isEmpty())
        QVERIFY(setAge(newest, -100));
    QCOMPARE(readAll(copy.games.leftGame()), GrowingRecordBytes(recordOf({"a2 - a3"})));
    QVERIFY(copy.continueLeftGame());
    QCOMPARE(copy.record, recordOf({"a2 - a3"}));
    QCOMPARE(copy.notices.size(), reason.isEmpty() ? 0 : 1);
}

// A server that comes back takes up the game a copy left, not one it let
// go itself: that game stays ended until the user continues it.
void TestKeptGames::ownLeftGameOnlyWhenAsked()
{
    QTemporaryDir dir;
    const QString state = dir.filePath(QStringLiteral("state"));
    TCopy copy(state);
    copy.games.start();
    copy.play(kGame[0]);
    copy.play(kGame[1]);
    copy.put({});
    QVERIFY(!copy.games.leftGame().isEmpty());
    QVERIFY(copy.games.leftGame(false).isEmpty());
    QVERIFY(!copy.continueLeftGame(false));
    QVERIFY(copy.record.empty());
    QVERIFY(copy.continueLeftGame(true));
    QCOMPARE(copy.record, recordOf(first(2)));
    QVERIFY(copy.games.leftGame().isEmpty());
    QCOMPARE(copy.notices, QStringList());
}

void TestKeptGames::settlesTheJoin_data()
{
    QTest::addColumn<QStringList>("own"); // the client's game when it connects
    QTest::addColumn<int>("server"); // half-moves of kGame the server hands over
    QTest::addColumn<bool>("playsWhite");
    QTest::addColumn<bool>("mayMove"); // not waiting for the server
    QTest::addColumn<QString>("told"); // the notice, if any
    QTest::addColumn<bool>("ownLeft"); // the client's game stays behind
    QTest::addColumn<bool>("madeAgain"); // the client's last half-move is made again
    QTest::addColumn<bool>("earlierCopyGoes"); // a copy of the game's first two half-moves goes

    QTest::newRow("no game of its own")
        << QStringList {} << 4 << false << true << QString() << false << false << true;
    QTest::newRow("the server's game")
        << first(4) << 4 << false << true << QString() << false << false << true;
    QTest::newRow("a beginning of the server's game")
        << first(2) << 5 << true << true << QString() << false << false << true;
    QTest::newRow("the server's and its own half-move more")
        << first(5) << 4 << true << true << "Ход f1 - e2 сделан снова: сервер не успел его получить." << false
        << true << true;
    const QString otherGame = QStringLiteral("оставлена среди прерванных: у сервера на доске другая партия.");
    QTest::newRow("a half-move more of the other side's")
        << first(5) << 4 << false << true << "Ваша партия (5 полуходов) " + otherGame << true << false
        << true;
    QTest::newRow("a half-move more while waiting for the server")
        << first(5) << 4 << true << false << "Ваша партия (5 полуходов) " + otherGame << true << false
        << true;
    QTest::newRow("two half-moves more")
        << first(6) << 4 << true << true << "Ваша партия (6 полуходов) " + otherGame << true << false << true;
    QTest::newRow("another game") << QStringList {"a2 - a3"} << 4 << true << true
                                  << "Ваша партия (1 полуход) " + otherGame << true << false << true;
    QTest::newRow("a new game of the server's")
        << first(3) << 0 << true << true
        << "Ваша партия (3 полухода) оставлена среди прерванных: сервер начал новую партию." << true << false
        << false;
}

// A client connects with a game on its board, and the server hands over
// its own: until it has come whole the client's kept file holds the
// client's game; then the client's game goes on in the server's, or its
// own half-move that never reached the server is made again, or it stays
// behind, told in one line. Copies of the server's game that earlier runs
// left behind go; the game lives in the client's one kept file.
void TestKeptGames::settlesTheJoin()
{
    QFETCH(QStringList, own);
    QFETCH(int, server);
    QFETCH(bool, playsWhite);
    QFETCH(bool, mayMove);
    QFETCH(QString, told);
    QFETCH(bool, ownLeft);
    QFETCH(bool, madeAgain);
    QFETCH(bool, earlierCopyGoes);
    QTemporaryDir dir;
    const QString state = dir.filePath(QStringLiteral("state"));
    QVERIFY(QDir().mkpath(state));
    const QString earlier = QDir(state).filePath(QStringLiteral("game-5.txt"));
    QVERIFY(writeAll(earlier, GrowingRecordBytes(recordOf(first(2)))));
    QVERIFY(setAge(earlier, 100));
    TCopy client(state);
    client.games.start();
    for (const QString& notation : own)
        client.play(notation);
    const QString path = client.games.path();
    std::vector<TMove> ownMoves(std::size_t(own.size()));
    if (!ownMoves.empty())
        ownMoves.back() = {sq("f1"), sq("e2"), 1}; // the one made again, if any
    client.games.joining(ownMoves);
    // The server's game: a new game, then its half-moves one by one.
    client.games.serversGameBegins(true);
    client.record.clear();
    client.games.recordReplaced();
    for (int i = 0; i < server; ++i) {
        client.play(kGame[i]);
        if (!own.isEmpty())
            QCOMPARE(client.kept(), GrowingRecordBytes(recordOf(own)));
    }
    std::vector<TMove> remade;
    client.games.settleJoin(server,
        {.PlayedMoves = std::size_t(server), .PlaysWhite = playsWhite, .MayMove = mayMove},
        [&](const TMove& move) {
            remade.push_back(move);
            client.play(kGame[server]);
        });
    QCOMPARE(remade.size(), std::size_t(madeAgain ? 1 : 0));
    if (madeAgain)
        QVERIFY(remade[0].From == sq("f1") && remade[0].To == sq("e2"));
    QCOMPARE(client.notices, told.isEmpty() ? QStringList() : QStringList {told});
    QCOMPARE(client.kept(), GrowingRecordBytes(client.record));
    QCOMPARE(client.games.path() == path, !ownLeft);
    QByteArrayList left;
    if (ownLeft)
        left << GrowingRecordBytes(recordOf(own));
    if (!earlierCopyGoes)
        left << GrowingRecordBytes(recordOf(first(2)));
    QCOMPARE(leftGames(state, client.games.path()), left);
    // Settled once: a later pause of the server's half-moves changes nothing.
    client.games.settleJoin(server, {}, [&](const TMove&) { QFAIL("made again twice"); });
    QCOMPARE(client.notices.size(), told.isEmpty() ? 0 : 1);
}

void TestKeptGames::laterNewGameOfTheServer_data()
{
    QTest::addColumn<bool>("secured");
    QTest::addColumn<bool>("left");
    QTest::newRow("a copy of this program keeps the game") << true << false;
    QTest::newRow("a server of the plain protocol does not") << false << true;
}

// A new game of the server's after the first one ends the game on the
// board: a server that does not keep it leaves it to the client.
void TestKeptGames::laterNewGameOfTheServer()
{
    QFETCH(bool, secured);
    QFETCH(bool, left);
    QTemporaryDir dir;
    const QString state = dir.filePath(QStringLiteral("state"));
    TCopy client(state);
    client.games.start();
    client.games.joining({});
    client.games.serversGameBegins(true);
    client.games.settleJoin(0, {}, [](const TMove&) {});
    client.play(kGame[0]);
    client.play(kGame[1]);
    client.games.serversGameBegins(secured);
    client.record.clear();
    client.games.recordReplaced();
    QCOMPARE(client.kept(), QByteArray());
    QCOMPARE(leftGames(state, client.games.path()),
        left ? QByteArrayList {GrowingRecordBytes(recordOf(first(2)))} : QByteArrayList {});
    QCOMPARE(client.notices, QStringList());
}

void TestKeptGames::endLeavesTheGameInProgress_data()
{
    QTest::addColumn<int>("halfMoves");
    QTest::newRow("an empty game") << 0;
    QTest::newRow("a game in progress") << 3;
}

// At its end a copy leaves its game in progress for the next start to
// continue, and an empty one not at all; its number is free again, and the
// next copy passes over a game left there.
void TestKeptGames::endLeavesTheGameInProgress()
{
    QFETCH(int, halfMoves);
    QTemporaryDir dir;
    const QString state = dir.filePath(QStringLiteral("state"));
    QString path;
    {
        TCopy copy(state);
        copy.games.start();
        for (int i = 0; i < halfMoves; ++i)
            copy.play(kGame[i]);
        path = copy.games.path();
        copy.games.release();
        QVERIFY(copy.games.path().isEmpty());
    }
    QVERIFY(!QFileInfo::exists(path + QStringLiteral(".lock")));
    QCOMPARE(QFileInfo::exists(path), halfMoves > 0);
    TCopy next(state);
    next.games.start();
    QCOMPARE(next.games.path() == path, halfMoves == 0);
    QCOMPARE(next.games.leftGame(), halfMoves > 0 ? path : QString());
    if (halfMoves > 0)
        QCOMPARE(readAll(path), GrowingRecordBytes(recordOf(first(halfMoves))));
}

QTEST_GUILESS_MAIN(TestKeptGames)
#include "tst_keptgames.moc"
