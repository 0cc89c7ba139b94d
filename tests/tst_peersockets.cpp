// SPDX-License-Identifier: GPL-3.0-or-later

#include "files/codec.h"
#include "net/peersockets.h"
#include "tests/checked.h"

#include <QEventLoop>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <QTimer>

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>

Q_DECLARE_METATYPE(TKeepAliveTimers)

namespace
{

const QString Loopback = QStringLiteral("127.0.0.1");

// Listens on a port the system chooses.
void listen(TServerSocket& server)
{
    server.Port = 0;
    const std::optional<QString> error = server.open();
    QVERIFY2(!error, qPrintable(error.value_or(QString())));
    QVERIFY(server.Active());
    QVERIFY(server.serverPort() > 0);
}

// Connects the client to the server and waits until both ends have seen
// the connection; the server's newest connection is then the client's.
void connectTo(TClientSocket& client, TServerSocket& server, const QString& address = Loopback)
{
    QSignalSpy connected(&client, &TClientSocket::connected);
    QSignalSpy accepted(&server, &TServerSocket::clientConnected);
    client.Address = address;
    client.Port = server.serverPort();
    client.open();
    QVERIFY(!client.Active());
    QTRY_COMPARE(connected.size(), 1);
    QTRY_COMPARE(accepted.size(), 1);
    QVERIFY(client.Active());
}

TPeerConnection* newest(const TServerSocket& server)
{
    return server.Connections(server.ActiveConnections() - 1);
}

// Where the connection is in the server's list, or -1.
int listIndex(const TServerSocket& server, const TPeerConnection* connection)
{
    for (int i = 0; i < server.ActiveConnections(); ++i)
        if (server.Connections(i) == connection)
            return i;
    return -1;
}

// The bytes of every read a spy has seen, in order; the bytes are the last
// argument of both read signals. An empty read counts as a failure.
QByteArray received(const QSignalSpy& spy)
{
    QByteArray bytes;
    for (const QList<QVariant>& arguments : spy) {
        const QByteArray part = arguments.last().toByteArray();
        if (part.isEmpty())
            return "<empty read>";
        bytes += part;
    }
    return bytes;
}

int intOption(qintptr descriptor, int level, int name)
{
    int value = -1;
    socklen_t size = sizeof value;
    if (::getsockopt(int(descriptor), level, name, &value, &size) != 0)
        return -1;
    return value;
}

// A port on which nothing listens: one the system just handed out and took
// back.
int unusedPort()
{
    QTcpServer probe;
    if (!probe.listen(QHostAddress::LocalHost, 0))
        return -1;
    return probe.serverPort();
}

// Stands for a port that another program on this machine listens on.
constexpr int kTakenPort = -2;

// The port when nothing listens on it at the loopback address, so that a
// connection to it is refused; kTakenPort otherwise.
int portIfFree(int port)
{
    QTcpServer probe;
    return probe.listen(QHostAddress::LocalHost, quint16(port)) ? port : kTakenPort;
}

// Drops the connection with a reset, as a peer whose machine restarted.
void resetAndWait(QTcpSocket& peer, qintptr otherEnd)
{
    const linger reset {1, 0};
    QVERIFY(::setsockopt(int(peer.socketDescriptor()), SOL_SOCKET, SO_LINGER, &reset, sizeof reset) == 0);
    peer.abort();
    // Wait for the reset to reach the other end without running the event
    // loop, so that nothing but the next send can notice it.
    pollfd watch {int(otherEnd), POLLIN, 0};
    QVERIFY(::poll(&watch, 1, 5000) == 1);
    QVERIFY(watch.revents & (POLLERR | POLLHUP));
}

} // namespace

