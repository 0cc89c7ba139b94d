// SPDX-License-Identifier: GPL-3.0-or-later

// One connection's protocol without sockets: how two copies of the program
// agree to frame their messages, what a plain peer sees of it, and how
// framed bytes are read however they are cut.
#include "net/peerlink.h"
#include "tests/peermessages.h"

#include <QTest>

namespace
{

// What one side writes for one send of the window's at `now`.
QList<QByteArray> sendAt(TPeerLink& link, const QByteArray& plain, qint64 now, std::optional<TStamp> stamp = {})
{
    QList<TOutMessage> messages;
    for (const QByteArray& message : SplitMessages(plain))
        messages.append({message, stamp});
    link.send(messages, now);
    return link.takeWrites(now);
}

// Two ends of one connection, the wire between them in memory: every write
// arrives at once, as one read.
struct Pair {
    TPeerLink server {TPeerRole::Server, 0};
    TPeerLink client {TPeerRole::Client, 0};
    QStringList toServer, toClient; // what each end was told to act on
    bool serverSawPlain = false, clientSawPlain = false;
    qint64 now = 0;

    void serverSends(const QByteArray& plain, std::optional<TStamp> stamp = {})
    {
        deliver(sendAt(server, plain, now, stamp), true);
    }
    void clientSends(const QByteArray& plain, std::optional<TStamp> stamp = {})
    {
        deliver(sendAt(client, plain, now, stamp), false);
    }
    void deliver(const QList<QByteArray>& writes, bool toTheClient)
    {
        for (const QByteArray& bytes : writes) {
            TPeerLink& reader = toTheClient ? client : server;
            const TPeerLink::TRead read = reader.read(bytes, now);
            (toTheClient ? toClient : toServer) << describe(read.Messages);
            (toTheClient ? clientSawPlain : serverSawPlain) |= read.PeerIsPlain;
            deliver(reader.takeWrites(now), !toTheClient);
        }
    }
};

// A link already framing both ways, as after the start of a connection
// between two copies of the program.
TPeerLink framedLink(TPeerRole role)
{
    TPeerLink link(role, 0);
    if (role == TPeerRole::Server) {
        sendAt(link, ServerWhiteCode, 0);
        link.read(AnswerCode, 0);
    } else {
        link.read(QByteArray(ServerWhiteCode) + AnnounceCode, 0);
        link.read(FrameEnd + QByteArray(AcknowledgeCode), 0);
    }
    link.takeWrites(0);
    Q_ASSERT(link.readsFramed() && link.writesFramed());
    return link;
}

} // namespace

class TestPeerLink : public QObject
{
    Q_OBJECT
private slots:
    void framedReads_data();
    void framedReads();
    void anyCutOfFramedBytes();
    void overLongFrame();
    void twoCopiesSwitchBothWays();
    void heldGoesOutOneMessageAWrite_data();
    void heldGoesOutOneMessageAWrite();
    void plainServerSeesTodaysBytes();
    void plainClientSeesTodaysBytes();
    void silentClientThenLateAnswer();
    void answerClockNotPushedBack();
    void announcementCutOff_data();
    void announcementCutOff();
    void acknowledgementBehindPlainMessages_data();
    void acknowledgementBehindPlainMessages();
    void framedChatKeepsItsFrame();
};

