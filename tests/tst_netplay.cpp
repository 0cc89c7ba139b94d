// SPDX-License-Identifier: GPL-3.0-or-later

// Network play without a window: the five states, what moves the object
// from one to the next, and what it tells on the way, over loopback with a
// plain socket standing in for the peer.
#include "net/netplay.h"
#include "tests/peermessages.h"
#include "tests/freeport.h"

#include <QEventLoop>
#include <QRegularExpression>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <QTimer>

#include <memory>

Q_DECLARE_METATYPE(TNetState)

namespace
{

const QString Loopback = QStringLiteral("127.0.0.1");
const QString PlainPeerNotice = QStringLiteral(
    "Противник пользуется прежней версией программы: сообщения, отправленные подряд, могут слиться в одно.");

QString stateName(TNetState state)
{
    switch (state) {
    case TNetState::Local:
        return QStringLiteral("local");
    case TNetState::Serving:
        return QStringLiteral("serving");
    case TNetState::ServingClient:
        return QStringLiteral("serving a client");
    case TNetState::Connecting:
        return QStringLiteral("connecting");
    case TNetState::Connected:
        return QStringLiteral("connected");
    }
    return {};
}


// The object under test, everything it tells written down as one line per
// signal (port numbers as "P"), and the plain sockets around it.
struct Rig {
    TNetPlay play;
    QStringList log;
    QTcpServer stand; // a server standing in for the peer
    QTcpSocket* standPeer = nullptr; // its accepted connection
    std::vector<std::unique_ptr<QTcpSocket>> guests; // clients standing in for the peer

    Rig()
    {
        QObject::connect(
            &play, &TNetPlay::stateChanged, [this](TNetState s) { log << "state " + stateName(s); });
        QObject::connect(
            &play, &TNetPlay::clientConnected, [this](const QString& a) { log << "client connected " + a; });
        QObject::connect(&play, &TNetPlay::clientDisconnected,
            [this](const QString& a) { log << "client disconnected " + a; });
        QObject::connect(&play, &TNetPlay::connected, [this](const QString& a) { log << "connected " + a; });
        QObject::connect(
            &play, &TNetPlay::disconnected, [this](const QString& a) { log << "disconnected " + a; });
        // A window that makes every half-move of the peer's it is given.
        QObject::connect(&play, &TNetPlay::messagesReceived, [this](const QList<TPeerMessage>& messages) {
            log << "messages: " + describe(messages).join(QStringLiteral(", "));
            if (play.serving())
                play.settlePeerMove(true);
        });
        QObject::connect(&play, &TNetPlay::notice, [this](const QString& t) { log << "notice " + t; });
        QObject::connect(&play, &TNetPlay::error, [this](const QString& t) {
            log << "error "
                    + QString(t).replace(QRegularExpression(QStringLiteral(":\\d+")), QStringLiteral(":P"));
        });
        stand.listen(QHostAddress::LocalHost, 0);
        QObject::connect(
            &stand, &QTcpServer::newConnection, [this] { standPeer = stand.nextPendingConnection(); });
    }

    QTcpSocket& guest(int i) { return *guests[size_t(i)]; }

    // A plain client joins the object's server.
    QTcpSocket& addGuest()
    {
        guests.push_back(std::make_unique<QTcpSocket>());
        guests.back()->connectToHost(QHostAddress::LocalHost, quint16(play.listeningPort()));
        return *guests.back();
    }

    // The plain socket at the other end of the object's connection.
    QTcpSocket* peer() { return play.serving() ? guests.front().get() : standPeer; }

    // Brings the object into `state` the ordinary way, and forgets what it
    // told on the way.
    bool reach(TNetState state)
    {
        switch (state) {
        case TNetState::Local:
            break;
        case TNetState::Serving:
            if (play.serve(0))
                return false;
            break;
        case TNetState::ServingClient:
            if (play.serve(0))
                return false;
            addGuest();
            if (!QTest::qWaitFor([&] { return play.state() == TNetState::ServingClient; }))
                return false;
            break;
        case TNetState::Connecting:
            play.connectTo(Loopback, stand.serverPort());
            break;
        case TNetState::Connected:
            play.connectTo(Loopback, stand.serverPort());
            if (!QTest::qWaitFor([&] { return play.state() == TNetState::Connected && standPeer; }))
                return false;
            break;
        }
        log.clear();
        return play.state() == state;
    }
};

void send(QTcpSocket* socket, const QByteArray& bytes)
{
    socket->write(bytes);
    socket->flush();
}

enum class Event {
    Serve,
    ServeOnTakenPort,
    Connect,
    ConnectToNobody,
    ClientJoins,
    SecondClientJoins,
    PeerLeaves,
    Close,
    PeerSendsMove,
    PeerSendsCodes,
    PeerSendsMoveInTwoReads,
    PeerSendsChatThenMove,
};

} // namespace

