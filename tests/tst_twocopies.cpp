// SPDX-License-Identifier: GPL-3.0-or-later

// Two copies of the program in two processes, joined over loopback: each
// half-move goes out right behind a chat line while the receiver is busy
// (the client process stopped, or the server's loop held), so that both
// arrive in one read. Nothing may be lost and the boards must agree.
//
// The same executable plays the client when BURMONY_PEER_PORT is set: it
// connects to that port and obeys lines on its standard input.
//
// Then two windows joined through a link that holds every byte for a
// second, where the server's user acts while the client's half-move is on
// its way: once the link is quiet both boards are the server's. And two
// windows of which one can't write its snapshot file for a while: every
// half-move is still made on both boards.
#include "game/replay.h"
#include "game/snapshot.h"
#include "tests/delayrelay.h"
#include "tests/freeport.h"
#include "tests/randomgame.h"
#include "tests/windowhelpers.h"
#include "ui/mainwindow.h"

#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QScopeGuard>
#include <QSocketNotifier>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <csignal>
#include <cstdio>
#include <iostream>
#include <string>

namespace
{

QByteArray boardText(const TBoard& board)
{
    const TSnapshotRecord record = EncodeSnapshot(board);
    return QByteArray(reinterpret_cast<const char*>(record.data()), qsizetype(record.size())).toHex();
}

QString lastChatText(const TForm1& form)
{
    return form.ChatLog.isEmpty() ? QString() : form.ChatLog.constLast().Text;
}

// The client process. Lines it obeys:
//   "send F R F R T text": the chat line, then the half-move (files and
//     ranks as digits, T the count of pieces);
//   "dump": one line back: the half-move number, the board, the last chat
//     line.
int runPeer(int port)
{
    FormFixture fixture;
    TForm1& c = fixture.form();
    c.ServerAddress = QStringLiteral("127.0.0.1");
    c.ClientPort = port;
    c.ConnectTo->trigger();
    QSocketNotifier input(0, QSocketNotifier::Read);
    QObject::connect(&input, &QSocketNotifier::activated, [&] {
        std::string line;
        if (!std::getline(std::cin, line)) {
            QCoreApplication::quit();
            return;
        }
        const QStringList words = QString::fromStdString(line).split(QLatin1Char(' '));
        if (words.value(0) == QStringLiteral("send") && words.size() >= 7) {
            c.Edit1->setText(words.mid(6).join(QLatin1Char(' ')));
            c.btnSend->click();
            c.completeHalfMove(
                {{words[1].toInt(), words[2].toInt()}, {words[3].toInt(), words[4].toInt()}, words[5].toInt()},
                false);
        } else if (words.value(0) == QStringLiteral("dump")) {
            std::printf("%d %s %s\n", c.GameState.MoveNumber, boardText(c.GameState.Board).constData(),
                lastChatText(c).toUtf8().constData());
            std::fflush(stdout);
        }
    });
    return QCoreApplication::exec();
}

enum class Crossing { Undo, UndoAndMove, NewGame };

// Whether the board is the window's record replayed from the opening.
bool boardIsTheRecords(const TForm1& form)
{
    std::vector<std::string> notations;
    for (const TRecordRow& row : form.MoveRecord) {
        notations.push_back(row.White);
        if (row.Black)
            notations.push_back(*row.Black);
    }
    const TReplay game = ReplayHalfMoves(notations, form.GameState.FileLetters);
    return game.Error == TReplayError::None && game.Board == form.GameState.Board;
}

} // namespace

Q_DECLARE_METATYPE(Crossing)
Q_DECLARE_METATYPE(TSmallDisk::TKind)

class TestTwoCopies : public QObject
{
    Q_OBJECT
private slots:
    void chatLinesRightBeforeMovesAreNotLost();
    void crossingActionsOverASlowLink_data();
    void crossingActionsOverASlowLink();
    void oneSideWithoutSnapshots_data();
    void oneSideWithoutSnapshots();
};

void TestTwoCopies::oneSideWithoutSnapshots_data()
{
    QTest::addColumn<TSmallDisk::TKind>("disk");
    QTest::newRow("the client's folder full") << TSmallDisk::TKind::Full;
    QTest::newRow("the client's folder read-only") << TSmallDisk::TKind::ReadOnly;
}