void TestPeerLink::framedReads_data()
{
    QTest::addColumn<bool>("server");
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QStringList>("messages");
    const QStringList both {"chat [1] x", "move 1525401"};
    for (bool server : {false, true}) {
        const char* side = server ? "server: " : "client: ";
        auto row = [&](const char* name, const QByteArray& bytes, const QStringList& messages) {
            QTest::newRow(qPrintable(side + QString::fromLatin1(name))) << server << bytes << messages;
        };
        row("chat then move", "[1] x\n1525401\n", both);
        row("move then chat", "1525401\n[1] x\n", {"move 1525401", "chat [1] x"});
        row("'1' then chat", "1\n[1] x\n", {"chat [1] x"});
        row("two moves", "1525401\n1575501\n", {"move 1525401", "move 1575501"});
        row("a bad move does not take the next one with it", "1<h1>XY\n1525401\n",
            {"bad 1<h1>XY", "move 1525401"});
        row("garbage and empty frames are skipped", "\n2999999\nabc\n15254011\n[ok\n", {"chat [ok"});
        row("a chat line holds digits and codes", "[2000000 1525401\n", {"chat [2000000 1525401"});
        row("an unfinished frame waits", "1525401\n[1] x", {"move 1525401"});
    }
    // Game actions between two copies carry their stamp; a frame whose
    // stamp does not read is skipped.
    QTest::newRow("client: stamped actions")
        << false << QByteArray("1525401 1 0\n2000003 1 1\n2000000 1 2\n2000023 2 0\n")
        << QStringList {"move 1525401 @1.0", "undo @1.1", "new game @1.2", "reject @2.0"};
    QTest::newRow("server: a stamped move") << true << QByteArray("1575501 3 17\n")
                                            << QStringList {"move 1575501 @3.17"};
    for (bool server : {false, true}) {
        QTest::newRow(server ? "server: bad stamps" : "client: bad stamps")
            << server << QByteArray("1525401 1\n1525401 x 0\n1525401 1 0 \n1525401  1 0\n1525401 1 1234567890\n")
            << QStringList {};
    }
    QTest::newRow("client: a rejection needs its stamp") << false << QByteArray("2000023\n") << QStringList {};
    // Only the client takes the server's codes.
    QTest::newRow("client: codes") << false << QByteArray("2000000\n2000002\n2000003\n")
                                   << QStringList {"new game", "server black", "undo"};
    QTest::newRow("server: codes ignored") << true << QByteArray("2000000\n2000002\n1525401\n")
                                           << QStringList {"move 1525401"};
}

void TestPeerLink::framedReads()
{
    QFETCH(bool, server);
    QFETCH(QByteArray, bytes);
    QFETCH(QStringList, messages);
    TPeerLink link = framedLink(server ? TPeerRole::Server : TPeerRole::Client);
    const TPeerLink::TRead read = link.read(bytes, 0);
    QCOMPARE(describe(read.Messages), messages);
    QVERIFY(link.takeWrites(0).isEmpty() && !read.TooLong && !read.PeerIsPlain);
}

// Every way of cutting the bytes into two or three reads gives the same
// messages as one read.
void TestPeerLink::anyCutOfFramedBytes()
{
    const QByteArray bytes = "[10:00:00] Клиент: привет\n1525401\n2000003\n1575501\n";
    for (bool server : {false, true}) {
        TPeerLink whole = framedLink(server ? TPeerRole::Server : TPeerRole::Client);
        const QStringList expected = describe(whole.read(bytes, 0).Messages);
        QCOMPARE(expected.size(), server ? 3 : 4);
        for (qsizetype a = 0; a <= bytes.size(); ++a) {
            for (qsizetype b = a; b <= bytes.size(); b += 5) {
                TPeerLink link = framedLink(server ? TPeerRole::Server : TPeerRole::Client);
                QStringList got;
                for (const QByteArray& part : {bytes.left(a), bytes.mid(a, b - a), bytes.mid(b)})
                    got << describe(link.read(part, 0).Messages);
                QVERIFY2(got == expected, qPrintable(QStringLiteral("cut at %1 and %2").arg(a).arg(b)));
            }
        }
    }
}

void TestPeerLink::overLongFrame()
{
    for (bool server : {false, true}) {
        const TPeerRole role = server ? TPeerRole::Server : TPeerRole::Client;
        // The longest frame passes, also when it comes in pieces.
        TPeerLink link = framedLink(role);
        const QByteArray longest = '[' + QByteArray(kMaxFrameSize - 1, 'a');
        QVERIFY(!link.read(longest.left(1000), 0).TooLong);
        const TPeerLink::TRead fits = link.read(longest.mid(1000) + FrameEnd, 0);
        QVERIFY(!fits.TooLong);
        QCOMPARE(fits.Messages.size(), 1);
        QCOMPARE(fits.Messages[0].Bytes.size(), kMaxFrameSize);

        // One byte more without an end: cut off as soon as it is known,
        // after the messages before it.
        TPeerLink other = framedLink(role);
        QVERIFY(!other.read("1525401\n" + longest, 0).TooLong);
        const TPeerLink::TRead over = other.read("a", 0);
        QVERIFY(over.TooLong);
        TPeerLink third = framedLink(role);
        const TPeerLink::TRead inOne = third.read("1525401\n" + longest + "a\n", 0);
        QVERIFY(inOne.TooLong);
        QCOMPARE(describe(inOne.Messages), QStringList {"move 1525401"});
    }
}

