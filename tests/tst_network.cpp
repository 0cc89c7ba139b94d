// SPDX-License-Identifier: GPL-3.0-or-later

#include "tests/freeport.h"
#include "tests/randomgame.h"
#include "tests/windowhelpers.h"

#include "files/codec.h"
#include "files/keptgame.h"
#include "files/moverecordfile.h"
#include "net/peerlink.h"
#include "net/peersockets.h"
#include "files/wordlist.h"
#include "ui/gamepassworddialog.h"

#include <QAction>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTextEdit>
#include <QTimer>

#include <tuple>

Q_DECLARE_METATYPE(TNetState)

namespace
{

const QRgb kRed = qRgb(255, 0, 0);
const QRgb kGreen = qRgb(0, 128, 0);

qint64 snapshotBytes(TForm1& form)
{
    return QFileInfo::exists(form.snapshotPath()) ? QFileInfo(form.snapshotPath()).size() : -1;
}

// Reads from a stand-in peer until `count` bytes have come, or time is up.
QByteArray readBytes(QTcpSocket& socket, int count)
{
    QByteArray bytes;
    QDeadlineTimer deadline(5000);
    while (bytes.size() < count && !deadline.hasExpired()) {
        if (socket.bytesAvailable() == 0)
            QTest::qWait(5);
        bytes += socket.readAll();
    }
    return bytes;
}

// A server window and a client window of one process, joined over loopback.
// The message boxes of both are captured by the client's fixture, the later
// one: boxes() and errors() hold them all.
struct Pair {
    FormFixture server;
    FormFixture client;
    TForm1& s() { return server.form(); }
    TForm1& c() { return client.form(); }
    QStringList& boxes() { return client.messages; }
    QStringList& errors() { return client.errors; }

    explicit Pair(int serverSide)
    {
        const int port = freePort();
        s().ServerPort = port;
        s().GameState.ServerSide = serverSide;
        c().ServerAddress = QStringLiteral("127.0.0.1");
        c().ClientPort = port;
        s().NewServer->trigger();
        c().ConnectTo->trigger();
    }
    bool joined()
    {
        // Two copies: the greeting with the colour has been read once both
        // frame.
        return s().NetPlay->state() == TNetState::ServingClient
            && c().NetPlay->state() == TNetState::Connected && s().NetPlay->secured() && c().NetPlay->secured();
    }
    // Both boards show the same game.
    bool inStep()
    {
        return s().GameState.Board == c().GameState.Board
            && s().GameState.MoveNumber == c().GameState.MoveNumber && s().MoveRecord == c().MoveRecord;
    }
};

QByteArray fileBytes(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// A server window of a copy in `programFolder`, serving as White on a port
// of its own.
void serve(TForm1& s)
{
    s.ServerPort = freePort();
    s.GameState.ServerSide = 1;
    s.NewServer->trigger();
}

void connectTo(TForm1& c, TForm1& s)
{
    c.ServerAddress = QStringLiteral("127.0.0.1");
    c.ClientPort = s.NetPlay->listeningPort();
    c.ConnectTo->trigger();
}

bool joined(TForm1& s, TForm1& c)
{
    return s.NetPlay->state() == TNetState::ServingClient && c.NetPlay->state() == TNetState::Connected
        && s.NetPlay->secured() && c.NetPlay->secured();
}

bool inStep(TForm1& s, TForm1& c)
{
    return s.GameState.Board == c.GameState.Board && s.GameState.MoveNumber == c.GameState.MoveNumber
        && s.MoveRecord == c.MoveRecord;
}

// The games a copy in `programFolder` left behind, and its own kept file.
QStringList gameFiles(const QString& programFolder)
{
    const QDir state(QDir(programFolder).filePath(QStringLiteral("state")));
    QStringList files;
    for (const QString& name : state.entryList({QStringLiteral("game-*.txt")}, QDir::Files, QDir::Name))
        files << state.filePath(name);
    return files;
}

enum class TComingBack { SameGame, NewGame, ClientOneAhead };

} // namespace

Q_DECLARE_METATYPE(TComingBack)

class TestNetwork : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase() { configureTestApplication(); }
    void joinDealsColours_data();
    void joinDealsColours();
    void wholeGame();
    void secondClientTurnedAway();
    void endsOfTheConnection();
    void wireBytesOfTheServer();
    void wireBytesOfTheClient();
    void failuresAreReported();
    void gamePasswordEntry();
    void passPhraseOffered();
    void serverAsksForThePassword_data();
    void serverAsksForThePassword();
    void serverComesBack_data();
    void serverComesBack();
    void clientComesBackTwice();
    void serverKeepsAGameItEndedEnded();
};

void TestNetwork::joinDealsColours_data()
{
    QTest::addColumn<int>("serverSide");
    QTest::addColumn<QString>("serverStatus");
    QTest::addColumn<QString>("clientStatus");
    QTest::newRow("server White") << 1 << "Статус: Ваш ход"
                                  << "Статус: ожидание хода противника";
    QTest::newRow("server Black") << 0 << "Статус: ожидание хода противника"
                                  << "Ваш ход";
    QTest::newRow("server side 5 plays White") << 5 << "Статус: Ваш ход"
                                               << "Статус: ожидание хода противника";
}