Q_DECLARE_METATYPE(Event)

class TestNetPlay : public QObject
{
    Q_OBJECT
private slots:
    void stateTable_data();
    void stateTable();
    void pendingBytesForgottenWithTheConnection();
    void bytesArrivingDuringAHandlerAreRead_data();
    void bytesArrivingDuringAHandlerAreRead();
    void sendGoesToThePeerOnly();
    void quietCloseTellsNothing();
    void twoCopiesFrameTheirMessages();
    void overLongFrameEndsTheConnection_data();
    void overLongFrameEndsTheConnection();
    void silentClientIsTakenForPlain();
};

void TestNetPlay::stateTable_data()
{
    QTest::addColumn<TNetState>("from");
    QTest::addColumn<Event>("event");
    QTest::addColumn<TNetState>("to");
    QTest::addColumn<QStringList>("told");
    using S = TNetState;
    auto row = [](const char* name, S from, Event event, S to, const QStringList& told) {
        QTest::newRow(name) << from << event << to << told;
    };
    row("local, serve", S::Local, Event::Serve, S::Serving, {"state serving"});
    row("local, serve on a port in use", S::Local, Event::ServeOnTakenPort, S::Local, {});
    row("serving, a client joins", S::Serving, Event::ClientJoins, S::ServingClient,
        {"state serving a client", "client connected 127.0.0.1"});
    row("serving a client, a second client is sent away", S::ServingClient, Event::SecondClientJoins,
        S::ServingClient, {"notice Отклонено подключение: 127.0.0.1"});
    row("serving a client, the client leaves", S::ServingClient, Event::PeerLeaves, S::Serving,
        {"state serving", "client disconnected 127.0.0.1"});
    row("serving, close", S::Serving, Event::Close, S::Local, {"state local"});
    row("serving a client, close: nothing of the client", S::ServingClient, Event::Close, S::Local,
        {"state local"});
    row("local, connect", S::Local, Event::Connect, S::Connected,
        {"state connecting", "state connected", "connected 127.0.0.1"});
    row("local, connect to nobody: stays connecting", S::Local, Event::ConnectToNobody, S::Connecting,
        {"state connecting",
            "error Не удалось подключиться к 127.0.0.1:P: подключение отвергнуто. Возможно, сервер не "
            "создан."});
    row("connecting, close cancels the attempt", S::Connecting, Event::Close, S::Local, {"state local"});
    row("connected, close", S::Connected, Event::Close, S::Local, {"state local", "disconnected 127.0.0.1"});
    row("connected, the server leaves", S::Connected, Event::PeerLeaves, S::Local,
        {"state local", "disconnected 127.0.0.1"});
    row("serving a client, a move", S::ServingClient, Event::PeerSendsMove, S::ServingClient,
        {"messages: move 1525401"});
    row("serving a client, codes are not the client's to send", S::ServingClient, Event::PeerSendsCodes,
        S::ServingClient, {});
    row("connected, a move", S::Connected, Event::PeerSendsMove, S::Connected, {"messages: move 1525401"});
    // The announcement may follow the colour in the next read: no word yet.
    row("connected, new game and colour", S::Connected, Event::PeerSendsCodes, S::Connected,
        {"messages: new game", "messages: server white"});
    row("connected, a move in two reads", S::Connected, Event::PeerSendsMoveInTwoReads, S::Connected,
        {"messages: move 1525401"});
    row("serving a client, a move in two reads", S::ServingClient, Event::PeerSendsMoveInTwoReads,
        S::ServingClient, {"messages: move 1525401"});
    row("serving a client, a chat line swallows the move behind it", S::ServingClient,
        Event::PeerSendsChatThenMove, S::ServingClient, {"messages: chat [1] x1525401"});
}

