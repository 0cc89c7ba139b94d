// SPDX-License-Identifier: GPL-3.0-or-later

// One connection's protocol without sockets: how two copies of the program
// agree to frame their messages, what a plain peer sees of it, and how
// framed bytes are read however they are cut.
#include "net/peerlink.h"
#include "tests/peermessages.h"

#include <QTest>

namespace
{

// Two ends of one connection, the wire between them in memory.
struct Pair {
    TPeerLink server {TPeerRole::Server};
    TPeerLink client {TPeerRole::Client};
    QStringList toServer, toClient; // what each end was told to act on
    bool serverSawPlain = false, clientSawPlain = false;

    void serverSends(const QByteArray& plain) { deliverToClient(server.send(plain)); }
    void clientSends(const QByteArray& plain) { deliverToServer(client.send(plain)); }

    void deliverToClient(const QByteArray& bytes)
    {
        if (bytes.isEmpty())
            return;
        TPeerLink::TRead read = client.read(bytes);
        toClient << describe(read.Messages);
        clientSawPlain |= read.PeerIsPlain;
        deliverToServer(read.Reply);
    }
    void deliverToServer(const QByteArray& bytes)
    {
        if (bytes.isEmpty())
            return;
        TPeerLink::TRead read = server.read(bytes);
        toServer << describe(read.Messages);
        serverSawPlain |= read.PeerIsPlain;
        deliverToClient(read.Reply);
    }
};

// A link already framing both ways, as after the start of a connection
// between two copies of the program.
TPeerLink framedLink(TPeerRole role)
{
    TPeerLink link(role);
    if (role == TPeerRole::Server) {
        link.send(ServerWhiteCode);
        link.read(AnswerCode);
    } else {
        link.read(QByteArray(ServerWhiteCode) + AnnounceCode);
        link.read(AcknowledgeCode);
    }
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
    void heldUntilThePeerIsKnown();
    void plainServerSeesTodaysBytes();
    void plainClientSeesTodaysBytes();
    void silentPeerIsTakenForPlain();
    void announcementCutOff_data();
    void announcementCutOff();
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
    const TPeerLink::TRead read = link.read(bytes);
    QCOMPARE(describe(read.Messages), messages);
    QVERIFY(read.Reply.isEmpty() && !read.TooLong && !read.PeerIsPlain);
}

// Every way of cutting the bytes into two or three reads gives the same
// messages as one read.
void TestPeerLink::anyCutOfFramedBytes()
{
    const QByteArray bytes = "[10:00:00] Клиент: привет\n1525401\n2000003\n1575501\n";
    for (bool server : {false, true}) {
        TPeerLink whole = framedLink(server ? TPeerRole::Server : TPeerRole::Client);
        const QStringList expected = describe(whole.read(bytes).Messages);
        QCOMPARE(expected.size(), server ? 3 : 4);
        for (qsizetype a = 0; a <= bytes.size(); ++a) {
            for (qsizetype b = a; b <= bytes.size(); b += 5) {
                TPeerLink link = framedLink(server ? TPeerRole::Server : TPeerRole::Client);
                QStringList got;
                for (const QByteArray& part : {bytes.left(a), bytes.mid(a, b - a), bytes.mid(b)})
                    got << describe(link.read(part).Messages);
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
        QVERIFY(!link.read(longest.left(1000)).TooLong);
        const TPeerLink::TRead fits = link.read(longest.mid(1000) + FrameEnd);
        QVERIFY(!fits.TooLong);
        QCOMPARE(fits.Messages.size(), 1);
        QCOMPARE(fits.Messages[0].Bytes.size(), kMaxFrameSize);

        // One byte more without an end: cut off as soon as it is known,
        // after the messages before it.
        TPeerLink other = framedLink(role);
        QVERIFY(!other.read("1525401\n" + longest).TooLong);
        const TPeerLink::TRead over = other.read("a");
        QVERIFY(over.TooLong);
        TPeerLink third = framedLink(role);
        const TPeerLink::TRead inOne = third.read("1525401\n" + longest + "a\n");
        QVERIFY(inOne.TooLong);
        QCOMPARE(describe(inOne.Messages), QStringList {"move 1525401"});
    }
}

// Two copies of the program: the server's colour carries the announcement,
// the client answers, the server acknowledges, and from then on a chat
// line and a move sent back to back are two messages either way.
void TestPeerLink::twoCopiesSwitchBothWays()
{
    Pair p;
    p.serverSends(NewGameCode);
    p.serverSends(ServerWhiteCode);
    QVERIFY(p.server.readsFramed() && p.server.writesFramed());
    QVERIFY(p.client.readsFramed() && p.client.writesFramed());
    QVERIFY(!p.server.awaitsAnswer() && !p.client.awaitsAnswer());
    QCOMPARE(p.toClient, (QStringList {"new game", "server white"}));

    p.toClient.clear();
    const QByteArray both = p.server.send("[1] x") + p.server.send("1525401");
    QCOMPARE(both, QByteArray("[1] x\n1525401\n"));
    p.deliverToClient(both);
    QCOMPARE(p.toClient, (QStringList {"chat [1] x", "move 1525401"}));
    const QByteArray back = p.client.send("1575501") + p.client.send("[2] y") + p.client.send("1464501");
    p.deliverToServer(back);
    QCOMPARE(p.toServer, (QStringList {"move 1575501", "chat [2] y", "move 1464501"}));
    // A game handed over in one send is framed message by message.
    QCOMPARE(p.server.send(QByteArray(NewGameCode) + ServerBlackCode + "1525401"),
        QByteArray("2000000\n2000002\n1525401\n"));
    QVERIFY(!p.serverSawPlain && !p.clientSawPlain);
}

// Until each end knows its peer, what could swallow the peer's code waits:
// the client's lines until the server's colour, the server's chat lines
// (and all behind them) until the client's first bytes. Moves and codes
// need not wait.
void TestPeerLink::heldUntilThePeerIsKnown()
{
    TPeerLink client(TPeerRole::Client);
    QVERIFY(client.awaitsAnswer());
    QVERIFY(client.send("[1] early").isEmpty());
    TPeerLink::TRead read = client.read(QByteArray(NewGameCode) + ServerWhiteCode + AnnounceCode);
    QCOMPARE(read.Reply, QByteArray(AnswerCode) + "[1] early\n");

    TPeerLink server(TPeerRole::Server);
    QCOMPARE(server.send(NewGameCode), QByteArray(NewGameCode));
    QCOMPARE(server.send(ServerBlackCode), QByteArray(ServerBlackCode) + AnnounceCode);
    QVERIFY(server.awaitsAnswer());
    QCOMPARE(server.send("2000003"), QByteArray("2000003"));
    QVERIFY(server.send("[1] hello").isEmpty());
    QVERIFY(server.send("1525401").isEmpty()); // behind the held line
    read = server.read(AnswerCode + QByteArray("1575501\n"));
    QCOMPARE(read.Reply, QByteArray(AcknowledgeCode) + "[1] hello\n1525401\n");
    QCOMPARE(describe(read.Messages), QStringList {"move 1575501"});
}

// A server of the plain protocol: the client sends nothing new and its
// bytes are those of the plain protocol, held ones included.
void TestPeerLink::plainServerSeesTodaysBytes()
{
    TPeerLink client(TPeerRole::Client);
    QVERIFY(client.send("[1] early").isEmpty());
    TPeerLink::TRead read = client.read("2000000");
    QVERIFY(!read.PeerIsPlain && read.Reply.isEmpty());
    read = client.read("2000002");
    QVERIFY(read.PeerIsPlain);
    QCOMPARE(read.Reply, QByteArray("[1] early"));
    QCOMPARE(describe(read.Messages), QStringList {"server black"});
    QVERIFY(!client.awaitsAnswer());
    QCOMPARE(client.send("1525401"), QByteArray("1525401"));
    QCOMPARE(client.send("[2] line\nwith an end"), QByteArray("[2] line\nwith an end"));
    // Later codes of ours, a chat line swallowing a move: the plain parser.
    read = client.read(QByteArray("1575501") + AnnounceCode + AcknowledgeCode + "[3] x1464501");
    QCOMPARE(describe(read.Messages), (QStringList {"move 1575501", "chat [3] x1464501"}));
    QVERIFY(!client.readsFramed() && !client.writesFramed());
}

// A client of the plain protocol: it finds one code it skips behind the
// colour, then the plain bytes; its first move tells the server.
void TestPeerLink::plainClientSeesTodaysBytes()
{
    TPeerLink server(TPeerRole::Server);
    QCOMPARE(server.send(QByteArray(NewGameCode) + ServerWhiteCode),
        QByteArray(NewGameCode) + ServerWhiteCode + AnnounceCode);
    QVERIFY(server.send("[1] hi").isEmpty());
    TPeerLink::TRead read = server.read("1525401");
    QVERIFY(read.PeerIsPlain);
    QCOMPARE(read.Reply, QByteArray("[1] hi"));
    QCOMPARE(describe(read.Messages), QStringList {"move 1525401"});
    QCOMPARE(server.send("1575501"), QByteArray("1575501"));
    QCOMPARE(server.send(NewGameCode), QByteArray(NewGameCode));
    QCOMPARE(server.send(ServerWhiteCode), QByteArray(ServerWhiteCode)); // announced once only
    // The plain server's parser: one move per read, a chat line to the end.
    read = server.read("12133011464501");
    QCOMPARE(describe(read.Messages), QStringList {"move 1213301"});
    read = server.read("[2] a\n1464501\n");
    QCOMPARE(describe(read.Messages), QStringList {"chat [2] a\n1464501\n"});
    QVERIFY(!server.readsFramed() && !server.writesFramed());
}

// A peer that stays silent is taken for a plain one when the wait is over;
// an answer after that still frames the client's direction only.
void TestPeerLink::silentPeerIsTakenForPlain()
{
    TPeerLink server(TPeerRole::Server);
    server.send(ServerWhiteCode);
    QVERIFY(server.send("[1] hi").isEmpty());
    QCOMPARE(server.answerWaitOver(), QByteArray("[1] hi"));
    QVERIFY(!server.awaitsAnswer());
    QCOMPARE(server.answerWaitOver(), QByteArray());
    const TPeerLink::TRead late = server.read(AnswerCode + QByteArray("1525401\n"));
    QVERIFY(late.Reply.isEmpty()); // no acknowledgement: our side stays plain
    QCOMPARE(describe(late.Messages), QStringList {"move 1525401"});
    QVERIFY(server.readsFramed() && !server.writesFramed());
    QCOMPARE(server.send("[2] x"), QByteArray("[2] x"));

    TPeerLink client(TPeerRole::Client);
    QVERIFY(client.send("[1] early").isEmpty());
    QCOMPARE(client.answerWaitOver(), QByteArray("[1] early"));
    // An announcement after that is not answered.
    const TPeerLink::TRead read = client.read(QByteArray(ServerWhiteCode) + AnnounceCode);
    QVERIFY(read.Reply.isEmpty() && !read.PeerIsPlain);
    QVERIFY(!client.writesFramed());
}

// The announcement cut off from its colour code by the end of a read is
// still found in the next; anything else behind the colour is a plain
// server.
void TestPeerLink::announcementCutOff_data()
{
    QTest::addColumn<QByteArrayList>("reads");
    QTest::addColumn<bool>("answered");
    QTest::newRow("whole") << QByteArrayList {"20000002000001" "2000010"} << true;
    QTest::newRow("cut inside the announcement") << QByteArrayList {"20000002000001200", "0010"} << true;
    QTest::newRow("cut inside the colour") << QByteArrayList {"2000000200", "00012000010"} << true;
    // The colour and the announcement go out in one write, so the colour's
    // last byte and the announcement's first arrive together.
    QTest::newRow("byte by byte") << QByteArrayList {"2", "0", "0", "0", "0", "0", "0", "2", "0", "0",
        "0", "0", "0", "12", "0", "0", "0", "0", "1", "0"} << true;
    QTest::newRow("colour ends the read") << QByteArrayList {"2000001", "2000010"} << false;
    QTest::newRow("a move behind the colour") << QByteArrayList {"20000011525401"} << false;
    QTest::newRow("a chat line behind the colour") << QByteArrayList {"2000001[1] x"} << false;
    QTest::newRow("another code cut off behind it") << QByteArrayList {"2000001200", "0003"} << false;
}

void TestPeerLink::announcementCutOff()
{
    QFETCH(QByteArrayList, reads);
    QFETCH(bool, answered);
    TPeerLink client(TPeerRole::Client);
    QByteArray replies;
    bool plain = false;
    QStringList messages;
    for (const QByteArray& bytes : reads) {
        const TPeerLink::TRead read = client.read(bytes);
        replies += read.Reply;
        plain |= read.PeerIsPlain;
        messages << describe(read.Messages);
    }
    QCOMPARE(replies, answered ? QByteArray(AnswerCode) : QByteArray());
    QCOMPARE(plain, !answered);
    QCOMPARE(client.writesFramed(), answered);
    QVERIFY(messages.contains(QStringLiteral("server white")));
}

// A line end typed into a chat line cannot end its frame early.
void TestPeerLink::framedChatKeepsItsFrame()
{
    TPeerLink client = framedLink(TPeerRole::Client);
    TPeerLink server = framedLink(TPeerRole::Server);
    const QByteArray sent = client.send("[1] two\nlines");
    QCOMPARE(sent, QByteArray("[1] two lines\n"));
    QCOMPARE(describe(server.read(sent).Messages), QStringList {"chat [1] two lines"});
}

QTEST_APPLESS_MAIN(TestPeerLink)
#include "tst_peerlink.moc"