class TestPeerSockets : public QObject
{
    Q_OBJECT
private slots:
    void cleanup();
    void exchange_data();
    void exchange();
    void messageSplitAcrossWrites();
    void connectionsInOrderOfArrival();
    void surplusNewcomerClosedInsideConnect();
    void listedDuringItsDisconnect_data();
    void listedDuringItsDisconnect();
    void serverCloseRaisesNoDisconnect();
    void clientCloseIsSynchronous();
    void connectionEndsWhileItsReadHandlerWaits();
    void floodHeldBackWhileAHandlerWaits();
    void serverClosedFromLastRead();
    void pendingAttemptIsCancelled_data();
    void pendingAttemptIsCancelled();
    void failedAttempt_data();
    void failedAttempt();
    void listenFailure();
    void highestPort();
    void connectionOptions_data();
    void connectionOptions();
    void failedSendOnServerReportedAfterwards();
    void failedSendOnClientReportedAfterwards();
    void peerAddressText_data();
    void peerAddressText();
    void localAddresses();
};

void TestPeerSockets::cleanup()
{
    SetKeepAliveTimers(TKeepAliveTimers {});
}

void TestPeerSockets::exchange_data()
{
    QTest::addColumn<QByteArray>("message");
    QTest::newRow("move") << QByteArray("1213301");
    QTest::newRow("new game and colour") << QByteArray("20000002000001");
    QTest::newRow("chat line in cp1251") << toCp1251(QStringLiteral("[12:00:05] Клиент: ходи, ёж"));
    QTest::newRow("every byte value") << [] {
        QByteArray all;
        for (int i = 0; i < 256; ++i)
            all += char(i);
        return all;
    }();
}

void TestPeerSockets::exchange()
{
    QFETCH(QByteArray, message);
    TServerSocket server;
    TClientSocket client;
    CHECKED(listen(server));
    CHECKED(connectTo(client, server));
    QCOMPARE(server.ActiveConnections(), 1);
    TPeerConnection* peer = server.Connections(0);
    QCOMPARE(peer->peerAddress(), Loopback);
    QCOMPARE(client.peerAddress(), Loopback);

    QSignalSpy serverReads(&server, &TServerSocket::clientRead);
    QSignalSpy clientReads(&client, &TClientSocket::read);
    client.send(message);
    QTRY_COMPARE(received(serverReads), message);
    for (const QList<QVariant>& arguments : serverReads)
        QCOMPARE(arguments.first().value<TPeerConnection*>(), peer);
    peer->send(message);
    QTRY_COMPARE(received(clientReads), message);
}

void TestPeerSockets::messageSplitAcrossWrites()
{
    TServerSocket server;
    TClientSocket client;
    CHECKED(listen(server));
    CHECKED(connectTo(client, server));
    QSignalSpy serverReads(&server, &TServerSocket::clientRead);
    QSignalSpy clientReads(&client, &TClientSocket::read);

    // The first half is read before the second is written: the raw reads
    // hand over exactly the bytes, with nothing lost, doubled or added.
    client.send("144");
    QTRY_COMPARE(received(serverReads), QByteArray("144"));
    client.send("5502");
    QTRY_COMPARE(received(serverReads), QByteArray("1445502"));

    server.Connections(0)->send("20000");
    QTRY_COMPARE(received(clientReads), QByteArray("20000"));
    server.Connections(0)->send("02");
    QTRY_COMPARE(received(clientReads), QByteArray("2000002"));
}

void TestPeerSockets::connectionsInOrderOfArrival()
{
    TServerSocket server;
    CHECKED(listen(server));
    QList<int> countWhenAnnounced;
    connect(&server, &TServerSocket::clientConnected, this, [&](TPeerConnection* connection) {
        QCOMPARE(newest(server), connection);
        countWhenAnnounced << server.ActiveConnections();
    });
    TClientSocket first;
    TClientSocket second;
    CHECKED(connectTo(first, server));
    CHECKED(connectTo(second, server));
    QCOMPARE(countWhenAnnounced, QList<int>({1, 2}));

    // Each client's bytes arrive on its own entry of the list.
    QSignalSpy reads(&server, &TServerSocket::clientRead);
    second.send("second");
    QTRY_COMPARE(reads.size(), 1);
    QCOMPARE(reads[0][0].value<TPeerConnection*>(), server.Connections(1));
    first.send("first");
    QTRY_COMPARE(reads.size(), 2);
    QCOMPARE(reads[1][0].value<TPeerConnection*>(), server.Connections(0));
}