void TestNetwork::joinDealsColours()
{
    QFETCH(int, serverSide);
    QFETCH(QString, serverStatus);
    QFETCH(QString, clientStatus);
    Pair p(serverSide);
    QTRY_VERIFY(p.joined());
    const bool serverWhite = serverSide != 0;
    QCOMPARE(p.s().Label15->text(), serverStatus);
    QCOMPARE(p.c().Label15->text(), clientStatus);
    QCOMPARE(p.s().GameState.WaitingForPeer, !serverWhite);
    QCOMPARE(p.c().GameState.WaitingForPeer, serverWhite);
    QCOMPARE(p.s().Image2->canvas().pixel(0, 0), serverWhite ? kGreen : kRed);
    QCOMPARE(p.c().Image2->canvas().pixel(0, 0), serverWhite ? kRed : kGreen);
    QCOMPARE(p.s().GameState.BoardReversed, !serverWhite);
    QCOMPARE(p.c().GameState.BoardReversed, serverWhite);
    QCOMPARE(p.c().GameState.ServerSide, serverWhite ? 1 : 0);
    const QString port = QString::number(p.s().NetPlay->listeningPort());
    QCOMPARE(notices(p.s()).mid(0, 1), QStringList {QStringLiteral("] --- Сервер создан ---")});
    QVERIFY(notices(p.s())[1].startsWith(QStringLiteral("] Адреса сервера: ")));
    QVERIFY(notices(p.s())[1].endsWith(':' + port));
    // Both keep the same comparison code of the keys they agreed on.
    const QString code = notices(p.s()).last();
    QVERIFY2(QRegularExpression(QStringLiteral("^\\] Код сверки: \\d{4} \\d{4}$")).match(code).hasMatch(),
        qPrintable(code));
    // Each is told which colour it plays.
    const QString white = QStringLiteral("] Вы играете белыми.");
    const QString black = QStringLiteral("] Вы играете чёрными.");
    QCOMPARE(notices(p.s()).mid(2),
        (QStringList {QStringLiteral("] К вам подключился: 127.0.0.1"), serverWhite ? white : black, code}));
    QTRY_COMPARE(notices(p.c()),
        (QStringList {QStringLiteral("] Вы подключились к: 127.0.0.1"), serverWhite ? black : white, code}));
    // A new game hands no game over: nothing more is told once the pause
    // that ends a handing over has passed.
    QTest::qWait(400);
    QCOMPARE(notices(p.c()).size(), 3);
    for (TForm1* w : {&p.s(), &p.c()})
        QVERIFY(w->btnSend->isEnabled() && w->Edit1->isEnabled() && w->ChatMemo->isEnabled());
    QVERIFY(!p.c().New->isEnabled() && !p.c().NewServer->isEnabled() && !p.c().UndoMove->isEnabled());
    QVERIFY(!p.s().ConnectTo->isEnabled());
    QVERIFY(p.errors().isEmpty() && p.boxes().isEmpty());
}

