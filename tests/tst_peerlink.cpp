// SPDX-License-Identifier: GPL-3.0-or-later

// One connection's protocol without sockets: how two copies of the program
// find each other, agree on keys and seal what they send, what a plain
// peer sees of it, what a server with a game password lets in, and how the
// bytes are read however they are cut.
#include "net/peerlink.h"
#include "tests/peermessages.h"

#include <QTest>

#include <type_traits>

// A link is a value: the engine and the tests hold it, and its session, by
// value, copy it to try a step and move it into place.
static_assert(std::is_copy_constructible_v<TPeerLink> && std::is_copy_assignable_v<TPeerLink>);
static_assert(std::is_nothrow_move_constructible_v<TPeerLink> && std::is_nothrow_move_assignable_v<TPeerLink>);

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
// arrives at once, as one read, and is kept.
struct Pair {
    TPeerLink server;
    TPeerLink client;
    QStringList toServer, toClient; // what each end was told to act on
    bool serverSawPlain = false, clientSawPlain = false;
    QString serverCode, clientCode;
    TLinkFailure serverFailure = TLinkFailure::None, clientFailure = TLinkFailure::None;
    bool passwordAsked = false;
    QByteArray wireToClient, wireToServer;
    qint64 now = 0;

    explicit Pair(std::optional<QByteArray> serverPassword = {}, std::optional<QByteArray> clientPassword = {})
        : server(TPeerRole::Server, 0, AnswerWaitMs, serverPassword)
        , client(TPeerRole::Client, 0, AnswerWaitMs, clientPassword)
    {
        deliver(server.takeWrites(now), true);
    }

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
            (toTheClient ? wireToClient : wireToServer) += bytes;
            TPeerLink& reader = toTheClient ? client : server;
            take(reader.read(bytes, now), toTheClient);
            // A proof is checked at once, as a server's admission does
            // while nobody guesses.
            if (reader.awaitingCheck())
                take(reader.checkProof(now), toTheClient);
            deliver(reader.takeWrites(now), !toTheClient);
        }
    }
    void take(const TPeerLink::TRead& read, bool toTheClient)
    {
        (toTheClient ? toClient : toServer) << describe(read.Messages);
        (toTheClient ? clientSawPlain : serverSawPlain) |= read.PeerIsPlain;
        if (!read.Secured.isEmpty())
            (toTheClient ? clientCode : serverCode) = read.Secured;
        if (read.Failure != TLinkFailure::None)
            (toTheClient ? clientFailure : serverFailure) = read.Failure;
        passwordAsked |= read.PasswordAsked;
    }
};

// Two copies after their greeting and key exchange, both sealing.
Pair securedPair()
{
    Pair p;
    p.serverSends(QByteArray(NewGameCode) + ServerWhiteCode);
    Q_ASSERT(p.server.secured() && p.client.secured());
    p.toClient.clear();
    p.wireToClient.clear();
    p.wireToServer.clear();
    return p;
}

} // namespace

class TestPeerLink : public QObject
{
    Q_OBJECT
private slots:
    void framesRead_data();
    void framesRead();
    void twoCopiesSecureTheirLink();
    void sealedBytesCutAnyway();
    void sealedBytesChangedOnTheWay_data();
    void sealedBytesChangedOnTheWay();
    void gamePassword_data();
    void gamePassword();
    void lockedServerGivesAPlainPeerNothing_data();
    void lockedServerGivesAPlainPeerNothing();
    void heldGoesOutOneMessageAWrite_data();
    void heldGoesOutOneMessageAWrite();
    void plainServerSeesTodaysBytes();
    void plainClientSeesTodaysBytes();
    void silentClientThenLateAnswer();
    void answerClockNotPushedBack();
    void announcementCutOff_data();
    void announcementCutOff();
    void acknowledgementFoundWhereverItComes_data();
    void acknowledgementFoundWhereverItComes();
    void exchangeMustEndInTime();
    void sealedLinkSaysItIsAlive();
    void serverMustProveThePassword_data();
    void serverMustProveThePassword();
};

void TestPeerLink::framesRead_data()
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

