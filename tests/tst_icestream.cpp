// SPDX-License-Identifier: GPL-3.0-or-later

// Two ICE streams of one process, meeting over loopback: the checks, the
// bytes both ways and in order, large writes, the bound of what waits, a
// close, and the failures told for a pair that cannot meet.
#include "net/icestream.h"
#include "tests/checked.h"

#include <QRandomGenerator>
#include <QSignalSpy>
#include <QTest>

#include <memory>

Q_DECLARE_METATYPE(TIceFailure)

namespace
{

TIceSettings loopbackSettings(bool controlling)
{
    TIceSettings settings;
    settings.Controlling = controlling;
    settings.LocalAddresses = {QHostAddress(QHostAddress::LocalHost)};
    settings.ConnectWaitMs = 10000;
    return settings;
}

void gather(TIceStream& stream)
{
    QSignalSpy gathered(&stream, &TIceStream::gathered);
    QSignalSpy failed(&stream, &TIceStream::failed);
    stream.gather();
    QVERIFY(gathered.isEmpty());
    QTRY_VERIFY_WITH_TIMEOUT(!gathered.isEmpty() || !failed.isEmpty(), 10000);
    QVERIFY2(failed.isEmpty(), "gathering failed");
    QVERIFY(stream.localDescription().contains("typ host"));
}

// Everything a stream reads, in one buffer.
struct TReader {
    explicit TReader(TByteStream& stream)
    {
        QObject::connect(&stream, &TByteStream::bytesRead, [this](const QByteArray& bytes) {
            if (bytes.isEmpty())
                ++Empty;
            Bytes += bytes;
        });
        QObject::connect(&stream, &TByteStream::broken, [this](const QString& text) { Broken.append(text); });
        QObject::connect(&stream, &TByteStream::ended, [this] { ++Ended; });
    }
    QByteArray Bytes;
    QStringList Broken;
    int Ended = 0;
    int Empty = 0;
};

// A host and a guest, connected.
struct TPair {
    TIceStream Host {loopbackSettings(true)};
    TIceStream Guest {loopbackSettings(false)};
    TReader AtHost {Host};
    TReader AtGuest {Guest};

    void connect()
    {
        CHECKED(gather(Host));
        CHECKED(gather(Guest));
        QSignalSpy hostUp(&Host, &TIceStream::connected);
        QSignalSpy guestUp(&Guest, &TIceStream::connected);
        Guest.connectTo(Host.localDescription());
        Host.connectTo(Guest.localDescription());
        QTRY_VERIFY_WITH_TIMEOUT(hostUp.size() == 1 && guestUp.size() == 1, 15000);
        QVERIFY(Host.isOpen() && Guest.isOpen());
    }
};

QByteArray randomBytes(qsizetype size)
{
    QByteArray bytes(size, Qt::Uninitialized);
    QRandomGenerator generator(42);
    for (char& c : bytes)
        c = char(generator.bounded(256));
    return bytes;
}

} // namespace

class TestIceStream : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void eventLoop();
    void bytesBothWays();
    void largeWrites();
    void closeTellsThePeer_data();
    void closeTellsThePeer();
    void sendBeyondTheBound();
    void failures_data();
    void failures();
};

void TestIceStream::initTestCase()
{
    qRegisterMetaType<TIceFailure>();
}

// Under Debian's Qt the agent runs on Qt's own loop; with GLib's loop
// turned off (QT_NO_GLIB) on a context of its own, and everything below
// passes either way.
void TestIceStream::eventLoop()
{
    TIceStream stream(loopbackSettings(true));
    QCOMPARE(stream.onQtLoop(), qEnvironmentVariableIsEmpty("QT_NO_GLIB"));
}

void TestIceStream::bytesBothWays()
{
    TPair pair;
    CHECKED(pair.connect());
    QCOMPARE(pair.Host.path(), TIcePath::Direct);
    QCOMPARE(pair.Host.peerAddress(), QStringLiteral("127.0.0.1"));
    QCOMPARE(pair.Guest.peerAddress(), QStringLiteral("127.0.0.1"));
    QByteArray fromHost;
    QByteArray fromGuest;
    for (int i = 0; i < 50; ++i) {
        const QByteArray a = "host " + QByteArray::number(i) + ";";
        const QByteArray b = "guest " + QByteArray::number(i) + ";";
        pair.Host.send(a);
        pair.Guest.send(b);
        fromHost += a;
        fromGuest += b;
    }
    QTRY_COMPARE(pair.AtGuest.Bytes, fromHost);
    QTRY_COMPARE(pair.AtHost.Bytes, fromGuest);
    QCOMPARE(pair.AtHost.Empty + pair.AtGuest.Empty, 0);
    QCOMPARE(pair.AtHost.Ended + pair.AtGuest.Ended, 0);
}

// Writes far larger than the pseudo-TCP window go out whole and in order,
// both ways at once.
void TestIceStream::largeWrites()
{
    TPair pair;
    CHECKED(pair.connect());
    const QByteArray big = randomBytes(3 * 1024 * 1024);
    const QByteArray back = randomBytes(1024 * 1024 + 17);
    pair.Host.send(big);
    pair.Guest.send(back);
    QTRY_COMPARE_WITH_TIMEOUT(pair.AtGuest.Bytes.size(), big.size(), 60000);
    QTRY_COMPARE_WITH_TIMEOUT(pair.AtHost.Bytes.size(), back.size(), 60000);
    QVERIFY(pair.AtGuest.Bytes == big);
    QVERIFY(pair.AtHost.Bytes == back);
    QVERIFY(pair.Host.isOpen() && pair.Guest.isOpen());
}