// Ten moves each way, a new game and an undo from the server, chat lines
// both ways; then the client leaves and comes back.
void TestNetwork::wholeGame()
{
    Pair p(1);
    QTRY_VERIFY(p.joined());
    const char* moves[][2] = {{"g1", "f3"}, {"g8", "f6"}, {"f3", "g1"}, {"f6", "g8"}};
    for (int i = 0; i < 20; ++i) {
        TForm1& mover = i % 2 == 0 ? p.s() : p.c();
        TForm1& other = i % 2 == 0 ? p.c() : p.s();
        playMove(mover, moves[i % 4][0], moves[i % 4][1]);
        QVERIFY(mover.GameState.WaitingForPeer);
        QCOMPARE(mover.Label15->text(), QStringLiteral("Статус: ожидание хода противника"));
        QTRY_COMPARE(other.GameState.MoveNumber, i + 2);
        QVERIFY(p.inStep());
        QVERIFY(!other.GameState.WaitingForPeer);
        QCOMPARE(other.Label15->text(), QStringLiteral("Статус: ваш ход"));
        QCOMPARE(other.Image2->canvas().pixel(0, 0), kGreen);
        QCOMPARE(snapshotBytes(p.s()), 8448LL * (i + 1));
        QCOMPARE(snapshotBytes(p.c()), 8448LL * (i + 1));
    }
    QCOMPARE(p.s().MoveRecord.size(), std::size_t(10));
    QVERIFY(!p.s().GameState.BoardReversed);
    QVERIFY(p.c().GameState.BoardReversed);

    // Undo on the server takes the half-move back on both boards.
    p.s().UndoMove->trigger();
    QTRY_COMPARE(p.c().GameState.MoveNumber, 20);
    QVERIFY(p.inStep());
    // Black's half-move is gone: the client is to move again.
    QVERIFY(p.s().GameState.WaitingForPeer);
    QVERIFY(!p.c().GameState.WaitingForPeer);
    QCOMPARE(p.s().Label15->text(), QStringLiteral("Статус: ожидание хода противника"));
    QCOMPARE(p.c().Label15->text(), QStringLiteral("Статус: ваш ход"));
    playMove(p.s(), "g1", "f3");
    QCOMPARE(p.boxes(), QStringList {QStringLiteral("Сейчас не ваш ход.")});
    playMove(p.c(), "f6", "g8");
    QTRY_COMPARE(p.s().GameState.MoveNumber, 21);
    playMove(p.s(), "g8", "f6"); // Black's piece on White's turn
    QCOMPARE(p.boxes().last(), QStringLiteral("Сейчас ход белых."));
    QCOMPARE(p.boxes().size(), 2);
    p.boxes().clear();

    // Chat both ways.
    p.s().Edit1->setText(QStringLiteral("Ну что, ещё партию?"));
    p.s().btnSend->click();
    QTRY_COMPARE(p.c().ChatLog.size(), 4);
    QVERIFY(p.c().ChatLog.last().Text.endsWith(QStringLiteral("] Сервер: Ну что, ещё партию?")));
    QVERIFY(p.c().Timer1->isActive());
    p.c().Edit1->setText(QStringLiteral("Давай"));
    QTest::keyClick(p.c().Edit1, Qt::Key_Return);
    QTRY_VERIFY(p.s().ChatLog.last().Text.endsWith(QStringLiteral("] Клиент: Давай")));

    // A new game from the server reaches the client, and each is told its
    // colour again.
    p.s().New->trigger();
    QTRY_COMPARE(p.c().GameState.MoveNumber, 1);
    QCOMPARE(notices(p.s()).last(), QStringLiteral("] Вы играете белыми."));
    QTRY_COMPARE(notices(p.c()).last(), QStringLiteral("] Вы играете чёрными."));
    QTRY_VERIFY(p.c().GameState.WaitingForPeer);
    QVERIFY(p.inStep());
    QVERIFY(p.c().MoveRecord.empty());
    playMove(p.s(), "e2", "e4");
    QTRY_COMPARE(p.c().GameState.MoveNumber, 2);

    // The client leaves: one notice on each side, menus back.
    p.c().ConnectTo->trigger();
    QCOMPARE(p.c().NetPlay->state(), TNetState::Local);
    QCOMPARE(notices(p.c()).last(), QStringLiteral("] Вы отключились от: 127.0.0.1"));
    QCOMPARE(notices(p.c()).filter(QStringLiteral("отключились")).size(), 1);
    QVERIFY(p.c().NewServer->isEnabled() && p.c().New->isEnabled() && p.c().UndoMove->isEnabled());
    QVERIFY(!p.c().btnSend->isEnabled());
    QTRY_COMPARE(p.s().NetPlay->state(), TNetState::Serving);
    QCOMPARE(notices(p.s()).last(), QStringLiteral("] Игрок 127.0.0.1 отключился."));
    QCOMPARE(p.s().GameState.MoveNumber, 2); // the server keeps its game
    QVERIFY(!p.s().btnSend->isEnabled());

    // And comes back: the game goes on where it stopped, on both boards,
    // with the turn of the side to move.
    p.c().ConnectTo->trigger();
    QTRY_VERIFY(p.joined());
    QTRY_VERIFY(p.inStep());
    QCOMPARE(p.s().GameState.MoveNumber, 2);
    QVERIFY(p.s().GameState.WaitingForPeer);
    QVERIFY(!p.c().GameState.WaitingForPeer);
    QVERIFY(p.c().GameState.BoardReversed); // the client plays Black
    QCOMPARE(notices(p.s()).filter(QStringLiteral("продолжена")), QStringList {"] Партия продолжена: 1 полуход."});
    QTRY_COMPARE(notices(p.c()).last(), QStringLiteral("] Партия продолжена: 1 полуход."));
    QCOMPARE(notices(p.c()).filter(QStringLiteral("продолжена")).size(), 1);
    for (const auto& [mover, from, to] :
        {std::tuple {&p.c(), "e7", "e5"}, {&p.s(), "g1", "f3"}, {&p.c(), "b8", "c6"}}) {
        const int next = mover->GameState.MoveNumber + 1;
        playMove(*mover, from, to);
        QTRY_COMPARE(p.s().GameState.MoveNumber, next);
        QTRY_COMPARE(p.c().GameState.MoveNumber, next);
        QVERIFY(p.inStep());
    }
    QVERIFY(p.errors().isEmpty() && p.boxes().isEmpty());

    // A new game from the server still starts afresh for both.
    p.s().New->trigger();
    QTRY_COMPARE(p.c().GameState.MoveNumber, 1);
    QVERIFY(p.inStep());
}

// A second client is sent away at once; the first plays on undisturbed.
void TestNetwork::secondClientTurnedAway()
{
    Pair p(1);
    QTRY_VERIFY(p.joined());
    playMove(p.s(), "e2", "e4");
    QTRY_COMPARE(p.c().GameState.MoveNumber, 2);

    QTcpSocket intruder;
    intruder.connectToHost(QHostAddress::LocalHost, p.s().NetPlay->listeningPort());
    QTRY_COMPARE(intruder.state(), QAbstractSocket::UnconnectedState);
    QCOMPARE(intruder.readAll(), QByteArray());
    QCOMPARE(notices(p.s()).last(), QStringLiteral("] Отклонено подключение: 127.0.0.1"));
    QCOMPARE(p.s().NetPlay->state(), TNetState::ServingClient);
    QVERIFY(p.s().btnSend->isEnabled());
    QCOMPARE(p.s().GameState.MoveNumber, 2);
    QCOMPARE(p.s().NetPlay->clientCount(), 1);

    playMove(p.c(), "e7", "e5");
    QTRY_COMPARE(p.s().GameState.MoveNumber, 3);
    QVERIFY(p.inStep());
}

