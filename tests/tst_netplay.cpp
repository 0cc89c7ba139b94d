// SPDX-License-Identifier: GPL-3.0-or-later

// Network play without a window: the five states, what moves the object
// from one to the next, and what it tells on the way, over loopback with a
// plain socket standing in for the peer.
#include "net/netengine.h"
#include "tests/peermessages.h"
#include "tests/delayrelay.h"
#include "tests/freeport.h"

#include <QElapsedTimer>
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
const QString PlainPeerNotice
    = QStringLiteral("Соединение не защищено: противник не поддерживает шифрование, ходы и чат идут открытым "
                     "текстом; сообщения, отправленные подряд, могут слиться в одно.");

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
    QStringList log;
    // What a test does besides, when the object tells of a message of the
    // peer's, of a client that joined, of a server that asks for a password.
    std::function<void(const TPeerMessage&)> onMessage;
    std::function<void()> onClientConnected, onPasswordRequested;
    TNetEngine play;
    QTcpServer stand; // a server standing in for the peer
    QTcpSocket* standPeer = nullptr; // its accepted connection
    std::vector<std::unique_ptr<QTcpSocket>> guests; // clients standing in for the peer

    Rig()
        : play(events())
    {
        stand.listen(QHostAddress::LocalHost, 0);
        QObject::connect(
            &stand, &QTcpServer::newConnection, [this] { standPeer = stand.nextPendingConnection(); });
    }

    TNetDriverEvents events()
    {
        TNetDriverEvents e;
        e.StateChanged = [this](TNetState s) { log << "state " + stateName(s); };
        e.ClientConnected = [this](const QString& a) {
            log << "client connected " + a;
            if (onClientConnected)
                onClientConnected();
        };
        e.ClientDisconnected = [this](const QString& a) { log << "client disconnected " + a; };
        e.Connected = [this](const QString& a) { log << "connected " + a; };
        e.Disconnected = [this](const QString& a) { log << "disconnected " + a; };
        // A window that makes every half-move of the peer's it is given.
        e.MessageReceived = [this](const TPeerMessage& message) {
            log << "messages: " + describe(message);
            if (onMessage)
                onMessage(message);
            return true;
        };
        e.Notice = [this](const QString& t) { log << "notice " + t; };
        e.Tally = [this](TTally, const QString& t) { log << "tally " + t; };
        e.Error = [this](const QString& t) {
            log << "error " + QString(t).replace(QRegularExpression(QStringLiteral(":\\d+")), QStringLiteral(":P"));
        };
        e.PasswordRequested = [this] {
            if (onPasswordRequested)
                onPasswordRequested();
        };
        return e;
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
    void twoCopiesSealTheirMessages();
    void sealedBytesChangedOnTheWay_data();
    void sealedBytesChangedOnTheWay();
    void gamePassword_data();
    void gamePassword();
    void strangersStayOut();
    void serverMustProveThePassword_data();
    void serverMustProveThePassword();
    void messageThatNeverCameIsNoticed_data();
    void messageThatNeverCameIsNoticed();
    void downgradeToldOnBothSides();
    void partnerSeatedThroughAFloodOfSockets();
    void serverTimesItsLimitsByItsOwnClock();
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
        S::ServingClient, {"tally Отклонено подключение: 127.0.0.1"});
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
    rig.onMessage = [&](const TPeerMessage&) {
        if (nested)
            return;
        nested = true;
        send(rig.peer(), "1575501");
        QEventLoop box;
        QTimer::singleShot(200, &box, &QEventLoop::quit);
        box.exec();
    };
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

// A server and a client object, joined directly or through a relay on
// loopback; the server greets each client as the window does.
struct Copies {
    Rig server, client;
    std::unique_ptr<TDelayRelay> relay;

    explicit Copies(std::optional<QByteArray> serverPassword = {}, bool throughRelay = false)
    {
        server.play.setGamePassword(serverPassword);
        server.reach(TNetState::Serving);
        server.onClientConnected = [this] {
            server.play.send(NewGameCode);
            server.play.send(ServerWhiteCode);
        };
        if (throughRelay)
            relay = std::make_unique<TDelayRelay>(quint16(server.play.listeningPort()), 0);
    }
    void connect() { client.play.connectTo(Loopback, relay ? relay->port() : server.play.listeningPort()); }
    QStringList notices(Rig& rig) const { return rig.log.filter(QStringLiteral("notice ")); }
    QStringList tallies(Rig& rig) const { return rig.log.filter(QStringLiteral("tally ")); }
};