void TestNetPlay::stateTable()
{
    QFETCH(TNetState, from);
    QFETCH(Event, event);
    QFETCH(TNetState, to);
    QFETCH(QStringList, told);
    Rig rig;
    QVERIFY(rig.reach(from));

    switch (event) {
    case Event::Serve:
        QVERIFY(!rig.play.serve(0));
        QVERIFY(rig.play.listeningPort() > 0);
        break;
    case Event::ServeOnTakenPort: {
        const std::optional<QString> failed = rig.play.serve(rig.stand.serverPort());
        QVERIFY(failed);
        QVERIFY(failed->contains(QStringLiteral("уже занят")));
        QCOMPARE(rig.play.listeningPort(), 0);
        break;
    }
    case Event::Connect:
        rig.play.connectTo(Loopback, rig.stand.serverPort());
        break;
    case Event::ConnectToNobody:
        rig.play.connectTo(Loopback, freePort());
        break;
    case Event::ClientJoins:
        rig.addGuest();
        break;
    case Event::SecondClientJoins: {
        QTcpSocket& second = rig.addGuest();
        // The newcomer is closed at once; the first client stays.
        QTRY_COMPARE(second.state(), QAbstractSocket::UnconnectedState);
        QCOMPARE(rig.guest(0).state(), QAbstractSocket::ConnectedState);
        break;
    }
    case Event::PeerLeaves:
        rig.peer()->disconnectFromHost();
        break;
    case Event::Close:
        rig.play.close();
        // The end of a connected client is told inside close().
        if (from == TNetState::Connected)
            QCOMPARE(rig.log, told);
        break;
    case Event::PeerSendsMove:
        send(rig.peer(), "1525401");
        break;
    case Event::PeerSendsCodes:
        send(rig.peer(), "20000002000001");
        break;
    case Event::PeerSendsMoveInTwoReads:
        send(rig.peer(), "152");
        QTest::qWait(50);
        send(rig.peer(), "5401");
        break;
    case Event::PeerSendsChatThenMove:
        send(rig.peer(), "[1] x1525401");
        break;
    }

    if (told.isEmpty()) {
        // Long enough for anything that would be told to arrive.
        QTest::qWait(100);
        QCOMPARE(rig.log, told);
    } else {
        QTRY_COMPARE(rig.log, told);
    }
    QCOMPARE(rig.play.state(), to);
    QCOMPARE(rig.play.serving(), to == TNetState::Serving || to == TNetState::ServingClient);
    QCOMPARE(rig.play.isConnected(), to == TNetState::Connected);
    QCOMPARE(rig.play.hasPeer(), to == TNetState::ServingClient || to == TNetState::Connected);
    QCOMPARE(rig.play.clientCount(), to == TNetState::ServingClient ? 1 : 0);
}

// The start of a move cut off when the connection ended is not put before
// the next connection's first bytes.
void TestNetPlay::pendingBytesForgottenWithTheConnection()
{
    Rig rig;
    QVERIFY(rig.reach(TNetState::ServingClient));
    send(rig.peer(), "152");
    QTest::qWait(50);
    rig.peer()->disconnectFromHost();
    QTRY_COMPARE(rig.play.state(), TNetState::Serving);
    QTcpSocket& next = rig.addGuest();
    QTRY_COMPARE(rig.play.state(), TNetState::ServingClient);
    rig.log.clear();
    send(&next, "5401");
    QTest::qWait(50);
    send(&next, "1646501");
    QTRY_COMPARE(rig.log, QStringList {"messages: move 1646501"});
}

// A handler that runs a nested event loop (a message box) while more of
// the peer's bytes come in: they are read as soon as it returns, not left
// until the peer sends again.
void TestNetPlay::bytesArrivingDuringAHandlerAreRead_data()
{
    QTest::addColumn<TNetState>("side");
    QTest::newRow("server") << TNetState::ServingClient;
    QTest::newRow("client") << TNetState::Connected;
}

void TestNetPlay::bytesArrivingDuringAHandlerAreRead()
{
    QFETCH(TNetState, side);
    Rig rig;
    QVERIFY(rig.reach(side));
    bool nested = false;
    connect(&rig.play, &TNetPlay::messagesReceived, this, [&] {
        if (nested)
            return;
        nested = true;
        send(rig.peer(), "1575501");
        QEventLoop box;
        QTimer::singleShot(200, &box, &QEventLoop::quit);
        box.exec();
    });
    send(rig.peer(), "1525401");
    QTRY_COMPARE(rig.log, QStringList({"messages: move 1525401", "messages: move 1575501"}));
}

void TestNetPlay::sendGoesToThePeerOnly()
{
    Rig rig;
    rig.play.send("1525401"); // nobody to send to: nothing happens
    QVERIFY(rig.reach(TNetState::ServingClient));
    rig.play.send("1525401");
    QTRY_COMPARE(rig.peer()->bytesAvailable(), 7);
    QCOMPARE(rig.peer()->readAll(), QByteArray("1525401"));

    Rig client;
    QVERIFY(client.reach(TNetState::Connected));
    send(client.peer(), "20000002000001"); // a server of the plain protocol
    QTRY_VERIFY(!client.log.isEmpty());
    client.play.send(NewGameCode);
    QTRY_COMPARE(client.peer()->bytesAvailable(), 7);
    QCOMPARE(client.peer()->readAll(), QByteArray("2000000"));
}

// At the end of the program the sockets close without a word.
void TestNetPlay::quietCloseTellsNothing()
{
    for (TNetState state : {TNetState::ServingClient, TNetState::Connected}) {
        Rig rig;
        QVERIFY(rig.reach(state));
        QTcpSocket* peer = rig.peer();
        rig.play.closeQuietly();
        QCOMPARE(rig.play.state(), TNetState::Local);
        QTRY_COMPARE(peer->state(), QAbstractSocket::UnconnectedState);
        QVERIFY(rig.log.isEmpty());
    }
}