void TestNetwork::endsOfTheConnection()
{
    Pair p(0);
    QTRY_VERIFY(p.joined());
    playMove(p.c(), "e2", "e4");
    QTRY_COMPARE(p.s().GameState.MoveNumber, 2);

    // Closing the server: no notice of the client's leaving there; the
    // client sees its connection end.
    p.s().NewServer->trigger();
    QCOMPARE(p.s().NetPlay->state(), TNetState::Local);
    QCOMPARE(notices(p.s()).last(), QStringLiteral("] --- Сервер закрыт ---"));
    QCOMPARE(caption(p.s().NewServer), QStringLiteral("Создать сервер"));
    QVERIFY(p.s().ConnectTo->isEnabled());
    QVERIFY(!p.s().GameState.WaitingForPeer);
    QVERIFY(!p.s().btnSend->isEnabled());
    QTRY_COMPARE(p.c().NetPlay->state(), TNetState::Local);
    QCOMPARE(notices(p.c()).last(), QStringLiteral("] Вы отключились от: 127.0.0.1"));
    QCOMPARE(caption(p.c().ConnectTo), QStringLiteral("Подключиться"));
    QVERIFY(!p.c().GameState.WaitingForPeer);
    QCOMPARE(p.c().GameState.ServerSide, 0); // taken from the server, kept
    // Both keep their games and play on locally.
    QCOMPARE(p.c().GameState.MoveNumber, 2);
    playMove(p.c(), "e7", "e5");
    QCOMPARE(p.c().GameState.MoveNumber, 3);
    QVERIFY(p.errors().isEmpty());
}

// The bytes the server sends, read by a plain socket standing in for the
// client, and what it makes of the bytes sent back.
void TestNetwork::wireBytesOfTheServer()
{
    FormFixture server;
    TForm1& s = server.form();
    s.ServerPort = freePort();
    s.NetPlay->setAnswerWait(300);
    s.NewServer->trigger();
    QTcpSocket peer;
    peer.connectToHost(QHostAddress::LocalHost, s.NetPlay->listeningPort());
    // The colour code carries the announcement that a plain client skips
    // as it skips every code it does not know; nothing else is new.
    QCOMPARE(readBytes(peer, 21), QByteArray("20000002000001") + AnnounceCode);

    // Until the client says a word, or the wait is over, the server holds
    // what it sends.
    playMove(s, "b1", "c3");
    QCOMPARE(readBytes(peer, 7), QByteArray("1213301"));
    // A move cut in two on the way.
    peer.write("15755");
    peer.flush();
    QTest::qWait(50);
    peer.write("01");
    QTRY_COMPARE(s.GameState.MoveNumber, 3);
    QCOMPARE(s.GameState.Board(5, 5).Top(), 25);

    // A refused move from the peer leaves the snapshot file as it was.
    const qint64 before = snapshotBytes(s);
    peer.write("1474501"); // Black again, on the server's turn
    QTRY_VERIFY(s.ChatLog.constLast().Text.endsWith(
        QStringLiteral("] Ход противника «1474501» отклонён: сейчас ваш ход.")));
    QVERIFY(server.messages.isEmpty());
    QCOMPARE(snapshotBytes(s), before);
    QCOMPARE(s.GameState.MoveNumber, 3);

    s.Edit1->setText(QStringLiteral("Привет, €"));
    s.btnSend->click();
    const QByteArray chat = readBytes(peer, 28);
    QVERIFY(chat.startsWith('['));
    QCOMPARE(chat.mid(9), toCp1251(QStringLiteral("] Сервер: Привет, €")));

    s.UndoMove->trigger();
    QCOMPARE(readBytes(peer, 7), QByteArray("2000003"));
    s.New->trigger();
    QCOMPARE(readBytes(peer, 14), QByteArray("20000002000001"));
    QCOMPARE(s.GameState.MoveNumber, 1);

    // The peer's chat line with a move behind it is text only.
    peer.write(toCp1251(QStringLiteral("[10:00:00] Клиент: 1525401")));
    QTRY_COMPARE(s.ChatLog.last().Text, QStringLiteral("[10:00:00] Клиент: 1525401"));
    QCOMPARE(s.GameState.MoveNumber, 1);

    // A game under way goes to the next client: the new game, the colour,
    // then its half-moves in order, in one send; the announcement ends it.
    playMove(s, "b1", "c3");
    QCOMPARE(readBytes(peer, 7), QByteArray("1213301"));
    peer.write("1575501");
    QTRY_COMPARE(s.GameState.MoveNumber, 3);
    peer.disconnectFromHost();
    QTRY_COMPARE(s.NetPlay->state(), TNetState::Serving);
    QTcpSocket next;
    next.connectToHost(QHostAddress::LocalHost, s.NetPlay->listeningPort());
    QCOMPARE(readBytes(next, 35), QByteArray("20000002000001") + "12133011575501" + AnnounceCode);
    QCOMPARE(s.GameState.MoveNumber, 3);
    QVERIFY(!s.GameState.WaitingForPeer); // White is to move, and the server plays White
    QVERIFY(server.messages.isEmpty() && server.errors.isEmpty());
}