// Two objects at both ends: they agree on keys, both show the same
// comparison code, and a chat line sent right before a move is two
// messages, game actions with their stamps; nothing of them shows on the
// wire.
void TestNetPlay::twoCopiesSealTheirMessages()
{
    Copies c({}, true);
    c.connect();
    QTRY_VERIFY(c.server.play.secured() && c.client.play.secured());
    QTRY_COMPARE(c.client.log.filter(QStringLiteral("messages")),
        (QStringList {"messages: new game", "messages: server white"}));
    const QStringList serverCode = c.notices(c.server);
    QCOMPARE(serverCode.size(), 1);
    QVERIFY(QRegularExpression(QStringLiteral("^notice Код сверки: \\d{4} \\d{4}$")).match(serverCode[0]).hasMatch());
    QCOMPARE(c.notices(c.client), serverCode);
    c.client.log.clear();
    c.server.log.clear();

    c.server.play.send("[1] x-marks");
    c.server.play.send("1525401");
    QTRY_COMPARE(c.client.log, (QStringList {"messages: chat [1] x-marks", "messages: move 1525401 @1.0"}));
    c.client.play.send("[2] y-marks");
    c.client.play.send("1575501");
    QTRY_COMPARE(c.server.log, (QStringList {"messages: chat [2] y-marks", "messages: move 1575501 @1.1"}));
    QCOMPARE(c.server.play.lockstep()->stamp(), (TStamp {1, 2}));
    for (const char* clear : {"x-marks", "y-marks", "1525401", "1575501"})
        QVERIFY(!c.relay->toClient.contains(clear) && !c.relay->toServer.contains(clear));
}

// Sealed bytes changed on the way end the connection with one notice on the
// side that reads them, and nothing changed is acted on.
void TestNetPlay::sealedBytesChangedOnTheWay_data()
{
    QTest::addColumn<QString>("change");
    QTest::newRow("a flipped byte") << "flip";
    QTest::newRow("a dropped message") << "drop";
    QTest::newRow("a repeated message") << "repeat";
}

void TestNetPlay::sealedBytesChangedOnTheWay()
{
    QFETCH(QString, change);
    Copies c({}, true);
    c.connect();
    QTRY_VERIFY(c.server.play.secured() && c.client.play.secured());
    QTRY_COMPARE(c.client.log.filter(QStringLiteral("messages")).size(), 2);
    c.client.log.clear();
    // From now on the link tampers with what goes to the client.
    int pieces = 0;
    c.relay->alter = [&](QByteArray& bytes, bool toServer) {
        if (toServer)
            return;
        ++pieces;
        if (change == QLatin1String("flip"))
            bytes[bytes.size() - 5] = char(bytes[bytes.size() - 5] ^ 1);
        else if (change == QLatin1String("drop") && pieces == 1)
            bytes.clear();
        else if (change == QLatin1String("repeat") && pieces == 1)
            bytes += bytes;
    };
    c.server.play.send("[1] first");
    QTest::qWait(100);
    c.server.play.send("[1] second");
    QTRY_COMPARE(c.client.play.state(), TNetState::Local);
    QCOMPARE(c.notices(c.client), QStringList {"notice Соединение нарушено: данные искажены в пути."});
    if (change == QLatin1String("repeat"))
        QCOMPARE(c.client.log.filter(QStringLiteral("messages")), QStringList {"messages: chat [1] first"});
    else
        QVERIFY(c.client.log.filter(QStringLiteral("messages")).isEmpty());
}

// A server with a game password: the right one plays, a wrong one is
// refused on both sides and leaves the seat free, a client not told of it
// beforehand is asked.
void TestNetPlay::gamePassword_data()
{
    QTest::addColumn<QByteArray>("known");
    QTest::addColumn<QByteArray>("given");
    QTest::addColumn<bool>("plays");
    QTest::newRow("known") << QByteArray("слон") << QByteArray() << true;
    QTest::newRow("given when asked") << QByteArray() << QByteArray("слон") << true;
    QTest::newRow("wrong") << QByteArray("конь") << QByteArray() << false;
}