// Two copies of the program: the server's colour carries the announcement,
// the client answers, the server acknowledges, and from then on a chat
// line and a move sent back to back are two messages either way, game
// actions with their stamps.
void TestPeerLink::twoCopiesSwitchBothWays()
{
    Pair p;
    p.serverSends(QByteArray(NewGameCode) + ServerWhiteCode);
    QVERIFY(p.server.readsFramed() && p.server.writesFramed() && p.server.peerIsCopy());
    QVERIFY(p.client.readsFramed() && p.client.writesFramed() && p.client.peerIsCopy());
    QCOMPARE(p.toClient, (QStringList {"new game", "server white"}));
    QVERIFY(!p.server.wakeAt() && !p.client.wakeAt());

    p.toClient.clear();
    p.serverSends("[1] x");
    p.serverSends("1525401", TStamp {1, 0});
    QCOMPARE(p.toClient, (QStringList {"chat [1] x", "move 1525401 @1.0"}));
    p.clientSends("1575501", TStamp {1, 1});
    p.clientSends("[2] y");
    QCOMPARE(p.toServer, (QStringList {"move 1575501 @1.1", "chat [2] y"}));
    // A send of several messages is one write, framed message by message.
    QCOMPARE(sendAt(p.server, QByteArray(UndoCode) + "1525401", 0),
        QList<QByteArray> {"2000003\n1525401\n"});
    QVERIFY(!p.serverSawPlain && !p.clientSawPlain);
}

// What a side holds while it waits for the peer goes out one message a
// write: framed to a copy of this program, plain and PlainSpacingMs apart
// to a peer that may speak only the plain protocol.
void TestPeerLink::heldGoesOutOneMessageAWrite_data()
{
    QTest::addColumn<bool>("server");
    QTest::addColumn<QByteArray>("peerSays"); // empty: the peer stays silent
    QTest::addColumn<QList<QByteArray>>("writes");
    QTest::addColumn<QList<qint64>>("times");
    const QByteArray line = "[10:00:01] Сервер: hello plain peer";
    const QList<QByteArray> held {line, "1525401", "[10:00:02] Сервер: x"};
    const QList<qint64> spaced {3000, 3100, 3200};
    QTest::newRow("server, plain client speaks") << true << QByteArray("1575501") << held << spaced;
    QTest::newRow("server, silent client") << true << QByteArray() << held
                                           << QList<qint64> {5000, 5100, 5200};
    QTest::newRow("server, copy answers")
        << true << QByteArray(AnswerCode)
        << QList<QByteArray> {"\n2000022", line + '\n', "1525401 1 0\n", "[10:00:02] Сервер: x\n"}
        << QList<qint64> {3000, 3000, 3000, 3000};
    const QList<QByteArray> fromClient {"[1] Клиент: early", "1525401"};
    QTest::newRow("client, plain server") << false << QByteArray("20000012000000") << fromClient
                                          << QList<qint64> {3000, 3100};
    QTest::newRow("client, silent server") << false << QByteArray() << fromClient
                                           << QList<qint64> {5000, 5100};
}