// The bytes the client sends to a plain server standing in for the peer.
void TestNetwork::wireBytesOfTheClient()
{
    QTcpServer stand;
    QVERIFY(stand.listen(QHostAddress::LocalHost, 0));
    FormFixture client;
    TForm1& c = client.form();
    c.ServerAddress = QStringLiteral("127.0.0.1");
    c.ClientPort = stand.serverPort();
    c.NetPlay->setAnswerWait(300);
    c.ConnectTo->trigger();
    QCOMPARE(c.NetPlay->state(), TNetState::Connecting);
    QVERIFY(!c.btnSend->isEnabled());
    QTRY_VERIFY(stand.hasPendingConnections());
    QTcpSocket* peer = stand.nextPendingConnection();
    QTRY_COMPARE(c.NetPlay->state(), TNetState::Connected);
    peer->write("20000002000002"); // the server plays Black
    QTRY_COMPARE(c.Label15->text(), QStringLiteral("Ваш ход"));
    QCOMPARE(c.GameState.ServerSide, 0);
    playMove(c, "e2", "e4");
    QCOMPARE(readBytes(*peer, 7), QByteArray("1525401"));
    c.Edit1->setText(QStringLiteral("ok"));
    c.btnSend->click();
    const QByteArray chat = readBytes(*peer, 21);
    QCOMPARE(chat.mid(9), QByteArray("] \xca\xeb\xe8\xe5\xed\xf2: ok"));
    peer->write("2000003"); // the server takes the move back
    QTRY_COMPARE(c.GameState.MoveNumber, 1);
    QVERIFY(!c.GameState.WaitingForPeer);
    // A new game of a server that keeps no game: the client keeps the one
    // it ends among the games left behind.
    playMove(c, "d2", "d4");
    QCOMPARE(readBytes(*peer, 7), QByteArray("1424401"));
    peer->write("20000002000002");
    QTRY_COMPARE(c.GameState.MoveNumber, 1);
    QTRY_COMPARE(c.Label15->text(), QStringLiteral("Ваш ход"));
    const QString state = QDir(client.programFolder.path()).filePath(QStringLiteral("state"));
    const QStringList left = LeftGames(state, {c.keptGamePath()});
    QCOMPARE(left.size(), 1);
    QCOMPARE(fileBytes(left[0]), QByteArray("1 | d2 - d4 | "));
    QVERIFY(client.errors.isEmpty() && client.messages.isEmpty());
}

void TestNetwork::failuresAreReported()
{
    // A port in use.
    QTcpServer taken;
    QVERIFY(taken.listen(QHostAddress::AnyIPv4, 0));
    {
        FormFixture f;
        TForm1& form = f.form();
        form.ServerPort = taken.serverPort();
        form.NewServer->trigger();
        QCOMPARE(f.errors.size(), 1);
        QVERIFY(f.errors[0].contains(QString::number(taken.serverPort())));
        QCOMPARE(form.NetPlay->state(), TNetState::Local);
        QCOMPARE(caption(form.NewServer), QStringLiteral("Создать сервер"));
        QVERIFY(form.ConnectTo->isEnabled());
        // A port out of range is refused with its reason, not wrapped.
        form.ServerPort = 70000;
        form.NewServer->trigger();
        QCOMPARE(f.errors.last(), QStringLiteral("Порт должен быть числом от 1 до 65535."));
        QCOMPARE(form.NetPlay->state(), TNetState::Local);
        QVERIFY(form.ConnectTo->isEnabled()); // as before the attempt
    }
    // Nobody at the port: the error box comes, the window stays connecting
    // until the user gives up.
    {
        FormFixture f;
        TForm1& form = f.form();
        form.ServerAddress = QStringLiteral("127.0.0.1");
        form.ClientPort = freePort();
        form.ConnectTo->trigger();
        QTRY_COMPARE(f.errors.size(), 1);
        QCOMPARE(form.NetPlay->state(), TNetState::Connecting);
        QCOMPARE(caption(form.ConnectTo), QStringLiteral("Отключиться"));
        form.ConnectTo->trigger();
        QCOMPARE(form.NetPlay->state(), TNetState::Local);
        QVERIFY(notices(form).isEmpty());
    }
    // "Отключиться" while the attempt is under way: no late connection.
    {
        QTcpServer stand;
        QVERIFY(stand.listen(QHostAddress::LocalHost, 0));
        FormFixture f;
        TForm1& form = f.form();
        form.ServerAddress = QStringLiteral("127.0.0.1");
        form.ClientPort = stand.serverPort();
        form.ConnectTo->trigger();
        form.ConnectTo->trigger();
        QTest::qWait(200);
        QCOMPARE(form.NetPlay->state(), TNetState::Local);
        QVERIFY(notices(form).isEmpty());
        QVERIFY(f.errors.isEmpty());
    }
}