// Inside the seals every message is a frame: the frame parsers, on their own.
void TestPeerLink::framesRead()
{
    QFETCH(bool, server);
    QFETCH(QByteArray, bytes);
    QFETCH(QStringList, messages);
    QList<TPeerMessage> read;
    const qsizetype unfinished = server ? ParseServerFrames(read, bytes.constData(), bytes.size())
                                        : ParseClientFrames(read, bytes.constData(), bytes.size());
    QCOMPARE(describe(read), messages);
    QVERIFY(unfinished >= 0);
    // A frame that outgrows the longest is refused, after the ones before.
    const QByteArray over = bytes + '[' + QByteArray(kMaxFrameSize, 'a');
    read.clear();
    QCOMPARE(server ? ParseServerFrames(read, over.constData(), over.size())
                    : ParseClientFrames(read, over.constData(), over.size()),
        qsizetype(-1));
}

// Two copies of the program: the greeting ends with the announcement, the
// client answers, the server acknowledges, the keys are agreed and
// confirmed, and from then on everything goes sealed: a chat line and a
// move sent back to back are two messages either way, game actions with
// their stamps, and neither shows on the wire.
void TestPeerLink::twoCopiesSecureTheirLink()
{
    Pair p;
    p.serverSends(QByteArray(NewGameCode) + ServerWhiteCode);
    QVERIFY(p.server.secured() && p.client.secured());
    QVERIFY(p.server.peerIsCopy() && p.client.peerIsCopy());
    QCOMPARE(p.toClient, (QStringList {"new game", "server white"}));
    QVERIFY(!p.serverCode.isEmpty());
    QCOMPARE(p.serverCode, p.clientCode);
    // Nothing more is due but the keep-alive.
    QCOMPARE(p.server.wakeAt(), std::optional<qint64>(KeepAliveMs));
    QCOMPARE(p.client.wakeAt(), std::optional<qint64>(KeepAliveMs));

    p.toClient.clear();
    p.wireToClient.clear();
    p.wireToServer.clear();
    p.serverSends("[1] hello there");
    p.serverSends("1525401", TStamp {1, 0});
    QCOMPARE(p.toClient, (QStringList {"chat [1] hello there", "move 1525401 @1.0"}));
    p.clientSends("1575501", TStamp {1, 1});
    p.clientSends("[2] two\nlines");
    QCOMPARE(p.toServer, (QStringList {"move 1575501 @1.1", "chat [2] two lines"}));
    for (const QByteArray& wire : {p.wireToClient, p.wireToServer})
        for (const char* clear : {"hello", "1525401", "1575501", "two"})
            QVERIFY2(!wire.contains(clear), clear);
    QVERIFY(!p.serverSawPlain && !p.clientSawPlain);
}

// Sealed bytes read in any cut, in two or three reads, give the same
// messages as in one.
void TestPeerLink::sealedBytesCutAnyway()
{
    Pair p = securedPair();
    const QList<QByteArray> sent {"[10:00:00] hello", "1525401", "[x]", "1575501"};
    QByteArray bytes;
    for (const QByteArray& message : sent)
        bytes += sendAt(p.client, message, 0, message.startsWith('1') ? std::optional(TStamp {1, 0}) : std::nullopt).join();
    const QStringList expected {"chat [10:00:00] hello", "move 1525401 @1.0", "chat [x]", "move 1575501 @1.0"};
    for (qsizetype a = 0; a <= bytes.size(); a += 3) {
        for (qsizetype b = a; b <= bytes.size(); b += 11) {
            TPeerLink server = p.server;
            QStringList got;
            for (const QByteArray& part : {bytes.left(a), bytes.mid(a, b - a), bytes.mid(b)}) {
                const TPeerLink::TRead read = server.read(part, 0);
                QCOMPARE(read.Failure, TLinkFailure::None);
                got << describe(read.Messages);
            }
            QVERIFY2(got == expected, qPrintable(QStringLiteral("cut at %1 and %2: %3").arg(a).arg(b).arg(got.join(QLatin1Char('|')))));
        }
    }
}

