// SPDX-License-Identifier: GPL-3.0-or-later

// Network play over IPv6 and by a host name with addresses of both
// families. The name comes from BURMONY_DUAL_HOST: tests/dualhosts.sh
// gives this process a hosts file of its own in which the name stands for
// 127.0.0.1 and ::1; without it those rows are skipped.
#include "tests/freeport.h"
#include "tests/windowhelpers.h"
#include "ui/mainwindow.h"

#include <QLabel>
#include <QTcpServer>
#include <QTest>

namespace
{

const QString kDualHost = qEnvironmentVariable("BURMONY_DUAL_HOST");

bool hasIPv6Loopback()
{
    QTcpServer probe;
    return probe.listen(QHostAddress::LocalHostIPv6, 0);
}

} // namespace

class TestDualStack : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void playOverIPv6_data();
    void playOverIPv6();
    void hostNameTriesEachFamily_data();
    void hostNameTriesEachFamily();
};

void TestDualStack::initTestCase()
{
    configureTestApplication();
    if (!hasIPv6Loopback())
        QSKIP("no IPv6 loopback here");
}

void TestDualStack::playOverIPv6_data()
{
    QTest::addColumn<QString>("address"); // the client's address setting
    QTest::addColumn<QString>("server"); // the server as the client names it
    QTest::newRow("IPv6 literal") << "::1"
                                  << "::1";
    QTest::newRow("IPv6 in brackets") << "[::1]"
                                      << "::1";
    QTest::newRow("IPv4 to the same server") << "127.0.0.1"
                                             << "127.0.0.1";
    if (!kDualHost.isEmpty())
        QTest::newRow("a name of both families") << kDualHost << "";
}

// A server window reached over either family, a half-move each way.
void TestDualStack::playOverIPv6()
{
    QFETCH(QString, address);
    QFETCH(QString, server);
    FormFixture serverFixture;
    FormFixture clientFixture;
    TForm1& s = serverFixture.form();
    TForm1& c = clientFixture.form();
    s.ServerPort = freePort();
    s.NewServer->trigger();
    QVERIFY(s.NetPlay->serving());
    c.ServerAddress = address;
    c.ClientPort = s.ServerPort;
    c.ConnectTo->trigger();
    QTRY_VERIFY(s.NetPlay->secured() && c.NetPlay->secured());
    const QString joined = notices(c).filter(QStringLiteral("Вы подключились к")).value(0);
    QVERIFY2(joined.contains(QStringLiteral("] Вы подключились к: ") + server), qPrintable(joined));
    const QString peer = server.isEmpty() ? joined.section(QStringLiteral(": "), -1) : server;
    QVERIFY(notices(s).contains(QStringLiteral("] К вам подключился: ") + peer));

    QTRY_COMPARE(s.Label15->text(), QStringLiteral("Статус: Ваш ход"));
    playMove(s, "e2", "e4");
    QTRY_COMPARE(c.GameState.MoveNumber, 2);
    playMove(c, "e7", "e5");
    QTRY_COMPARE(s.GameState.MoveNumber, 3);
    QCOMPARE(s.GameState.Board, c.GameState.Board);
    QVERIFY(clientFixture.errors.isEmpty() && clientFixture.messages.isEmpty());
}

// A name with addresses of both families reaches a server that listens on
// one of them only: the other address is tried in turn.
void TestDualStack::hostNameTriesEachFamily_data()
{
    QTest::addColumn<QHostAddress>("listenOn");
    QTest::newRow("IPv4 only") << QHostAddress(QHostAddress::LocalHost);
    QTest::newRow("IPv6 only") << QHostAddress(QHostAddress::LocalHostIPv6);
}

void TestDualStack::hostNameTriesEachFamily()
{
    QFETCH(QHostAddress, listenOn);
    if (kDualHost.isEmpty())
        QSKIP("no host name of both families here (run through tests/dualhosts.sh as root)");
    QTcpServer stand;
    QVERIFY(stand.listen(listenOn, 0));
    TNetPlay play;
    QStringList errors;
    TNetDriverEvents events;
    events.Error = [&](const QString& text) { errors << text; };
    play.setEvents(events);
    play->connectTo(kDualHost, stand.serverPort());
    QTRY_VERIFY(play->isConnected() || !errors.isEmpty());
    QVERIFY2(errors.isEmpty(), qPrintable(errors.join('\n')));
    QTRY_VERIFY(stand.hasPendingConnections());
}

QTEST_MAIN(TestDualStack)
#include "tst_dualstack.moc"