// "Пароль партии..." is the last entry of its menu: a small dialog with one
// field that shows dots, which sets the password of this run; Esc leaves it
// as it was.
void TestNetwork::gamePasswordEntry()
{
    FormFixture f;
    TForm1& form = f.form();
    const QList<QAction*> entries = form.Options->actions();
    QCOMPARE(entries.last(), form.GamePassword);
    QCOMPARE(caption(form.GamePassword), QStringLiteral("Пароль партии..."));
    for (const auto& [keys, password] : {std::pair {"ферзь", std::optional<QByteArray>("ферзь")},
             std::pair {"", std::optional<QByteArray>()}}) {
        form.GamePassword->trigger();
        auto* dialog = form.findChild<TGamePasswordDialog*>();
        QVERIFY(dialog && dialog->isVisible());
        QCOMPARE(dialog->windowTitle(), QStringLiteral("Пароль партии"));
        QVERIFY(dialog->Line->text().contains(QStringLiteral("пустым, подключиться сможет любой")));
        QCOMPARE(dialog->Password->echoMode(), QLineEdit::Password);
        QTRY_VERIFY(dialog->Password->hasFocus());
        dialog->Password->setText(QString::fromUtf8(keys));
        QTest::keyClick(dialog->Password, Qt::Key_Return);
        QTRY_VERIFY(!form.findChild<TGamePasswordDialog*>());
        QCOMPARE(form.NetPlay->gamePassword(), password);
    }
    form.NetPlay->setGamePassword(QByteArray("ладья"));
    form.GamePassword->trigger();
    auto* dialog = form.findChild<TGamePasswordDialog*>();
    QVERIFY(dialog);
    dialog->Password->setText(QStringLiteral("конь"));
    QTest::keyClick(dialog->Password, Qt::Key_Escape);
    QTRY_VERIFY(!form.findChild<TGamePasswordDialog*>());
    QCOMPARE(form.NetPlay->gamePassword(), std::optional<QByteArray>("ладья"));
}

// The server's password may be a phrase of four random words, shown in the
// clear and selected for copying; a password short enough to be guessed
// within a day at the server's rate is said to be so, and one of the words
// is not spared for being a word.
void TestNetwork::passPhraseOffered()
{
    FormFixture f;
    TForm1& form = f.form();
    form.GamePassword->trigger();
    auto* dialog = form.findChild<TGamePasswordDialog*>();
    QVERIFY(dialog && dialog->Invent && dialog->Strength);
    QVERIFY(dialog->Strength->isHidden());
    const QString listed = WordList().at(100);
    const QString twoListed = listed + QLatin1Char(' ') + WordList().at(200);
    for (const auto& [typed, warned] : {std::pair {QStringLiteral("7391"), true}, std::pair {QStringLiteral("ab"), true},
             std::pair {listed, true}, std::pair {QStringLiteral("739146"), false}, std::pair {twoListed, false},
             std::pair {QString(), false}}) {
        dialog->Password->setText(typed);
        QVERIFY2(dialog->Strength->isVisible() == warned, qPrintable(typed));
        QCOMPARE(dialog->Password->accessibleDescription().isEmpty(), !warned);
    }
    QTest::mouseClick(dialog->Invent, Qt::LeftButton);
    const QString phrase = dialog->Password->text();
    const QStringList words = phrase.split(QLatin1Char(' '));
    QCOMPARE(words.size(), 4);
    for (const QString& word : words)
        QVERIFY2(IsListedWord(word), qPrintable(word));
    QCOMPARE(dialog->Password->echoMode(), QLineEdit::Normal);
    QCOMPARE(dialog->Password->selectedText(), phrase);
    QVERIFY(dialog->Strength->isHidden());
    QTest::mouseClick(dialog->Invent, Qt::LeftButton);
    QVERIFY(dialog->Password->text() != phrase);
    const QString chosen = dialog->Password->text();
    QTest::keyClick(dialog->Password, Qt::Key_Return);
    QTRY_VERIFY(!form.findChild<TGamePasswordDialog*>());
    QCOMPARE(form.NetPlay->gamePassword(), std::optional<QByteArray>(chosen.toUtf8()));
}

// A client that meets a server with a password asks its user: the right one
// plays with the same comparison code on both sides, a wrong one is told on
// both sides and leaves the server free, Esc gives the connection up.
void TestNetwork::serverAsksForThePassword_data()
{
    QTest::addColumn<QString>("answer"); // empty: Esc
    QTest::addColumn<bool>("plays");
    QTest::newRow("the right one") << "слон" << true;
    QTest::newRow("a wrong one") << "конь" << false;
    QTest::newRow("Esc") << "" << false;
}