// One byte changed on the way, a message dropped, repeated or over-long:
// the link asks for the end of the connection, and what came before is
// still acted on.
void TestPeerLink::sealedBytesChangedOnTheWay_data()
{
    QTest::addColumn<QString>("change");
    QTest::addColumn<QStringList>("before");
    const QStringList first {"move 1525401 @1.0"};
    QTest::newRow("a flipped byte") << "flip" << first;
    QTest::newRow("a dropped message") << "drop" << first;
    QTest::newRow("a repeated message") << "repeat" << QStringList {"move 1525401 @1.0", "chat [1] x"};
    QTest::newRow("a length beyond the longest") << "long" << first;
}

void TestPeerLink::sealedBytesChangedOnTheWay()
{
    QFETCH(QString, change);
    QFETCH(QStringList, before);
    Pair p = securedPair();
    QList<QByteArray> writes;
    writes << sendAt(p.server, "1525401", 0, TStamp {1, 0}) << sendAt(p.server, "[1] x", 0)
           << sendAt(p.server, "2000003", 0, TStamp {1, 1});
    QByteArray bytes;
    if (change == QLatin1String("flip"))
        writes[1][10] = char(writes[1][10] ^ 0x20);
    if (change == QLatin1String("drop"))
        writes.removeAt(1);
    if (change == QLatin1String("repeat"))
        writes.insert(2, writes[1]);
    if (change == QLatin1String("long"))
        writes[1] = QByteArray::fromHex("7fffffff") + writes[1].mid(4);
    bytes = writes.join();
    const TPeerLink::TRead read = p.client.read(bytes, 0);
    QCOMPARE(describe(read.Messages), before);
    QCOMPARE(read.Failure, TLinkFailure::Corrupted);
    // Nothing more is read or written on it.
    QVERIFY(p.client.read(sendAt(p.server, "[2] y", 0).join(), 0).Messages.isEmpty());
    QVERIFY(sendAt(p.client, "[3] z", 0).isEmpty());
}

// A server with a game password: the client that knows it plays, one whose
// user gives it when asked plays, one with another is refused on both
// sides; with the same code on both sides when they agree.
void TestPeerLink::gamePassword_data()
{
    QTest::addColumn<QByteArray>("serverPassword");
    QTest::addColumn<QByteArray>("known"); // the client's, before it is asked
    QTest::addColumn<QByteArray>("given"); // what its user gives when asked
    QTest::addColumn<bool>("plays");
    QTest::newRow("known") << QByteArray("ферзь") << QByteArray("ферзь") << QByteArray() << true;
    QTest::newRow("given when asked") << QByteArray("ферзь") << QByteArray() << QByteArray("ферзь") << true;
    QTest::newRow("the wrong one") << QByteArray("ферзь") << QByteArray("ладья") << QByteArray() << false;
    QTest::newRow("the wrong one given") << QByteArray("ферзь") << QByteArray() << QByteArray("ладья") << false;
}

void TestPeerLink::gamePassword()
{
    QFETCH(QByteArray, serverPassword);
    QFETCH(QByteArray, known);
    QFETCH(QByteArray, given);
    QFETCH(bool, plays);
    Pair p(serverPassword, known.isEmpty() ? std::nullopt : std::optional(known));
    QVERIFY(p.server.locked());
    // Nothing of the game before the proof: the announcement alone.
    QCOMPARE(p.wireToClient.left(7), QByteArray(AnnouncePasswordCode));
    QCOMPARE(p.passwordAsked, known.isEmpty());
    if (!given.isEmpty()) {
        p.client.setPassword(given, 0);
        p.deliver(p.client.takeWrites(0), false);
    }
    QCOMPARE(p.server.secured(), plays);
    QCOMPARE(p.client.secured(), plays);
    if (plays) {
        QCOMPARE(p.serverCode, p.clientCode);
        p.serverSends(QByteArray(NewGameCode) + ServerBlackCode);
        QCOMPARE(p.toClient, (QStringList {"new game", "server black"}));
        QVERIFY(!p.wireToClient.contains("2000000"));
    } else {
        // The server finds the proof wrong and says so.
        QCOMPARE(p.serverFailure, TLinkFailure::NotProven);
        QCOMPARE(p.clientFailure, TLinkFailure::WrongPassword);
        QVERIFY(p.wireToClient.endsWith(QByteArray(KeyRefusedCode) + FrameEnd));
    }
}