// Two objects at both ends: once the server has sent its colour, both
// frame, and a chat line sent right before a move is two messages.
void TestNetPlay::twoCopiesFrameTheirMessages()
{
    Rig server, client;
    QVERIFY(server.reach(TNetState::Serving));
    connect(&server.play, &TNetPlay::clientConnected, this, [&] {
        server.play.send(NewGameCode);
        server.play.send(ServerWhiteCode);
    });
    client.play.connectTo(Loopback, server.play.listeningPort());
    QTRY_VERIFY(server.play.framed() && client.play.framed());
    QTRY_COMPARE(client.log.filter(QStringLiteral("messages")),
        (QStringList {"messages: new game", "messages: server white"}));
    client.log.clear();
    server.log.clear();

    // Game actions carry their stamps: the game of the connection and the
    // actions of it before them.
    server.play.send("[1] x");
    server.play.send("1525401");
    QTRY_COMPARE(client.log, (QStringList {"messages: chat [1] x", "messages: move 1525401 @1.0"}));
    client.play.send("[2] y");
    client.play.send("1575501");
    QTRY_COMPARE(server.log, (QStringList {"messages: chat [2] y", "messages: move 1575501 @1.1"}));
    QCOMPARE(server.play.lockstep()->stamp(), (TStamp {1, 2}));
    QVERIFY(server.log.filter(QStringLiteral("notice")).isEmpty());
    QVERIFY(client.log.filter(QStringLiteral("notice")).isEmpty());
}

// A frame that outgrows the limit ends the connection with a notice, on
// either side; what came before it is still acted on.
void TestNetPlay::overLongFrameEndsTheConnection_data()
{
    QTest::addColumn<TNetState>("side");
    QTest::newRow("server") << TNetState::ServingClient;
    QTest::newRow("client") << TNetState::Connected;
}

void TestNetPlay::overLongFrameEndsTheConnection()
{
    QFETCH(TNetState, side);
    Rig rig;
    QVERIFY(rig.reach(side));
    QTcpSocket* peer = rig.peer();
    // The peer plays a copy of the program by hand.
    if (side == TNetState::ServingClient) {
        rig.play.send(QByteArray(NewGameCode) + ServerWhiteCode);
        send(peer, AnswerCode);
        QVERIFY(QTest::qWaitFor([&] { return rig.play.framed(); }));
    } else {
        send(peer, QByteArray(ServerWhiteCode) + AnnounceCode);
        QVERIFY(QTest::qWaitFor([&] { return peer->bytesAvailable() >= 7; }));
        QCOMPARE(peer->read(7), QByteArray(AnswerCode));
        send(peer, FrameEnd + QByteArray(AcknowledgeCode));
        QVERIFY(QTest::qWaitFor([&] { return rig.play.framed(); }));
    }
    rig.log.clear();
    // A copy's half-move carries its stamp: the first action of game 1.
    send(peer, "1525401 1 0\n[" + QByteArray(kMaxFrameSize, 'a'));
    const QString gone = side == TNetState::ServingClient ? QStringLiteral("client disconnected 127.0.0.1")
                                                          : QStringLiteral("disconnected 127.0.0.1");
    QTRY_VERIFY(rig.log.contains(gone));
    QCOMPARE(rig.log.first(), QStringLiteral("messages: move 1525401 @1.0"));
    QVERIFY(rig.log.contains(
        QStringLiteral("notice Сообщение противника длиннее 64 КиБ: соединение разорвано.")));
    QTRY_COMPARE(peer->state(), QAbstractSocket::UnconnectedState);
}

// A client that says nothing: once the wait is over, what was held goes out
// in plain bytes, one message a write; its first plain word tells it is a
// plain one, once.
void TestNetPlay::silentClientIsTakenForPlain()
{
    Rig rig;
    rig.play.setAnswerWait(100);
    QVERIFY(rig.reach(TNetState::ServingClient));
    QTcpSocket* peer = rig.peer();
    rig.play.send(QByteArray(NewGameCode) + ServerBlackCode);
    rig.play.send("[1] hi");
    rig.play.send("1525401");
    // How far apart they arrive is the link's business (tst_peerlink).
    const QByteArray all = QByteArray(NewGameCode) + ServerBlackCode + AnnounceCode + "[1] hi1525401";
    QTRY_COMPARE(peer->bytesAvailable(), all.size());
    QCOMPARE(peer->readAll(), all);
    QVERIFY(rig.log.isEmpty());
    send(peer, "1575501");
    QTRY_COMPARE(rig.log, (QStringList {"notice " + PlainPeerNotice, "messages: move 1575501"}));
    QVERIFY(!rig.play.framed());
}

QTEST_GUILESS_MAIN(TestNetPlay)
#include "tst_netplay.moc"