void TestNetwork::serverAsksForThePassword()
{
    QFETCH(QString, answer);
    QFETCH(bool, plays);
    FormFixture server;
    TForm1& s = server.form();
    s.ServerPort = freePort();
    s.NetPlay->setGamePassword(QByteArray("слон"));
    s.NewServer->trigger();
    FormFixture client;
    TForm1& c = client.form();
    c.ServerAddress = QStringLiteral("127.0.0.1");
    c.ClientPort = s.ServerPort;
    c.ConnectTo->trigger();
    QTRY_VERIFY(c.findChild<TGamePasswordDialog*>());
    auto* dialog = c.findChild<TGamePasswordDialog*>();
    QCOMPARE(dialog->Line->text(), QStringLiteral("Сервер просит пароль."));
    QVERIFY(!dialog->Invent); // the server's password is asked for, not made up
    // Nothing of the game before the password: the server keeps waiting.
    QCOMPARE(s.NetPlay->state(), TNetState::Serving);
    QVERIFY(notices(s).filter(QStringLiteral("подключился")).isEmpty());
    if (answer.isEmpty()) {
        QTest::keyClick(dialog->Password, Qt::Key_Escape);
        QTRY_COMPARE(c.NetPlay->state(), TNetState::Local);
        QCOMPARE(caption(c.ConnectTo), QStringLiteral("Подключиться"));
        QTRY_COMPARE(notices(s).last(), QStringLiteral("] Отклонено подключение: 127.0.0.1"));
        return;
    }
    dialog->Password->setText(answer);
    QTest::keyClick(dialog->Password, Qt::Key_Return);
    if (plays) {
        QTRY_VERIFY(s.NetPlay->secured() && c.NetPlay->secured());
        QTRY_COMPARE(c.Label15->text(), QStringLiteral("Статус: ожидание хода противника"));
        const QStringList code = notices(c).filter(QStringLiteral("] Код сверки: "));
        QCOMPARE(code.size(), 1);
        QCOMPARE(notices(s).filter(QStringLiteral("] Код сверки: ")), code);
        QTRY_COMPARE(notices(c).last(), QStringLiteral("] Вы играете чёрными."));
        playMove(s, "e2", "e4");
        QTRY_COMPARE(c.GameState.MoveNumber, 2);
        return;
    }
    QTRY_COMPARE(c.NetPlay->state(), TNetState::Local);
    QVERIFY(notices(c).contains(QStringLiteral("] Неверный пароль партии.")));
    QTRY_COMPARE(notices(s).last(), QStringLiteral("] Неудачных попыток подобрать пароль: 1 (последняя: 127.0.0.1)"));
    QCOMPARE(s.NetPlay->state(), TNetState::Serving);
    QCOMPARE(c.GameState.MoveNumber, 1);
}

QTEST_MAIN(TestNetwork)
#include "tst_network.moc"

void TestNetwork::serverComesBack_data()
{
    QTest::addColumn<TComingBack>("comingBack");
    QTest::newRow("with its game") << TComingBack::SameGame;
    QTest::newRow("without its game") << TComingBack::NewGame;
    QTest::newRow("a half-move of the client's behind") << TComingBack::ClientOneAhead;
}