// A server with a password sends a peer that only speaks the plain
// protocol nothing of the game: its first words, or its silence, end the
// connection.
void TestPeerLink::lockedServerGivesAPlainPeerNothing_data()
{
    QTest::addColumn<QByteArray>("peerSays");
    QTest::newRow("a move") << QByteArray("1525401");
    QTest::newRow("a chat line") << QByteArray("[12:00:00] Клиент: пароль?");
    QTest::newRow("silence") << QByteArray();
}

void TestPeerLink::lockedServerGivesAPlainPeerNothing()
{
    QFETCH(QByteArray, peerSays);
    TPeerLink server(TPeerRole::Server, 0, AnswerWaitMs, QByteArray("ферзь"));
    QCOMPARE(server.takeWrites(0), QList<QByteArray> {AnnouncePasswordCode});
    // The window's greeting and lines are held.
    QVERIFY(sendAt(server, QByteArray(NewGameCode) + ServerWhiteCode, 10).isEmpty());
    QVERIFY(sendAt(server, "[1] hi", 20).isEmpty());
    TPeerLink::TRead read;
    if (!peerSays.isEmpty())
        read = server.read(peerSays, 500);
    else
        read = server.tick(ProofWaitMs);
    QCOMPARE(read.Failure, TLinkFailure::NotProven);
    QVERIFY(read.Messages.isEmpty());
    QVERIFY(server.takeWrites(ProofWaitMs).isEmpty());
}

// What a side holds while it waits for a peer that turns out to speak the
// plain protocol goes out plain, one message a write, PlainSpacingMs apart.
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

// A client of the plain protocol: it finds one code it skips at the end of
// the greeting, then the plain bytes; its first move tells the server.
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
// plain form, spaced, with no line end in a chat line. A copy whose answer
// comes later drops those plain bytes and gets them again, sealed, once
// the keys are agreed: every message once.
void TestPeerLink::silentClientThenLateAnswer()
{
    TPeerLink server(TPeerRole::Server, 0, 300);
    TPeerLink client(TPeerRole::Client, 0);
    const QList<QByteArray> greeting = sendAt(server, QByteArray(NewGameCode) + ServerBlackCode, 0);
    QVERIFY(sendAt(server, "[1] a\nb", 100).isEmpty());
    QVERIFY(sendAt(server, "1525401", 150, TStamp {1, 0}).isEmpty());
    QVERIFY(server.takeWrites(299).isEmpty());
    server.tick(300); // no word about plain peers: the client may be a copy yet
    QList<QByteArray> plain = server.takeWrites(300);
    QCOMPARE(plain, QList<QByteArray> {"[1] a b"});
    QCOMPARE(server.wakeAt(), std::optional<qint64>(400));
    server.tick(400);
    plain << server.takeWrites(400);
    QCOMPARE(plain.last(), QByteArray("1525401"));

    // The client, late: it reads the greeting and the plain messages, and
    // answers.
    QStringList toClient;
    for (const QByteArray& bytes : greeting + plain)
        toClient << describe(client.read(bytes, 500).Messages);
    QList<QByteArray> toServer = client.takeWrites(500);
    QCOMPARE(toServer, QList<QByteArray> {AnswerCode});
    // Back and forth until nothing more is written.
    for (int round = 0; round < 10 && !toServer.isEmpty(); ++round) {
        QList<QByteArray> back;
        for (const QByteArray& bytes : toServer)
            server.read(bytes, 600);
        back = server.takeWrites(600);
        toServer.clear();
        for (const QByteArray& bytes : back)
            toClient << describe(client.read(bytes, 600).Messages);
        toServer = client.takeWrites(600);
    }
    QVERIFY(server.secured() && client.secured());
    QCOMPARE(toClient, (QStringList {"new game", "server black", "chat [1] a b", "move 1525401 @1.0"}));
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
    QVERIFY(client.tick(300).PeerIsPlain);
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
    QTest::newRow("a password asked for") << QByteArrayList {"2000024"} << true;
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
    qint64 now = 0;
    for (const QByteArray& bytes : reads) {
        // An empty read stands for the answer clock running out.
        if (bytes.isEmpty())
            now = AnswerWaitMs;
        plain |= client.tick(now).PeerIsPlain;
        const TPeerLink::TRead read = client.read(bytes, now);
        writes << client.takeWrites(now);
        plain |= read.PeerIsPlain;
        now += 10;
    }
    QCOMPARE(writes, answered ? QList<QByteArray> {AnswerCode} : QList<QByteArray> {});
    QCOMPARE(plain, !answered);
    QCOMPARE(client.peerIsCopy(), answered);
}