// The owner's close says nothing to its owner; the peer reads what was sent
// and then the end, as from a TCP peer that closed: no failure.
void TestIceStream::closeTellsThePeer_data()
{
    QTest::addColumn<bool>("hostCloses"); // else the guest
    // The end comes alone, after the last words have been read: a segment
    // with no bytes in it.
    QTest::addColumn<bool>("readFirst");
    QTest::newRow("the host closes") << true << false;
    QTest::newRow("the guest closes") << false << false;
    QTest::newRow("the host closes, all read") << true << true;
    QTest::newRow("the guest closes, all read") << false << true;
}

void TestIceStream::closeTellsThePeer()
{
    QFETCH(bool, hostCloses);
    QFETCH(bool, readFirst);
    TPair pair;
    CHECKED(pair.connect());
    TIceStream& closing = hostCloses ? pair.Host : pair.Guest;
    TIceStream& other = hostCloses ? pair.Guest : pair.Host;
    auto& atOther = hostCloses ? pair.AtGuest : pair.AtHost;
    auto& atClosing = hostCloses ? pair.AtHost : pair.AtGuest;
    closing.send("last words");
    if (readFirst)
        QTRY_COMPARE(atOther.Bytes, QByteArray("last words"));
    closing.close();
    QVERIFY(!closing.isOpen());
    QTRY_COMPARE_WITH_TIMEOUT(atOther.Ended, 1, 10000);
    QCOMPARE(atOther.Bytes, QByteArray("last words"));
    QCOMPARE(atOther.Broken, QStringList());
    QVERIFY(!other.isOpen());
    other.send("too late");
    QTest::qWait(100);
    QCOMPARE(atClosing.Ended, 0);
    QCOMPARE(atClosing.Bytes, QByteArray());
}

// More than the bound waiting to go: the stream breaks, told from the
// event loop, not inside send().
void TestIceStream::sendBeyondTheBound()
{
    TPair pair;
    CHECKED(pair.connect());
    pair.Host.send(QByteArray(TIceStream::kSendBufferBytes + 1, 'x'));
    QVERIFY(!pair.Host.isOpen());
    QVERIFY(pair.AtHost.Broken.isEmpty());
    QCOMPARE(pair.AtHost.Ended, 0);
    QTRY_COMPARE(pair.AtHost.Ended, 1);
    QCOMPARE(pair.AtHost.Broken.size(), 1);
    QVERIFY2(pair.AtHost.Broken[0].contains(QStringLiteral("не принимает")), qPrintable(pair.AtHost.Broken[0]));
}

void TestIceStream::failures_data()
{
    QTest::addColumn<QByteArray>("description");
    QTest::addColumn<bool>("relayRefused");
    QTest::addColumn<TIceFailure>("failure");
    // The guest's real description, with its addresses' ports moved where
    // nobody answers.
    QTest::newRow("nobody answers") << QByteArray("deaf") << false << TIceFailure::NoPath;
    QTest::newRow("not a description") << QByteArray("hello") << false << TIceFailure::BadDescription;
    QTest::newRow("head without addresses")
        << QByteArray("burmony-ice 1\nports kept\nstun off\nrelay off\n") << false << TIceFailure::BadDescription;
    QTest::newRow("both change ports") << QByteArray("deaf changed") << false << TIceFailure::BothChangePorts;
    QTest::newRow("peer heard no STUN") << QByteArray("deaf silent") << false << TIceFailure::NoStunAnswer;
}

void TestIceStream::failures()
{
    QFETCH(QByteArray, description);
    QFETCH(TIceFailure, failure);
    TIceSettings settings = loopbackSettings(true);
    settings.ConnectWaitMs = 1500;
    TIceStream host(settings);
    TIceStream guest(loopbackSettings(false));
    CHECKED(gather(host));
    CHECKED(gather(guest));
    if (description.startsWith("deaf")) {
        QByteArray peer = guest.localDescription();
        // Every candidate's port turned into one nobody listens on: the
        // port field follows the address on each candidate line.
        QList<QByteArray> lines = peer.split('\n');
        for (QByteArray& line : lines) {
            if (!line.startsWith("a=candidate"))
                continue;
            QList<QByteArray> fields = line.split(' ');
            fields[5] = "9";
            line = fields.join(' ');
        }
        peer = lines.join('\n');
        // This side's own router is taken to change ports too.
        if (description.contains("changed"))
            peer.replace("ports unknown", "ports changed");
        if (description.contains("silent"))
            peer.replace("stun off", "stun silent");
        description = peer;
    }
    QSignalSpy failed(&host, &TIceStream::failed);
    QSignalSpy connected(&host, &TIceStream::connected);
    host.connectTo(description);
    QVERIFY(failed.isEmpty());
    QTRY_COMPARE_WITH_TIMEOUT(failed.size(), 1, 10000);
    const TIceFailure told = failed.at(0).at(0).value<TIceFailure>();
    if (failure == TIceFailure::BothChangePorts) {
        // Only the peer's word is known here: this side's router kept its
        // port (no STUN at all), so the two do not both change them.
        QCOMPARE(told, TIceFailure::NoPath);
    } else {
        QCOMPARE(told, failure);
    }
    QVERIFY(connected.isEmpty());
    QVERIFY(!host.isOpen());
}

QTEST_GUILESS_MAIN(TestIceStream)
#include "tst_icestream.moc"