void TestPeerSockets::surplusNewcomerClosedInsideConnect()
{
    TServerSocket server;
    CHECKED(listen(server));
    // The window's rule: a second client is closed inside its own connect
    // handler, and its disconnect handler has run when that call returns.
    QStringList events;
    connect(&server, &TServerSocket::clientConnected, this, [&] {
        events << QStringLiteral("connected");
        if (server.ActiveConnections() > 1) {
            server.closeConnection(1);
            events << QStringLiteral("closeConnection returned, %1 left").arg(server.ActiveConnections());
        }
    });
    connect(&server, &TServerSocket::clientDisconnected, this, [&](TPeerConnection* connection) {
        events << QStringLiteral("disconnected %1, in list: %2")
                      .arg(connection->peerAddress())
                      .arg(int(server.Connections(1) == connection));
    });

    TClientSocket first;
    CHECKED(connectTo(first, server));
    TPeerConnection* peer = server.Connections(0);
    TClientSocket second;
    QSignalSpy secondEnded(&second, &TClientSocket::disconnected);
    second.Address = Loopback;
    second.Port = server.serverPort();
    second.open();
    QTRY_COMPARE(events.size(), 4);
    QCOMPARE(events,
        QStringList({"connected", "connected", "disconnected 127.0.0.1, in list: 1",
            "closeConnection returned, 1 left"}));
    QTRY_COMPARE(secondEnded.size(), 1);

    // The first client is still the peer.
    QCOMPARE(server.ActiveConnections(), 1);
    QCOMPARE(server.Connections(0), peer);
    QVERIFY(first.Active());
    QSignalSpy reads(&server, &TServerSocket::clientRead);
    first.send("1213301");
    QTRY_COMPARE(received(reads), QByteArray("1213301"));
}

void TestPeerSockets::listedDuringItsDisconnect_data()
{
    QTest::addColumn<bool>("closedByServer");
    QTest::newRow("ended by the peer") << false;
    QTest::newRow("closed by closeConnection") << true;
}

// The first of two connections ends. Its disconnect handler still finds it
// first in the list; right after, it is gone and the other one moves up.
void TestPeerSockets::listedDuringItsDisconnect()
{
    QFETCH(bool, closedByServer);
    TServerSocket server;
    CHECKED(listen(server));
    TClientSocket first;
    TClientSocket second;
    CHECKED(connectTo(first, server));
    CHECKED(connectTo(second, server));
    TPeerConnection* ending = server.Connections(0);
    TPeerConnection* staying = server.Connections(1);
    QStringList events;
    connect(&server, &TServerSocket::clientDisconnected, this, [&](TPeerConnection* connection) {
        events << QStringLiteral("disconnected %1, at %2 of %3")
                      .arg(connection == ending ? QStringLiteral("the first") : QStringLiteral("another"))
                      .arg(listIndex(server, connection))
                      .arg(server.ActiveConnections());
    });

    if (closedByServer)
        server.closeConnection(0);
    else
        first.close();
    QTRY_COMPARE(events.size(), 1);
    QCOMPARE(events, QStringList({"disconnected the first, at 0 of 2"}));
    QCOMPARE(server.ActiveConnections(), 1);
    QCOMPARE(server.Connections(0), staying);
}

void TestPeerSockets::serverCloseRaisesNoDisconnect()
{
    TServerSocket server;
    TClientSocket client;
    CHECKED(listen(server));
    CHECKED(connectTo(client, server));
    QSignalSpy serverEnded(&server, &TServerSocket::clientDisconnected);
    QSignalSpy serverErrors(&server, &TServerSocket::clientError);
    QSignalSpy clientEnded(&client, &TClientSocket::disconnected);
    QSignalSpy clientErrors(&client, &TClientSocket::error);

    server.close();
    QVERIFY(!server.Active());
    QCOMPARE(server.serverPort(), 0);
    QCOMPARE(server.ActiveConnections(), 0);
    QTRY_COMPARE(clientEnded.size(), 1);
    QVERIFY(!client.Active());
    QCOMPARE(client.peerAddress(), Loopback);
    // An orderly end is no error, and the server's closed connection never
    // reports anything.
    QCOMPARE(clientErrors.size(), 0);
    QCOMPARE(serverEnded.size(), 0);
    QCOMPARE(serverErrors.size(), 0);

    // The same server listens again and takes a new client.
    CHECKED(listen(server));
    CHECKED(connectTo(client, server));
    QCOMPARE(server.ActiveConnections(), 1);
}