void TestNetPlay::gamePassword()
{
    QFETCH(QByteArray, known);
    QFETCH(QByteArray, given);
    QFETCH(bool, plays);
    Copies c(QByteArray("слон"));
    if (!known.isEmpty())
        c.client.play.setGamePassword(known);
    int asked = 0;
    c.client.onPasswordRequested = [&] {
        ++asked;
        c.client.play.givePassword(given);
    };
    c.connect();
    if (plays) {
        QTRY_VERIFY(c.server.play.secured() && c.client.play.secured());
        QCOMPARE(asked, known.isEmpty() ? 1 : 0);
        // The greeting goes sealed, after the proof, its new game stamped.
        QTRY_COMPARE(c.client.log.filter(QStringLiteral("messages")),
            (QStringList {"messages: new game @0.0", "messages: server white"}));
        QCOMPARE(c.notices(c.client), c.notices(c.server));
        QCOMPARE(c.server.play.candidateCount(), 0);
        return;
    }
    QTRY_COMPARE(c.client.play.state(), TNetState::Local);
    QCOMPARE(c.notices(c.client), QStringList {"notice Неверный пароль партии."});
    QTRY_COMPARE(c.tallies(c.server), QStringList {"tally Неудачных попыток подобрать пароль: 1 (последняя: 127.0.0.1)"});
    QVERIFY(c.notices(c.server).isEmpty());
    QCOMPARE(c.server.play.state(), TNetState::Serving);
    QVERIFY(c.client.log.filter(QStringLiteral("messages")).isEmpty());
    QVERIFY(!c.client.play.hasGamePassword()); // the next try asks again
}

// A plain socket from an address of its own on loopback.
std::unique_ptr<QTcpSocket> socketFrom(const QString& address, int port)
{
    auto socket = std::make_unique<QTcpSocket>();
    socket->bind(QHostAddress(address));
    socket->connectToHost(QHostAddress::LocalHost, quint16(port));
    return socket;
}

// Against a server with a password, a peer of the plain protocol gets the
// one code it skips and nothing of the game, and is closed when it speaks.
// A stranger that keeps silent does not keep the real client out, and is
// closed after two seconds anyway; each counts up one line of the server's.
void TestNetPlay::strangersStayOut()
{
    Copies c(QByteArray("слон"));
    c.server.log.clear();
    const int port = c.server.play.listeningPort();
    const std::unique_ptr<QTcpSocket> silent = socketFrom(QStringLiteral("127.0.0.2"), port);
    const std::unique_ptr<QTcpSocket> talker = socketFrom(QStringLiteral("127.0.0.3"), port);
    QTRY_COMPARE(c.server.play.candidateCount(), 2);
    QTRY_COMPARE(talker->bytesAvailable(), 7);
    QCOMPARE(talker->readAll(), QByteArray(AnnouncePasswordCode));
    send(talker.get(), "1525401");
    QTRY_COMPARE(talker->state(), QAbstractSocket::UnconnectedState);
    QTRY_COMPARE(c.tallies(c.server), QStringList {"tally Отклонено подключение: 127.0.0.3"});

    c.client.play.setGamePassword(QByteArray("слон"));
    c.connect();
    QTRY_VERIFY(c.client.play.secured());
    QCOMPARE(c.server.play.state(), TNetState::ServingClient);
    // Seated: the silent one is sent away at once.
    QTRY_COMPARE(silent->state(), QAbstractSocket::UnconnectedState);
    QVERIFY(silent->readAll().startsWith(AnnouncePasswordCode));
    QCOMPARE(c.server.log.filter(QStringLiteral("client connected")).size(), 1);
    QTRY_VERIFY(c.tallies(c.server).contains("tally Отклонено подключений: 2 (последнее: 127.0.0.2)"));
    QVERIFY(c.notices(c.server).filter(QStringLiteral("Код сверки")).size() == 1);

    // One that stays silent alone is sent away when its time is up.
    Copies other(QByteArray("слон"));
    TAdmission::TLimits quick;
    quick.SilentMs = 300;
    other.server.play.setAdmissionLimits(quick);
    other.server.play.close();
    other.server.reach(TNetState::Serving);
    QTcpSocket quiet;
    quiet.connectToHost(QHostAddress::LocalHost, quint16(other.server.play.listeningPort()));
    QTRY_COMPARE(quiet.state(), QAbstractSocket::UnconnectedState);
    QCOMPARE(other.tallies(other.server), QStringList {"tally Отклонено подключение: 127.0.0.1"});
}