// Between the greeting and the switch a copy sends nothing it will not send
// again sealed: plain bytes there are dropped, and the acknowledgement is
// found wherever it comes, however the reads cut it; the key exchange
// follows it.
void TestPeerLink::acknowledgementFoundWhereverItComes_data()
{
    QTest::addColumn<QByteArrayList>("before"); // what comes before the server's switch, cut
    QTest::addColumn<int>("cut"); // where the switch itself is cut
    QTest::newRow("alone") << QByteArrayList {} << 0;
    QTest::newRow("behind a move") << QByteArrayList {"1525401"} << 0;
    QTest::newRow("behind a chat line, cut inside it") << QByteArrayList {"[1] hi"} << 4;
    QTest::newRow("cut before it") << QByteArrayList {"[1] hi", ""} << 1;
    QTest::newRow("behind a stray line feed") << QByteArrayList {"1525401\n1575501"} << 0;
}

void TestPeerLink::acknowledgementFoundWhereverItComes()
{
    QFETCH(QByteArrayList, before);
    QFETCH(int, cut);
    TPeerLink server(TPeerRole::Server, 0);
    TPeerLink client(TPeerRole::Client, 0);
    client.read(sendAt(server, QByteArray(NewGameCode) + ServerWhiteCode, 0).join(), 0);
    const QList<QByteArray> answer = client.takeWrites(0);
    QCOMPARE(answer, QList<QByteArray> {AnswerCode});
    QVERIFY(sendAt(client, "[3] mine", 0).isEmpty()); // held until the keys are agreed
    server.read(answer.join(), 0);
    const QByteArray switchAndNonce = server.takeWrites(0).join();
    QVERIFY(switchAndNonce.startsWith("\n2000022"));
    QStringList got;
    for (const QByteArray& bytes : before)
        got << describe(client.read(bytes, 10).Messages);
    got << describe(client.read(switchAndNonce.left(cut), 10).Messages);
    got << describe(client.read(switchAndNonce.mid(cut), 10).Messages);
    QVERIFY2(got.isEmpty(), qPrintable(got.join(QLatin1Char(','))));
    const QList<QByteArray> commitment = client.takeWrites(10);
    QCOMPARE(commitment.size(), 1);
    QVERIFY(commitment[0].startsWith("2000034 "));
    // The rest of the exchange, and the held line goes sealed.
    server.read(commitment.join(), 20);
    client.read(server.takeWrites(20).join(), 20);
    const QList<QByteArray> reveal = client.takeWrites(20);
    QCOMPARE(reveal.size(), 1);
    QVERIFY(reveal[0].startsWith("2000036 "));
    server.read(reveal.join(), 30);
    client.read(server.takeWrites(30).join(), 30);
    const QList<QByteArray> last = client.takeWrites(30);
    QCOMPARE(last.size(), 1);
    QCOMPARE(describe(server.read(last.join(), 40).Messages), QStringList {"chat [3] mine"});
    QVERIFY(server.secured() && client.secured());
}

// A key exchange that does not end within its time ends the connection, on
// either side.
void TestPeerLink::exchangeMustEndInTime()
{
    TPeerLink server(TPeerRole::Server, 0);
    sendAt(server, QByteArray(NewGameCode) + ServerWhiteCode, 0);
    server.read(AnswerCode, 100); // and then nothing more
    QCOMPARE(server.wakeAt(), std::optional<qint64>(100 + ProofWaitMs));
    QCOMPARE(server.tick(100 + ProofWaitMs - 1).Failure, TLinkFailure::None);
    QCOMPARE(server.tick(100 + ProofWaitMs).Failure, TLinkFailure::Stalled);

    TPeerLink client(TPeerRole::Client, 0);
    client.read(QByteArray(ServerWhiteCode) + AnnounceCode, 0);
    client.read("\n2000022", 50);
    QCOMPARE(client.tick(50 + ProofWaitMs).Failure, TLinkFailure::Stalled);
}