// The client's working folder, where its snapshot file lives, can't be
// written for a while: each half-move, the server's and its own, is still
// made on both boards, the client tells the trouble once, the server's
// Undo takes the same half-moves back on both, and once the folder works
// again the client's file is whole.
void TestTwoCopies::oneSideWithoutSnapshots()
{
    QFETCH(TSmallDisk::TKind, disk);
    FormFixture server;
    TForm1& s = server.form();
    s.ServerPort = freePort();
    s.NewServer->trigger();
    QTemporaryDir clientFolder;
    const QString home = QDir::currentPath();
    QVERIFY(QDir::setCurrent(clientFolder.path()));
    FormFixture client;
    QVERIFY(QDir::setCurrent(home));
    TForm1& c = client.form();
    QCOMPARE(QFileInfo(c.snapshotPath()).absolutePath(), clientFolder.path());
    c.ServerAddress = QStringLiteral("127.0.0.1");
    c.ClientPort = s.NetPlay->listeningPort();
    c.ConnectTo->trigger();
    QTRY_VERIFY_WITH_TIMEOUT(s.NetPlay->secured() && c.NetPlay->secured(), 10000);

    const TPlayedGame game = PlayRandomGame(14, 5);
    QCOMPARE(game.Moves.size(), std::size_t(14));
    const auto play = [&](int from, int to) {
        for (int i = from; i < to; ++i) {
            // The server plays White.
            TForm1& mover = i % 2 == 0 ? s : c;
            mover.completeHalfMove(game.Moves[std::size_t(i)], false);
            QTRY_VERIFY_WITH_TIMEOUT(
                s.GameState.MoveNumber == i + 2 && c.GameState.MoveNumber == i + 2, 5000);
            QCOMPARE(s.GameState.Board, c.GameState.Board);
            QCOMPARE(s.MoveRecord, c.MoveRecord);
            QVERIFY(boardIsTheRecords(s) && boardIsTheRecords(c));
        }
    };
    play(0, 4);
    {
        TSmallDisk trouble(clientFolder.path(), disk);
        if (!trouble.skip.isEmpty())
            QSKIP(qPrintable(trouble.skip));
        if (!qEnvironmentVariableIsSet("BURMONY_OWN_MOUNTS"))
            QFile::setPermissions(c.snapshotPath(), QFile::ReadOwner);
        play(4, 10);
        if (!qEnvironmentVariableIsSet("BURMONY_OWN_MOUNTS"))
            QFile::setPermissions(c.snapshotPath(), QFile::ReadOwner | QFile::WriteOwner);
    }
    QCOMPARE(notices(c).filter(QStringLiteral("] Снимки позиций не сохраняются: ")).size(), 1);
    QVERIFY(
        notices(c).filter(QStringLiteral("] Снимки позиций не сохраняются: "))[0].contains(c.snapshotPath()));
    play(10, 12);
    QCOMPARE(QFileInfo(c.snapshotPath()).size(), 12 * 8448);
    for (int i = 0; i < 3; ++i) {
        s.UndoMoveAction->trigger();
        QTRY_COMPARE_WITH_TIMEOUT(c.GameState.MoveNumber, 12 - i, 5000);
        QCOMPARE(s.GameState.Board, c.GameState.Board);
        QCOMPARE(s.GameState.Board, game.BoardsBefore[std::size_t(11 - i)]);
        QVERIFY(boardIsTheRecords(c));
    }
    QVERIFY(notices(s).filter(QStringLiteral("] Сним")).isEmpty());
    QCOMPARE(notices(c).filter(QStringLiteral("] Сним")).size(), 1);
    QVERIFY(server.errors.isEmpty() && server.messages.isEmpty());
    QVERIFY(client.errors.isEmpty() && client.messages.isEmpty());
}

void TestTwoCopies::crossingActionsOverASlowLink_data()
{
    QTest::addColumn<Crossing>("crossing");
    QTest::addColumn<QString>("notice");
    QTest::addColumn<int>("moveNumber");
    QTest::newRow("Undo crosses the client's half-move")
        << Crossing::Undo << "Ход c7 - c6 не принят: противник отменил свой ход." << 1;
    QTest::newRow("Undo and a half-move cross it")
        << Crossing::UndoAndMove << "Ход c7 - c6 не принят: противник отменил свой ход." << 2;
    QTest::newRow("a new game crosses it")
        << Crossing::NewGame << "Ход c2 - c3 не принят: противник начал новую игру." << 1;
}