void TestPeerSockets::clientCloseIsSynchronous()
{
    TServerSocket server;
    TClientSocket client;
    CHECKED(listen(server));
    CHECKED(connectTo(client, server));

    QStringList clientEvents;
    connect(&client, &TClientSocket::disconnected, this, [&] {
        clientEvents << QStringLiteral("disconnected from %1, active %2")
                            .arg(client.peerAddress())
                            .arg(int(client.Active()));
    });
    QStringList serverEvents;
    connect(&server, &TServerSocket::clientRead, this, [&](TPeerConnection*, const QByteArray& bytes) {
        serverEvents << QStringLiteral("read ") + QString::fromLatin1(bytes);
    });
    connect(&server, &TServerSocket::clientDisconnected, this, [&](TPeerConnection* connection) {
        serverEvents << QStringLiteral("disconnected %1").arg(connection->peerAddress());
    });
    QSignalSpy serverErrors(&server, &TServerSocket::clientError);
    QSignalSpy clientErrors(&client, &TClientSocket::error);

    // A message sent right before the close still arrives, before the end.
    client.send("1213301");
    client.close();
    QCOMPARE(clientEvents, QStringList({"disconnected from 127.0.0.1, active 0"}));
    QTRY_COMPARE(server.ActiveConnections(), 0);
    QCOMPARE(serverEvents, QStringList({"read 1213301", "disconnected 127.0.0.1"}));
    QCOMPARE(serverErrors.size(), 0);
    QCOMPARE(clientErrors.size(), 0);

    // A second close has nothing left to end.
    client.close();
    QCOMPARE(clientEvents.size(), 1);
}

void TestPeerSockets::connectionEndsWhileItsReadHandlerWaits()
{
    TServerSocket server;
    TClientSocket client;
    CHECKED(listen(server));
    CHECKED(connectTo(client, server));
    // A message box shown from a read handler runs a loop of its own, in
    // which the same connection ends and the loop goes on, here until a
    // second client has connected.
    TClientSocket second;
    second.Address = Loopback;
    second.Port = server.serverPort();
    QStringList events;
    connect(
        &server, &TServerSocket::clientRead, this, [&](TPeerConnection* connection, const QByteArray& bytes) {
            events << QStringLiteral("read ") + QString::fromLatin1(bytes);
            QEventLoop messageBox;
            connect(&server, &TServerSocket::clientConnected, &messageBox, &QEventLoop::quit);
            QTimer::singleShot(5000, &messageBox, &QEventLoop::quit);
            messageBox.exec();
            events << QStringLiteral("handler goes on with ") + connection->peerAddress();
        });
    connect(&server, &TServerSocket::clientDisconnected, this, [&] {
        events << QStringLiteral("disconnected");
        second.open();
    });

    client.send("1213301");
    client.close();
    QTRY_COMPARE(events.size(), 3);
    QCOMPARE(events, QStringList({"read 1213301", "disconnected", "handler goes on with 127.0.0.1"}));
    QCOMPARE(server.ActiveConnections(), 1);
    QVERIFY(second.Active());
}