// Once sealed, a side with nothing to say writes an empty sealed message
// every 5 s, and gives the connection up when nothing has come for 15 s: a
// message dropped on the way breaks the one after it, one held back is
// missed by the silence.
void TestPeerLink::sealedLinkSaysItIsAlive()
{
    Pair p = securedPair();
    QVERIFY(p.server.takeWrites(4999).isEmpty());
    const QList<QByteArray> alive = p.server.takeWrites(5000);
    QCOMPARE(alive.size(), 1);
    QCOMPARE(alive[0].size(), 4 + 17); // a length and the seal of nothing
    // It opens to nothing, and keeps the client's silence from ending.
    TPeerLink client = p.client;
    const TPeerLink::TRead read = client.read(alive[0], 14000);
    QVERIFY(read.Messages.isEmpty());
    QCOMPARE(read.Failure, TLinkFailure::None);
    QCOMPARE(client.tick(28999).Failure, TLinkFailure::None);
    QCOMPARE(client.tick(29000).Failure, TLinkFailure::Corrupted);
    // Without it, the client gives up 15 s after the last it heard.
    TPeerLink silent = p.client;
    QCOMPARE(silent.tick(14999).Failure, TLinkFailure::None);
    QCOMPARE(silent.tick(15000).Failure, TLinkFailure::Corrupted);
    // The keep-alive dropped: the next one does not open.
    TPeerLink dropped = p.client;
    const QList<QByteArray> next = p.server.takeWrites(10000);
    QCOMPARE(next.size(), 1);
    QCOMPARE(dropped.read(next[0], 10000).Failure, TLinkFailure::Corrupted);
    // Whatever is written counts as a sign of life: no keep-alive is due
    // 5 s after a half-move, only 5 s after the last write.
    Pair q = securedPair();
    QCOMPARE(sendAt(q.server, "1525401", 3000, TStamp {1, 0}).size(), 1);
    QVERIFY(q.server.takeWrites(7999).isEmpty());
    QCOMPARE(q.server.takeWrites(8000).size(), 1);
}

// A client that has a password of its own takes nothing from a server that
// does not ask for it, cut wherever the server's first bytes are; one that
// asks gets the exchange.
void TestPeerLink::serverMustProveThePassword_data()
{
    QTest::addColumn<QByteArrayList>("reads");
    QTest::addColumn<bool>("refused");
    QTest::newRow("a plain greeting") << QByteArrayList {"20000002000001"} << true;
    QTest::newRow("a copy without a password") << QByteArrayList {"200000020000012000020"} << true;
    QTest::newRow("the start of the announcement, then another code")
        << QByteArrayList {"2000", "0002000001"} << true;
    QTest::newRow("a chat line first") << QByteArrayList {"[1] hello"} << true;
    QTest::newRow("the password asked for, cut") << QByteArrayList {"200", "0024"} << false;
}

void TestPeerLink::serverMustProveThePassword()
{
    QFETCH(QByteArrayList, reads);
    QFETCH(bool, refused);
    TPeerLink client(TPeerRole::Client, 0, AnswerWaitMs, QByteArray("ферзь"));
    client.send({{"[1] secret", std::nullopt}}, 0);
    TLinkFailure failure = TLinkFailure::None;
    QStringList actedOn;
    for (const QByteArray& bytes : reads) {
        const TPeerLink::TRead read = client.read(bytes, 10);
        actedOn << describe(read.Messages);
        if (read.Failure != TLinkFailure::None)
            failure = read.Failure;
    }
    QVERIFY(actedOn.isEmpty());
    QCOMPARE(failure, refused ? TLinkFailure::ServerUnproven : TLinkFailure::None);
    const QByteArray written = client.takeWrites(10).join();
    QVERIFY(!written.contains("secret"));
    QCOMPARE(written, refused ? QByteArray() : QByteArray(AnswerCode));
    // A server that says nothing at all is not waited for longer than any.
    TPeerLink waiting(TPeerRole::Client, 0, AnswerWaitMs, QByteArray("ферзь"));
    QCOMPARE(waiting.tick(AnswerWaitMs).Failure, TLinkFailure::ServerUnproven);
}

QTEST_APPLESS_MAIN(TestPeerLink)
#include "tst_peerlink.moc"