// A client with a game password of its own plays only with a server that
// proves it: a plain server, or a copy that serves without a password, is
// left before anything of the game is acted on or sent.
void TestNetPlay::serverMustProveThePassword_data()
{
    QTest::addColumn<bool>("copy");
    QTest::newRow("a server of the plain protocol") << false;
    QTest::newRow("a copy without a password") << true;
}

void TestNetPlay::serverMustProveThePassword()
{
    QFETCH(bool, copy);
    const QString unproven = QStringLiteral("notice Сервер не знает пароля партии: соединение прервано.");
    if (!copy) {
        Rig rig;
        rig.play.setGamePassword(QByteArray("слон"));
        QVERIFY(rig.reach(TNetState::Connected));
        rig.play.send("[1] secret");
        send(rig.peer(), QByteArray(NewGameCode) + ServerWhiteCode + "1525401");
        QTRY_COMPARE(rig.play.state(), TNetState::Local);
        QVERIFY(rig.log.filter(QStringLiteral("messages")).isEmpty());
        QVERIFY(rig.log.contains(unproven));
        QTest::qWait(50);
        QVERIFY(!rig.peer()->readAll().contains("secret"));
        return;
    }
    Copies c;
    c.client.play.setGamePassword(QByteArray("слон"));
    c.connect();
    QTRY_COMPARE(c.client.play.state(), TNetState::Local);
    QVERIFY(c.client.log.filter(QStringLiteral("messages")).isEmpty());
    QVERIFY(c.client.log.contains(unproven));
    QVERIFY(!c.client.log.filter(QStringLiteral("Код сверки")).size());
}

// Between two copies a sealed message dropped on its way, with nothing
// behind it, or everything held back, is noticed all the same: each side
// writes at least every so often, and a silence ends the connection.
void TestNetPlay::messageThatNeverCameIsNoticed_data()
{
    QTest::addColumn<bool>("heldBack"); // else the last one dropped
    QTest::newRow("the last message dropped") << false;
    QTest::newRow("everything held back") << true;
}

void TestNetPlay::messageThatNeverCameIsNoticed()
{
    QFETCH(bool, heldBack);
    Copies c({}, true);
    c.server.play.setKeepAlive(100, 600);
    c.client.play.setKeepAlive(100, 600);
    c.connect();
    QTRY_VERIFY(c.server.play.secured() && c.client.play.secured());
    QTRY_COMPARE(c.client.log.filter(QStringLiteral("messages")).size(), 2);
    c.client.log.clear();
    bool dropped = false;
    c.relay->alter = [&](QByteArray& bytes, bool toServer) {
        if (toServer || (!heldBack && dropped))
            return;
        dropped = true;
        bytes.clear();
    };
    c.server.play.send("1525401");
    QTRY_COMPARE_WITH_TIMEOUT(c.client.play.state(), TNetState::Local, 3000);
    QCOMPARE(c.notices(c.client), QStringList {"notice Соединение нарушено: данные искажены в пути."});
    QVERIFY(c.client.log.filter(QStringLiteral("messages")).isEmpty());
}

// A go-between that keeps the announcement back turns two copies plain, and
// both are told that the connection is not protected, once.
void TestNetPlay::downgradeToldOnBothSides()
{
    Copies c({}, true);
    c.server.play.setAnswerWait(200);
    c.client.play.setAnswerWait(200);
    c.relay->alter = [](QByteArray& bytes, bool toServer) {
        if (!toServer)
            bytes.replace(AnnounceCode, "");
    };
    c.connect();
    QTRY_COMPARE(c.client.log.filter(QStringLiteral("messages")).size(), 2);
    QTRY_COMPARE(c.notices(c.client), QStringList {"notice " + PlainPeerNotice});
    QTRY_COMPARE(c.notices(c.server),
        QStringList {QStringLiteral("notice Соединение не защищено: противник не ответил на приветствие, ходы и "
                                    "чат идут открытым текстом.")});
    c.client.play.send("1575501");
    QTRY_COMPARE(c.server.log.filter(QStringLiteral("messages")), QStringList {"messages: move 1575501"});
    QTest::qWait(100);
    QCOMPARE(c.notices(c.server).size(), 1);
    QVERIFY(!c.server.play.secured() && !c.client.play.secured());
}