// A game on two boards, the server's copy ended and started again, and
// "Создать сервер": the server takes up the game it left, the client that
// comes back goes on with it, and its kept file is never emptied. A server
// that comes back without the game starts a new one, and the client's
// stays behind whole, told in one line. A half-move the client made that
// the server never got is made again, and the longer game goes on.
void TestNetwork::serverComesBack()
{
    QFETCH(TComingBack, comingBack);
    QTemporaryDir serverFolder;
    auto server = std::make_unique<FormFixture>(serverFolder.path());
    FormFixture client;
    TForm1& c = client.form();
    serve(server->form());
    connectTo(c, server->form());
    QTRY_VERIFY(joined(server->form(), c));

    // 23 half-moves: the client, Black, is to move.
    const TPlayedGame game = PlayRandomGame(24, 9);
    QCOMPARE(game.Moves.size(), std::size_t(24));
    for (int i = 0; i < 23; ++i) {
        TForm1& mover = i % 2 == 0 ? server->form() : c;
        mover.completeHalfMove(game.Moves[std::size_t(i)], false);
        QTRY_VERIFY(server->form().GameState.MoveNumber == i + 2 && c.GameState.MoveNumber == i + 2);
    }
    QVERIFY(server->form().flushKeptGame());
    server.reset();
    QTRY_COMPARE(c.NetPlay->state(), TNetState::Local);
    if (comingBack == TComingBack::NewGame) {
        for (const QString& left : gameFiles(serverFolder.path()))
            QVERIFY(QFile::remove(left));
    }
    if (comingBack == TComingBack::ClientOneAhead)
        c.completeHalfMove(game.Moves[23], false); // made alone, never sent
    const TMoveRecord clientsGame = c.MoveRecord;
    QVERIFY(c.flushKeptGame());
    const QString clientsFile = c.keptGamePath();
    QCOMPARE(fileBytes(clientsFile), GrowingRecordBytes(clientsGame));

    server = std::make_unique<FormFixture>(serverFolder.path());
    TForm1& s = server->form();
    serve(s);
    if (comingBack != TComingBack::NewGame) {
        QCOMPARE(s.GameState.MoveNumber, 24);
        QCOMPARE(notices(s).filter(QStringLiteral("прерванная")),
            QStringList {QStringLiteral("] Продолжена прерванная партия: 23 полухода.")});
    } else {
        QCOMPARE(s.GameState.MoveNumber, 1);
    }
    connectTo(c, s);
    QTRY_VERIFY(joined(s, c));
    QTRY_VERIFY(inStep(s, c) && s.NetPlay->sendsIdle() && c.NetPlay->sendsIdle());
    // The pause that ends a handing over, and what follows it.
    QTest::qWait(400);
    QTRY_VERIFY(inStep(s, c));
    QVERIFY(c.flushKeptGame() && s.flushKeptGame());
    QCOMPARE(fileBytes(c.keptGamePath()), GrowingRecordBytes(c.MoveRecord));
    if (comingBack != TComingBack::NewGame) {
        // One game, in the one file the client kept it in all along.
        QCOMPARE(c.keptGamePath(), clientsFile);
        QCOMPARE(gameFiles(client.programFolder.path()), QStringList {clientsFile});
        QCOMPARE(notices(c).filter(QStringLiteral("оставлена")), QStringList());
    }
    switch (comingBack) {
    case TComingBack::SameGame:
        QCOMPARE(c.MoveRecord, clientsGame);
        break;
    case TComingBack::ClientOneAhead:
        QCOMPARE(c.MoveRecord, clientsGame);
        QCOMPARE(s.GameState.MoveNumber, 25);
        QVERIFY(s.GameState.Board == game.Board);
        QCOMPARE(notices(c).filter(QStringLiteral("сделан снова")).size(), 1);
        break;
    case TComingBack::NewGame: {
        QCOMPARE(c.GameState.MoveNumber, 1);
        const QStringList told = notices(c).filter(QStringLiteral("оставлена"));
        QCOMPARE(told,
            QStringList {QStringLiteral(
                "] Ваша партия (23 полухода) оставлена среди прерванных: сервер начал новую партию.")});
        // The client's game waits whole among the games left behind.
        QCOMPARE(
            LeftGames(QFileInfo(clientsFile).absolutePath(), {c.keptGamePath()}), QStringList {clientsFile});
        QCOMPARE(fileBytes(clientsFile), GrowingRecordBytes(clientsGame));
        break;
    }
    }
    // Play goes on, both ways.
    const int next = s.GameState.MoveNumber;
    TForm1& mover = next % 2 != 0 ? s : c;
    playMove(mover, next % 2 != 0 ? "a2" : "a7", next % 2 != 0 ? "a1" : "a8");
    QTRY_VERIFY(inStep(s, c));
    QVERIFY(client.errors.isEmpty() && client.messages.isEmpty());
}

// A client that quits mid-game and comes back, twice: the game lives on in
// the server and in the client's one kept file; no copy of it is left
// behind as "interrupted".
void TestNetwork::clientComesBackTwice()
{
    FormFixture server;
    TForm1& s = server.form();
    serve(s);
    QTemporaryDir clientFolder;
    auto client = std::make_unique<FormFixture>(clientFolder.path());
    connectTo(client->form(), s);
    QTRY_VERIFY(joined(s, client->form()));
    const TPlayedGame game = PlayRandomGame(6, 2);
    for (int round = 0; round < 3; ++round) {
        TForm1& c = client->form();
        for (int i = 2 * round; i < 2 * round + 2; ++i) {
            TForm1& mover = i % 2 == 0 ? s : c;
            mover.completeHalfMove(game.Moves[std::size_t(i)], false);
            QTRY_VERIFY(inStep(s, c) && c.GameState.MoveNumber == i + 2);
        }
        QVERIFY(c.flushKeptGame());
        QCOMPARE(gameFiles(clientFolder.path()), QStringList {c.keptGamePath()});
        if (round == 2)
            break;
        client.reset();
        QTRY_COMPARE(s.NetPlay->state(), TNetState::Serving);
        QCOMPARE(gameFiles(clientFolder.path()).size(), 1); // what it left, for now
        client = std::make_unique<FormFixture>(clientFolder.path());
        connectTo(client->form(), s);
        QTRY_VERIFY(joined(s, client->form()));
        QTRY_VERIFY(inStep(s, client->form()));
        QTest::qWait(400); // the handing over ends
    }
    QCOMPARE(client->form().GameState.MoveNumber, 7);
}

// A game this copy ended itself with "Новая игра" is not taken up again by
// "Создать сервер": it waits in "Продолжить прерванную партию".
void TestNetwork::serverKeepsAGameItEndedEnded()
{
    FormFixture f;
    TForm1& s = f.form();
    playMove(s, "e2", "e4");
    playMove(s, "e7", "e5");
    s.New->trigger();
    serve(s);
    QCOMPARE(s.GameState.MoveNumber, 1);
    QVERIFY(notices(s).filter(QStringLiteral("прерванная")).isEmpty());
    s.offerInterruptedGame();
    QVERIFY(s.ContinueGame->isEnabled());
    s.ContinueGame->trigger();
    QCOMPARE(s.GameState.MoveNumber, 3);
    QVERIFY(f.errors.isEmpty() && f.messages.isEmpty());
}