void TestPeerLink::heldGoesOutOneMessageAWrite()
{
    QFETCH(bool, server);
    QFETCH(QByteArray, peerSays);
    QFETCH(QList<QByteArray>, writes);
    QFETCH(QList<qint64>, times);
    TPeerLink link(server ? TPeerRole::Server : TPeerRole::Client, 0);
    if (server) {
        QCOMPARE(sendAt(link, QByteArray(NewGameCode) + ServerWhiteCode, 0),
            QList<QByteArray> {QByteArray(NewGameCode) + ServerWhiteCode + AnnounceCode});
        QVERIFY(sendAt(link, "[10:00:01] Сервер: hello plain peer", 1500).isEmpty());
        QVERIFY(sendAt(link, "1525401", 2300, TStamp {1, 0}).isEmpty());
        QVERIFY(sendAt(link, "[10:00:02] Сервер: x", 2400).isEmpty());
    } else {
        QVERIFY(sendAt(link, "[1] Клиент: early", 100).isEmpty());
        QVERIFY(sendAt(link, "1525401", 200, TStamp {1, 0}).isEmpty());
    }
    QList<QByteArray> got;
    QList<qint64> at;
    // The clock as the caller runs it: at every wake-up, and at the peer's
    // first word (3 s) if it says any.
    for (qint64 now = 0; now <= 10000; now += 10) {
        if (now == 3000 && !peerSays.isEmpty())
            link.read(peerSays, now);
        link.tick(now);
        for (const QByteArray& bytes : link.takeWrites(now)) {
            if (bytes == AnswerCode)
                continue;
            got << bytes;
            at << now;
        }
    }
    QCOMPARE(got, writes);
    QCOMPARE(at, times);
}

// A server of the plain protocol: the client sends nothing new and its
// bytes are those of the plain protocol, held ones included.
void TestPeerLink::plainServerSeesTodaysBytes()
{
    TPeerLink client(TPeerRole::Client, 0);
    QVERIFY(sendAt(client, "[1] early", 0).isEmpty());
    TPeerLink::TRead read = client.read("2000000", 0);
    QVERIFY(!read.PeerIsPlain && client.takeWrites(0).isEmpty());
    read = client.read("2000002", 10);
    QVERIFY(!read.PeerIsPlain); // the announcement may be on its way
    read = client.read("1525401", 15);
    QVERIFY(!read.PeerIsPlain); // so may a game handed over
    QCOMPARE(describe(read.Messages), QStringList {"move 1525401"});
    read = client.read("[2] server: hi", 20);
    QVERIFY(read.PeerIsPlain && !client.peerIsCopy());
    QCOMPARE(client.takeWrites(20), QList<QByteArray> {"[1] early"});
    QCOMPARE(describe(read.Messages), QStringList {"chat [2] server: hi"});
    QCOMPARE(sendAt(client, "1575501", 200), QList<QByteArray> {"1575501"});
    QCOMPARE(sendAt(client, "[2] line\nwith an end", 400), QList<QByteArray> {"[2] line\nwith an end"});
    // Later codes of ours, a chat line swallowing a move: the plain parser.
    read = client.read(QByteArray("1575501") + AnnounceCode + "\n2000022[3] x1464501", 500);
    QCOMPARE(describe(read.Messages), (QStringList {"move 1575501"}));
    QVERIFY(!client.readsFramed() && !client.writesFramed() && !client.wakeAt());
}

// A client of the plain protocol: it finds one code it skips behind the
// colour, then the plain bytes; its first move tells the server.
void TestPeerLink::plainClientSeesTodaysBytes()
{
    TPeerLink server(TPeerRole::Server, 0);
    QCOMPARE(sendAt(server, QByteArray(NewGameCode) + ServerWhiteCode, 0),
        QList<QByteArray> {QByteArray(NewGameCode) + ServerWhiteCode + AnnounceCode});
    TPeerLink::TRead read = server.read("1525401", 500);
    QVERIFY(read.PeerIsPlain && !server.peerIsCopy());
    QCOMPARE(describe(read.Messages), QStringList {"move 1525401"});
    QCOMPARE(sendAt(server, "1575501", 600, TStamp {1, 1}), QList<QByteArray> {"1575501"});
    QCOMPARE(sendAt(server, NewGameCode, 700), QList<QByteArray> {NewGameCode});
    // Each write of the window's a little after the one before, so that a
    // peer reading as bytes come reads each alone.
    QVERIFY(sendAt(server, ServerWhiteCode, 750).isEmpty());
    QCOMPARE(server.wakeAt(), std::optional<qint64>(800));
    QCOMPARE(server.takeWrites(800), QList<QByteArray> {ServerWhiteCode}); // announced once
    QCOMPARE(sendAt(server, "[2] line\nwith an end", 900), QList<QByteArray> {"[2] line\nwith an end"});
    // The plain server's parser: one move per read, a chat line to the end.
    read = server.read("12133011464501", 900);
    QCOMPARE(describe(read.Messages), QStringList {"move 1213301"});
    read = server.read("[2] a\n1464501\n", 900);
    QCOMPARE(describe(read.Messages), QStringList {"chat [2] a\n1464501\n"});
    QVERIFY(!server.readsFramed() && !server.writesFramed() && !server.wakeAt());
}