void TestTwoCopies::crossingActionsOverASlowLink()
{
    QFETCH(Crossing, crossing);
    QFETCH(QString, notice);
    QFETCH(int, moveNumber);
    FormFixture server;
    TForm1& s = server.form();
    s.ServerPort = freePort();
    // The server plays White, but Black for the new game: the client moves first.
    s.GameState.ServerSide = crossing == Crossing::NewGame ? 0 : 1;
    s.NewServer->trigger();
    TDelayRelay link(quint16(s.NetPlay->listeningPort()), 1000);
    FormFixture client;
    TForm1& c = client.form();
    c.ServerAddress = QStringLiteral("127.0.0.1");
    c.ClientPort = link.port();
    c.ConnectTo->trigger();
    QTRY_VERIFY_WITH_TIMEOUT(s.NetPlay->secured() && c.NetPlay->secured() && !link.busy(), 10000);

    if (crossing != Crossing::NewGame) {
        s.completeHalfMove({sq("c2"), sq("c3"), 1}, false);
        QTRY_COMPARE_WITH_TIMEOUT(c.GameState.MoveNumber, 2, 5000);
        c.completeHalfMove({sq("c7"), sq("c6"), 1}, false);
        QCOMPARE(c.GameState.MoveNumber, 3);
        QTest::qWait(200); // on its way, a second from the server
        s.UndoMoveAction->trigger();
        if (crossing == Crossing::UndoAndMove)
            s.completeHalfMove({sq("d2"), sq("d4"), 1}, false);
    } else {
        c.completeHalfMove({sq("c2"), sq("c3"), 1}, false);
        QTest::qWait(200);
        s.NewGame->trigger();
    }
    const auto quiet = [&] {
        return !link.busy() && s.NetPlay->sendsIdle() && c.NetPlay->sendsIdle()
            && s.GameState.MoveNumber == c.GameState.MoveNumber && s.GameState.Board == c.GameState.Board;
    };
    QTRY_VERIFY_WITH_TIMEOUT(quiet(), 10000);
    QTest::qWait(1200); // nothing more comes
    QVERIFY(quiet());
    QCOMPARE(s.GameState.MoveNumber, moveNumber);
    QCOMPARE(s.MoveRecord, c.MoveRecord);
    QCOMPARE(s.PlayedMoves.size(), c.PlayedMoves.size());
    QVERIFY(s.GameState.WaitingForPeer != c.GameState.WaitingForPeer);
    QVERIFY(notices(c).contains(QStringLiteral("] ") + notice));
    QVERIFY(notices(s).filter(QStringLiteral("не принят")).isEmpty());
    QVERIFY(server.errors.isEmpty() && server.messages.isEmpty());
    QVERIFY(client.errors.isEmpty() && client.messages.isEmpty());
}

void TestTwoCopies::chatLinesRightBeforeMovesAreNotLost()
{
    FormFixture server;
    TForm1& s = server.form();
    s.ServerPort = freePort();
    s.NewServer->trigger();
    QVERIFY(s.NetPlay->serving());

    QProcess peer;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("BURMONY_PEER_PORT"), QString::number(s.NetPlay->listeningPort()));
    peer.setProcessEnvironment(env);
    QTemporaryDir peerFolder; // the client keeps its snapshot file apart
    peer.setWorkingDirectory(peerFolder.path());
    peer.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    peer.start(QCoreApplication::applicationFilePath(), {});
    QVERIFY(peer.waitForStarted());
    // Ends the client whatever happens to the test.
    const auto stopPeer = qScopeGuard([&] {
        ::kill(pid_t(peer.processId()), SIGCONT);
        peer.closeWriteChannel();
        if (!peer.waitForFinished(5000))
            peer.kill();
        peer.waitForFinished(5000);
    });
    const auto dump = [&]() -> QStringList {
        peer.write("dump\n");
        if (!QTest::qWaitFor([&] { return peer.canReadLine(); }, 10000))
            return {};
        return QString::fromUtf8(peer.readLine()).trimmed().split(QLatin1Char(' '));
    };
    QTRY_VERIFY_WITH_TIMEOUT(s.NetPlay->secured(), 20000);

    const TPlayedGame game = PlayRandomGame(20, 7);
    QCOMPARE(int(game.Moves.size()), 20);
    for (int i = 0; i < 20; ++i) {
        const TMove& move = game.Moves[size_t(i)];
        const QString line = QStringLiteral("ход %1").arg(i + 1);
        if (i % 2 == 0) {
            // The server plays White; the client is stopped meanwhile.
            ::kill(pid_t(peer.processId()), SIGSTOP);
            s.Edit1->setText(line);
            s.btnSend->click();
            s.completeHalfMove(move, false);
            QCOMPARE(s.GameState.MoveNumber, i + 2);
            QTest::qWait(50);
            ::kill(pid_t(peer.processId()), SIGCONT);
            QStringList state;
            QTRY_VERIFY_WITH_TIMEOUT((state = dump()).value(0) == QString::number(i + 2), 10000);
            QVERIFY2(state.join(QLatin1Char(' ')).endsWith(line), qPrintable(state.join(' ')));
        } else {
            // The client sends while the server's loop is held.
            peer.write(QStringLiteral("send %1 %2 %3 %4 %5 %6\n")
                           .arg(move.From.file)
                           .arg(move.From.rank)
                           .arg(move.To.file)
                           .arg(move.To.rank)
                           .arg(move.Taken)
                           .arg(line)
                           .toUtf8());
            QThread::msleep(300);
            QTRY_COMPARE_WITH_TIMEOUT(s.GameState.MoveNumber, i + 2, 10000);
            QVERIFY(lastChatText(s).endsWith(line) || s.ChatLog.at(s.ChatLog.size() - 2).Text.endsWith(line));
        }
    }
    QCOMPARE(s.GameState.Board, game.Board);
    const QStringList state = dump();
    QCOMPARE(state.value(0), QStringLiteral("21"));
    QCOMPARE(state.value(1).toLatin1(), boardText(game.Board));
    QVERIFY(server.errors.isEmpty() && server.messages.isEmpty());
}

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    configureTestApplication();
    const QByteArray port = qgetenv("BURMONY_PEER_PORT");
    if (!port.isEmpty())
        return runPeer(port.toInt());
    TestTwoCopies test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_twocopies.moc"