// A peer that sends and sends while a read handler waits in a loop of its
// own is held back by TCP: the connection takes in no more than its buffer,
// and the rest stays with the peer until the handler returns. Nothing is
// lost.
void TestPeerSockets::floodHeldBackWhileAHandlerWaits()
{
    TServerSocket server;
    CHECKED(listen(server));
    QTcpSocket peer;
    peer.connectToHost(QHostAddress::LocalHost, quint16(server.serverPort()));
    QTRY_COMPARE(server.ActiveConnections(), 1);
    const qint64 flood = 64 * 1024 * 1024;
    qint64 received = 0;
    qint64 stillWithThePeer = -1;
    bool waited = false;
    connect(&server, &TServerSocket::clientRead, this, [&](TPeerConnection*, const QByteArray& bytes) {
        received += bytes.size();
        if (std::exchange(waited, true))
            return;
        peer.write(QByteArray(flood, '1'));
        QEventLoop messageBox;
        QTimer::singleShot(500, &messageBox, &QEventLoop::quit);
        messageBox.exec();
        stillWithThePeer = peer.bytesToWrite();
    });
    peer.write("[");
    QTRY_VERIFY(waited && stillWithThePeer >= 0);
    QVERIFY2(stillWithThePeer > flood / 2, qPrintable(QString::number(stillWithThePeer)));
    QTRY_COMPARE_WITH_TIMEOUT(received, flood + 1, 20000);
}

void TestPeerSockets::serverClosedFromLastRead()
{
    TServerSocket server;
    TClientSocket client;
    CHECKED(listen(server));
    CHECKED(connectTo(client, server));
    QSignalSpy ended(&server, &TServerSocket::clientDisconnected);
    QSignalSpy errors(&server, &TServerSocket::clientError);
    QSignalSpy reads(&server, &TServerSocket::clientRead);
    connect(&server, &TServerSocket::clientRead, &server, &TServerSocket::close);

    // Whether the bytes come before the end or with it, closing the server
    // from their handler leaves nothing more to report.
    client.send("1213301");
    client.close();
    QTRY_COMPARE(reads.size(), 1);
    QVERIFY(!server.Active());
    QCOMPARE(server.ActiveConnections(), 0);
    CHECKED(listen(server));
    TClientSocket marker;
    CHECKED(connectTo(marker, server));
    QCOMPARE(ended.size(), 0);
    QCOMPARE(errors.size(), 0);
}

void TestPeerSockets::pendingAttemptIsCancelled_data()
{
    QTest::addColumn<QString>("address");
    QTest::newRow("dotted address") << Loopback;
    QTest::newRow("host name, looked up") << QStringLiteral("localhost");
}

void TestPeerSockets::pendingAttemptIsCancelled()
{
    QFETCH(QString, address);
    TServerSocket server;
    CHECKED(listen(server));
    TClientSocket client;
    QSignalSpy connected(&client, &TClientSocket::connected);
    QSignalSpy ended(&client, &TClientSocket::disconnected);
    QSignalSpy errors(&client, &TClientSocket::error);
    client.Address = address;
    client.Port = server.serverPort();
    client.open();
    client.close();
    QVERIFY(!client.Active());
    QCOMPARE(connected.size() + ended.size() + errors.size(), 0);

    // A new attempt of the same socket connects once and works; by the end
    // of its round trip the cancelled one, had it gone on, would have
    // reported too.
    client.open();
    QTRY_VERIFY(client.Active());
    QSignalSpy serverReads(&server, &TServerSocket::clientRead);
    QSignalSpy clientReads(&client, &TClientSocket::read);
    client.send("1213301");
    QTRY_COMPARE(serverReads.size(), 1);
    serverReads[0][0].value<TPeerConnection*>()->send("2000000");
    QTRY_COMPARE(received(clientReads), QByteArray("2000000"));
    QCOMPARE(connected.size(), 1);
    QCOMPARE(ended.size(), 0);
    QCOMPARE(errors.size(), 0);
    // Nothing of the cancelled attempt stays connected to the server.
    QTRY_COMPARE(server.ActiveConnections(), 1);
}