// A client that says nothing within the wait gets what was held in the
// plain form, spaced, with no line end in a chat line; an answer that comes
// later still switches both directions: what went plain goes again, framed,
// behind the acknowledgement, and then what is still queued.
void TestPeerLink::silentClientThenLateAnswer()
{
    TPeerLink server(TPeerRole::Server, 0, 300);
    sendAt(server, QByteArray(NewGameCode) + ServerBlackCode, 0);
    QVERIFY(sendAt(server, "[1] a\nb", 100).isEmpty());
    QVERIFY(sendAt(server, "1525401", 150, TStamp {1, 0}).isEmpty());
    QVERIFY(!server.tick(299) && server.takeWrites(299).isEmpty());
    QVERIFY(!server.tick(300)); // no word about plain peers: the client may be a copy yet
    QCOMPARE(server.takeWrites(300), QList<QByteArray> {"[1] a b"});
    QCOMPARE(server.wakeAt(), std::optional<qint64>(400));
    const TPeerLink::TRead late = server.read(AnswerCode + QByteArray("1575501 1 1\n"), 350);
    QVERIFY(!late.PeerIsPlain && server.peerIsCopy());
    QCOMPARE(describe(late.Messages), QStringList {"move 1575501 @1.1"});
    QCOMPARE(server.takeWrites(350), (QList<QByteArray> {"\n2000022", "[1] a b\n", "1525401 1 0\n"}));
    QVERIFY(server.readsFramed() && server.writesFramed() && !server.wakeAt());
}

// The answer clock runs from the announcement; what this side sends in the
// meantime does not push it back.
void TestPeerLink::answerClockNotPushedBack()
{
    TPeerLink server(TPeerRole::Server, 0, 300);
    sendAt(server, QByteArray(NewGameCode) + ServerWhiteCode, 0);
    QCOMPARE(server.wakeAt(), std::optional<qint64>(300));
    QVERIFY(sendAt(server, "[1] hi", 200).isEmpty());
    QCOMPARE(server.wakeAt(), std::optional<qint64>(300));
    server.tick(300);
    QCOMPARE(server.takeWrites(300), QList<QByteArray> {"[1] hi"});

    TPeerLink client(TPeerRole::Client, 0, 300);
    QVERIFY(sendAt(client, "[1] early", 200).isEmpty());
    QCOMPARE(client.wakeAt(), std::optional<qint64>(300));
    QVERIFY(client.tick(300));
    QCOMPARE(client.takeWrites(300), QList<QByteArray> {"[1] early"});
}

// The announcement cut off from its colour code by the end of a read is
// still found in the next, within the answer clock; anything else behind
// the colour is a plain server.
void TestPeerLink::announcementCutOff_data()
{
    QTest::addColumn<QByteArrayList>("reads");
    QTest::addColumn<bool>("answered");
    QTest::newRow("whole") << QByteArrayList {"20000002000001" "2000020"} << true;
    QTest::newRow("cut inside the announcement") << QByteArrayList {"20000002000001200", "0020"} << true;
    QTest::newRow("cut inside the colour") << QByteArrayList {"2000000200", "00012000020"} << true;
    QTest::newRow("byte by byte") << QByteArrayList {"2", "0", "0", "0", "0", "0", "0", "2", "0", "0",
        "0", "0", "0", "1", "2", "0", "0", "0", "0", "2", "0"} << true;
    QTest::newRow("colour ends the read") << QByteArrayList {"2000001", "2000020"} << true;
    QTest::newRow("and a game behind") << QByteArrayList {"2000001", "20000201525401"} << true;
    QTest::newRow("a game handed over") << QByteArrayList {"20000011525401", "15755012000020"} << true;
    QTest::newRow("a move behind the colour, then a chat line") << QByteArrayList {"20000011525401", "[1] x"}
                                                                << false;
    QTest::newRow("a chat line behind the colour") << QByteArrayList {"2000001[1] x"} << false;
    QTest::newRow("another code cut off behind it") << QByteArrayList {"2000001200", "0003"} << false;
    QTest::newRow("the former announcement") << QByteArrayList {"2000001", "2000010"} << false;
    QTest::newRow("nothing more within the clock") << QByteArrayList {"2000001", ""} << false;
}