// A client that says nothing: once the wait is over, what was held goes out
// in plain bytes, one message a write, and the connection is said to be
// unprotected, once, also when its first plain word confirms it.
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
    const QString unprotected = QStringLiteral(
        "notice Соединение не защищено: противник не ответил на приветствие, ходы и чат идут открытым текстом.");
    QCOMPARE(rig.log, QStringList {unprotected});
    send(peer, "1575501");
    QTRY_COMPARE(rig.log, (QStringList {unprotected, "messages: move 1575501"}));
    QVERIFY(!rig.play.framed());
}

// Real sockets from three hundred addresses of the loopback, silent, kept
// coming as the server closes them: the partner who knows the password is
// seated within two seconds, and the server holds no more than its room.
void TestNetPlay::partnerSeatedThroughAFloodOfSockets()
{
    Copies c(QByteArray("слон"));
    const int port = c.server.play.listeningPort();
    std::vector<std::unique_ptr<QTcpSocket>> strangers;
    int most = 0;
    for (int n = 0; n < 300; ++n) {
        strangers.push_back(socketFrom(QStringLiteral("127.3.%1.%2").arg(n / 200).arg(1 + n % 200), port));
        if (n % 20 == 0)
            QCoreApplication::processEvents();
        most = std::max(most, c.server.play.candidateCount());
    }
    c.client.play.setGamePassword(QByteArray("слон"));
    QElapsedTimer clock;
    clock.start();
    c.connect();
    for (int n = 300; n < 600 && !c.client.play.secured(); ++n) {
        strangers.push_back(socketFrom(QStringLiteral("127.3.%1.%2").arg(n / 200).arg(1 + n % 200), port));
        QCoreApplication::processEvents();
        most = std::max(most, c.server.play.candidateCount());
    }
    QTRY_VERIFY_WITH_TIMEOUT(c.client.play.secured(), 2000);
    QVERIFY(clock.elapsed() < 2000);
    QCOMPARE(c.server.play.state(), TNetState::ServingClient);
    QVERIFY2(most <= 64 + 32, qPrintable(QString::number(most)));
}

// The server's limits run by the clock it is given: three wrong passwords
// from one address are checked at once, the fourth only once the clock has
// moved on by 3 s, whatever the wall clock says.
void TestNetPlay::serverTimesItsLimitsByItsOwnClock()
{
    qint64 now = 1000;
    Copies c(QByteArray("слон"));
    c.server.play.setClock([&now] { return now; });
    auto guess = [&] {
        Rig guesser;
        guesser.play.setGamePassword(QByteArray("конь"));
        guesser.play.connectTo(Loopback, c.server.play.listeningPort());
        return QTest::qWaitFor([&] {
            return guesser.log.contains(QStringLiteral("notice Неверный пароль партии."));
        }, 1000);
    };
    for (int i = 0; i < 3; ++i)
        QVERIFY(guess());
    QCOMPARE(c.server.play.admission()->budget().failures(), 3);
    // The fourth waits for the server's clock.
    Rig fourth;
    fourth.play.setGamePassword(QByteArray("конь"));
    fourth.play.connectTo(Loopback, c.server.play.listeningPort());
    QTest::qWait(300);
    QVERIFY(!fourth.log.contains(QStringLiteral("notice Неверный пароль партии.")));
    QCOMPARE(c.server.play.admission()->budget().failures(), 3);
    now += 2999;
    c.server.play.wake();
    QTest::qWait(100);
    QCOMPARE(c.server.play.admission()->budget().failures(), 3);
    now += 1;
    c.server.play.wake();
    QTRY_VERIFY(fourth.log.contains(QStringLiteral("notice Неверный пароль партии.")));
    QCOMPARE(c.server.play.admission()->budget().failures(), 4);
}

QTEST_GUILESS_MAIN(TestNetPlay)
#include "tst_netplay.moc"