void TestPeerSockets::failedAttempt_data()
{
    QTest::addColumn<int>("port");
    QTest::addColumn<QString>("reason");
    const QString refused = QStringLiteral("подключение отвергнуто. Возможно, сервер не создан.");
    QTest::newRow("refused") << unusedPort() << refused;
    QTest::newRow("refused at the highest port") << portIfFree(65535) << refused;
    QTest::newRow("port 0") << 0 << QStringLiteral("неверный номер порта.");
    QTest::newRow("port 65536") << 65536 << QStringLiteral("неверный номер порта.");
    QTest::newRow("port 70000") << 70000 << QStringLiteral("неверный номер порта.");
}

void TestPeerSockets::failedAttempt()
{
    QFETCH(int, port);
    QFETCH(QString, reason);
    if (port == kTakenPort)
        QSKIP("Another program listens on that port here.");
    QVERIFY(port >= 0);
    TClientSocket client;
    QSignalSpy connected(&client, &TClientSocket::connected);
    QSignalSpy ended(&client, &TClientSocket::disconnected);
    QSignalSpy errors(&client, &TClientSocket::error);
    client.Address = Loopback;
    client.Port = port;
    client.open();
    // The failure comes from the event loop, never from inside open().
    QCOMPARE(errors.size(), 0);
    QTRY_COMPARE(errors.size(), 1);
    QCOMPARE(errors[0][0].toString(),
        QStringLiteral("Не удалось подключиться к 127.0.0.1:%1: ").arg(port) + reason);
    QVERIFY(!client.Active());
    // No end follows a connection that never was, not even on close().
    client.close();
    QCOMPARE(connected.size(), 0);
    QCOMPARE(ended.size(), 0);
    QCOMPARE(errors.size(), 1);
}

void TestPeerSockets::listenFailure()
{
    TServerSocket first;
    CHECKED(listen(first));
    TServerSocket second;
    second.Port = first.serverPort();
    QCOMPARE(second.open().value_or(QString()),
        QStringLiteral("Не удалось создать сервер: порт %1 уже занят другой программой.").arg(second.Port));
    QVERIFY(!second.Active());
    QVERIFY(first.Active());

    second.Port = 65536;
    QCOMPARE(second.open().value_or(QString()),
        QStringLiteral("Не удалось создать сервер: неверный номер порта 65536."));
    QVERIFY(!second.Active());
}

// Port 65535 is a port like any other: the server listens on it and a
// client connects to it.
void TestPeerSockets::highestPort()
{
    TServerSocket server;
    server.Port = 65535;
    const std::optional<QString> error = server.open();
    if (error == QStringLiteral("Не удалось создать сервер: порт 65535 уже занят другой программой."))
        QSKIP("Another program listens on port 65535 here.");
    QVERIFY2(!error, qPrintable(error.value_or(QString())));
    QCOMPARE(server.serverPort(), 65535);
    TClientSocket client;
    CHECKED(connectTo(client, server));
    QCOMPARE(server.ActiveConnections(), 1);
}

void TestPeerSockets::connectionOptions_data()
{
    QTest::addColumn<TKeepAliveTimers>("timers");
    QTest::newRow("defaults") << TKeepAliveTimers {};
    QTest::newRow("set for a test") << TKeepAliveTimers {1, 2, 4, 1500};
}

void TestPeerSockets::connectionOptions()
{
    QFETCH(TKeepAliveTimers, timers);
    SetKeepAliveTimers(timers);
    TServerSocket server;
    TClientSocket client;
    CHECKED(listen(server));
    CHECKED(connectTo(client, server));
    const QList<qintptr> ends {client.socketDescriptor(), server.Connections(0)->socketDescriptor()};
    for (qintptr end : ends) {
        QVERIFY(end >= 0);
        QCOMPARE(intOption(end, IPPROTO_TCP, TCP_NODELAY), 1);
        QCOMPARE(intOption(end, SOL_SOCKET, SO_KEEPALIVE), 1);
        QCOMPARE(intOption(end, IPPROTO_TCP, TCP_KEEPIDLE), timers.IdleSeconds);
        QCOMPARE(intOption(end, IPPROTO_TCP, TCP_KEEPINTVL), timers.IntervalSeconds);
        QCOMPARE(intOption(end, IPPROTO_TCP, TCP_KEEPCNT), timers.Probes);
        QCOMPARE(intOption(end, IPPROTO_TCP, TCP_USER_TIMEOUT), timers.UserTimeoutMs);
    }
}