void TestPeerLink::announcementCutOff()
{
    QFETCH(QByteArrayList, reads);
    QFETCH(bool, answered);
    TPeerLink client(TPeerRole::Client, 0);
    QList<QByteArray> writes;
    bool plain = false;
    QStringList messages;
    qint64 now = 0;
    for (const QByteArray& bytes : reads) {
        // An empty read stands for the answer clock running out.
        if (bytes.isEmpty())
            now = AnswerWaitMs;
        plain |= client.tick(now);
        const TPeerLink::TRead read = client.read(bytes, now);
        writes << client.takeWrites(now);
        plain |= read.PeerIsPlain;
        messages << describe(read.Messages);
        now += 10;
    }
    QCOMPARE(writes, answered ? QList<QByteArray> {AnswerCode} : QList<QByteArray> {});
    QCOMPARE(plain, !answered);
    QCOMPARE(client.peerIsCopy(), answered);
    QVERIFY(messages.contains(QStringLiteral("server white")));
}

// Between the greeting and the switch a copy sends nothing it will not send
// again framed: plain bytes there are dropped, and the acknowledgement is
// found wherever it comes, however the reads cut it.
void TestPeerLink::acknowledgementBehindPlainMessages_data()
{
    QTest::addColumn<QByteArrayList>("reads");
    QTest::addColumn<QStringList>("messages");
    QTest::newRow("alone") << QByteArrayList {"\n2000022"} << QStringList {};
    QTest::newRow("behind a move") << QByteArrayList {"1525401\n20000221525401 1 0\n"}
                                   << QStringList {"move 1525401 @1.0"};
    QTest::newRow("behind a chat line") << QByteArrayList {"[1] hi\n2000022[1] hi\n"}
                                        << QStringList {"chat [1] hi"};
    QTest::newRow("cut inside it") << QByteArrayList {"[1] hi\n200", "0022[1] hi\n"}
                                   << QStringList {"chat [1] hi"};
    QTest::newRow("cut before it") << QByteArrayList {"[1] hi", "\n2000022", "[1] hi\n"}
                                   << QStringList {"chat [1] hi"};
    QTest::newRow("a stray line feed") << QByteArrayList {"1525401\n1575501\n2000022[2] x\n"}
                                       << QStringList {"chat [2] x"};
}

void TestPeerLink::acknowledgementBehindPlainMessages()
{
    QFETCH(QByteArrayList, reads);
    QFETCH(QStringList, messages);
    TPeerLink client(TPeerRole::Client, 0);
    client.read(QByteArray(NewGameCode) + ServerWhiteCode + AnnounceCode, 0);
    QCOMPARE(client.takeWrites(0), QList<QByteArray> {AnswerCode});
    QVERIFY(sendAt(client, "[3] mine", 0).isEmpty()); // held until the switch
    QStringList got;
    for (const QByteArray& bytes : reads)
        got << describe(client.read(bytes, 10).Messages);
    QCOMPARE(got, messages);
    QVERIFY(client.readsFramed() && client.writesFramed());
    QCOMPARE(client.takeWrites(10), QList<QByteArray> {"[3] mine\n"});
}

// A line end typed into a chat line cannot end its frame early.
void TestPeerLink::framedChatKeepsItsFrame()
{
    TPeerLink client = framedLink(TPeerRole::Client);
    TPeerLink server = framedLink(TPeerRole::Server);
    const QList<QByteArray> sent = sendAt(client, "[1] two\nlines", 0);
    QCOMPARE(sent, QList<QByteArray> {"[1] two lines\n"});
    QCOMPARE(describe(server.read(sent[0], 0).Messages), QStringList {"chat [1] two lines"});
}

QTEST_APPLESS_MAIN(TestPeerLink)
#include "tst_peerlink.moc"
