// SPDX-License-Identifier: GPL-3.0-or-later

// A peer that vanishes without closing its connection, as at a power cut:
// the test takes this process into a network namespace of its own, where
// only the loopback interface exists, connects the two sockets over it and
// then takes the interface down, so that every packet between them is lost
// and no close or reset can ever arrive. Needs root (CI runs as root);
// skipped otherwise.
#include "net/peersockets.h"

#include <QElapsedTimer>
#include <QSignalSpy>
#include <QTest>

#include <net/if.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QProcess>
#include <QScopeGuard>

#include <cerrno>
#include <cstring>

namespace
{

const QString Loopback = QStringLiteral("127.0.0.1");

// Takes the loopback interface of this process's namespace up or down.
// Returns the system's reason on failure, or an empty text.
QString setLoopbackUp(bool up)
{
    const int probe = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (probe < 0)
        return QString::fromLocal8Bit(std::strerror(errno));
    ifreq request {};
    std::strncpy(request.ifr_name, "lo", IFNAMSIZ - 1);
    int result = ::ioctl(probe, SIOCGIFFLAGS, &request);
    if (result == 0) {
        request.ifr_flags = short(up ? request.ifr_flags | IFF_UP : request.ifr_flags & ~IFF_UP);
        result = ::ioctl(probe, SIOCSIFFLAGS, &request);
    }
    const int error = errno;
    ::close(probe);
    return result == 0 ? QString() : QString::fromLocal8Bit(std::strerror(error));
}

} // namespace

class TestDeadPeer : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanupTestCase();
    void vanishedPeerEndsBothSides_data();
    void vanishedPeerEndsBothSides();
    void onlyLoopbackGivesNoAddresses();
    void addressesOfBothFamilies();
};

void TestDeadPeer::initTestCase()
{
    if (::geteuid() != 0)
        QSKIP("needs root to make a network namespace of its own");
    // The namespace belongs to this thread, which makes every socket here.
    if (::unshare(CLONE_NEWNET) != 0)
        QSKIP(qPrintable(QStringLiteral("no network namespace of its own: ")
            + QString::fromLocal8Bit(std::strerror(errno))));
    // Second-long timers: a vanished peer is given up within a few seconds.
    SetKeepAliveTimers({1, 1, 3, 3000});
}

void TestDeadPeer::init()
{
    const QString error = setLoopbackUp(true);
    QVERIFY2(error.isEmpty(), qPrintable(error));
}

void TestDeadPeer::cleanupTestCase()
{
    SetKeepAliveTimers(TKeepAliveTimers {});
}

void TestDeadPeer::vanishedPeerEndsBothSides_data()
{
    QTest::addColumn<bool>("sendWhileCut");
    QTest::addColumn<QString>("address");
    for (const QString& address : {Loopback, QStringLiteral("::1")}) {
        QTest::addRow("%s, both idle: keepalive", qPrintable(address)) << false << address;
        QTest::addRow("%s, client's move unacknowledged", qPrintable(address)) << true << address;
    }
}

void TestDeadPeer::vanishedPeerEndsBothSides()
{
    QFETCH(bool, sendWhileCut);
    QFETCH(QString, address);
    TServerSocket server;
    server.Port = 0;
    const std::optional<QString> listenError = server.open();
    QVERIFY2(!listenError, qPrintable(listenError.value_or(QString())));
    TClientSocket client;
    client.Address = address;
    client.Port = server.serverPort();
    client.open();
    QTRY_VERIFY(client.Active());
    QTRY_COMPARE(server.ActiveConnections(), 1);
    QSignalSpy serverReads(&server, &TServerSocket::clientRead);
    client.send("1213301");
    QTRY_COMPARE(serverReads.size(), 1);

    QStringList clientEvents;
    connect(&client, &TClientSocket::error, this, [&](const QString& text) { clientEvents << text; });
    connect(
        &client, &TClientSocket::disconnected, this, [&] { clientEvents << QStringLiteral("disconnected"); });
    QStringList serverEvents;
    connect(&server, &TServerSocket::clientError, this,
        [&](TPeerConnection*, const QString& text) { serverEvents << text; });
    connect(&server, &TServerSocket::clientDisconnected, this,
        [&](TPeerConnection* connection) { serverEvents << "disconnected " + connection->peerAddress(); });

    const QString error = setLoopbackUp(false);
    QVERIFY2(error.isEmpty(), qPrintable(error));
    QElapsedTimer cut;
    cut.start();
    if (sendWhileCut)
        client.send("1445502");

    QTRY_VERIFY_WITH_TIMEOUT(clientEvents.size() == 2 && serverEvents.size() == 2, 15000);
    qInfo("both ends gave up after %lld ms", static_cast<long long>(cut.elapsed()));
    const QString lost = QStringLiteral("Связь с %1 потеряна: другой компьютер не отвечает.").arg(address);
    QCOMPARE(clientEvents, QStringList({lost, "disconnected"}));
    QCOMPARE(serverEvents, QStringList({lost, "disconnected " + address}));
    QVERIFY(!client.Active());
    QCOMPARE(server.ActiveConnections(), 0);
    QVERIFY(server.Active());
}

void TestDeadPeer::onlyLoopbackGivesNoAddresses()
{
    // The namespace has no interface but loopback.
    QCOMPARE(LocalIPv4Addresses(), QStringList());
    QCOMPARE(LocalIPv6Addresses(), QStringList());
}

// The addresses a server gives away: IPv4 ones and global IPv6 ones, never
// the link-local address every IPv6 interface has.
void TestDeadPeer::addressesOfBothFamilies()
{
    const auto ip = [](const QStringList& arguments) {
        QProcess process;
        process.start(QStringLiteral("ip"), arguments);
        return process.waitForFinished(10000) && process.exitStatus() == QProcess::NormalExit
            && process.exitCode() == 0;
    };
    if (!ip({"link", "add", "burmony0", "type", "veth", "peer", "name", "burmony1"}))
        QSKIP("no \"ip\" command or no veth interfaces here");
    const auto removeLink = qScopeGuard([&] { ip({"link", "del", "burmony0"}); });
    QVERIFY(ip({"link", "set", "burmony0", "up"}));
    QVERIFY(ip({"link", "set", "burmony1", "up"}));
    QVERIFY(ip({"addr", "add", "10.9.0.1/24", "dev", "burmony0"}));
    QVERIFY(ip({"-6", "addr", "add", "2001:db8::2/64", "dev", "burmony0", "nodad"}));
    QVERIFY(ip({"-6", "addr", "add", "fe80::5/64", "dev", "burmony0", "nodad"}));
    QCOMPARE(LocalIPv4Addresses(), QStringList {"10.9.0.1"});
    QTRY_VERIFY(LocalIPv6Addresses().contains(QStringLiteral("2001:db8::2")));
    for (const QString& address : LocalIPv6Addresses())
        QVERIFY2(!address.startsWith(QStringLiteral("fe80")), qPrintable(address));
    QCOMPARE(EndpointText(LocalIPv6Addresses().constFirst(), 1982), QStringLiteral("[2001:db8::2]:1982"));
}

QTEST_GUILESS_MAIN(TestDeadPeer)
#include "tst_deadpeer.moc"