void TestPeerSockets::failedSendOnServerReportedAfterwards()
{
    TServerSocket server;
    CHECKED(listen(server));
    QTcpSocket peer;
    QSignalSpy accepted(&server, &TServerSocket::clientConnected);
    peer.connectToHost(QHostAddress::LocalHost, quint16(server.serverPort()));
    QTRY_COMPARE(peer.state(), QAbstractSocket::ConnectedState);
    QTRY_COMPARE(accepted.size(), 1);
    TPeerConnection* connection = server.Connections(0);
    QStringList events;
    connect(&server, &TServerSocket::clientError, this,
        [&](TPeerConnection*, const QString& text) { events << QStringLiteral("error ") + text; });
    connect(&server, &TServerSocket::clientDisconnected, this,
        [&](TPeerConnection* ended) { events << QStringLiteral("disconnected ") + ended->peerAddress(); });

    CHECKED(resetAndWait(peer, connection->socketDescriptor()));
    connection->send("1213301");
    QCOMPARE(events, QStringList());
    QCOMPARE(server.ActiveConnections(), 1);
    QVERIFY(!connection->isOpen());
    connection->send("1445502");
    QTRY_COMPARE(server.ActiveConnections(), 0);
    QCOMPARE(events, QStringList({"error Соединение с 127.0.0.1 разорвано.", "disconnected 127.0.0.1"}));
}

void TestPeerSockets::failedSendOnClientReportedAfterwards()
{
    QTcpServer listener;
    QVERIFY(listener.listen(QHostAddress::LocalHost, 0));
    TClientSocket client;
    client.Address = Loopback;
    client.Port = listener.serverPort();
    client.open();
    QTRY_VERIFY(client.Active());
    QTRY_VERIFY(listener.hasPendingConnections());
    QTcpSocket* peer = listener.nextPendingConnection();
    QStringList events;
    connect(&client, &TClientSocket::error, this, [&](const QString& text) { events << "error " + text; });
    connect(&client, &TClientSocket::disconnected, this,
        [&] { events << QStringLiteral("disconnected, active %1").arg(int(client.Active())); });

    CHECKED(resetAndWait(*peer, client.socketDescriptor()));
    client.send("1213301");
    QCOMPARE(events, QStringList());
    QTRY_COMPARE(events.size(), 2);
    QCOMPARE(events, QStringList({"error Соединение с 127.0.0.1 разорвано.", "disconnected, active 0"}));
    QVERIFY(!client.Active());
}

void TestPeerSockets::peerAddressText_data()
{
    QTest::addColumn<QString>("address");
    QTest::addColumn<QString>("text");
    QTest::newRow("IPv4") << "10.0.0.7"
                          << "10.0.0.7";
    QTest::newRow("IPv4 mapped into IPv6") << "::ffff:10.0.0.7"
                                           << "10.0.0.7";
    QTest::newRow("loopback mapped") << "::ffff:127.0.0.1"
                                     << "127.0.0.1";
    QTest::newRow("true IPv6 stays as it is") << "fe80::1"
                                              << "fe80::1";
}

void TestPeerSockets::peerAddressText()
{
    QFETCH(QString, address);
    QFETCH(QString, text);
    QCOMPARE(PeerAddressText(QHostAddress(address)), text);
}

void TestPeerSockets::localAddresses()
{
    const QStringList addresses = LocalIPv4Addresses();
    for (const QString& text : addresses) {
        const QHostAddress address(text);
        QCOMPARE(address.protocol(), QAbstractSocket::IPv4Protocol);
        QCOMPARE(address.toString(), text);
        QVERIFY2(!address.isLoopback(), qPrintable(text));
        QCOMPARE(addresses.count(text), 1);
    }
}

QTEST_GUILESS_MAIN(TestPeerSockets)
#include "tst_peersockets.moc"
