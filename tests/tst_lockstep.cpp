// SPDX-License-Identifier: GPL-3.0-or-later

// One game on two boards: the stamps of game actions and how a crossing is
// settled, message by message; then whole games over a wire that delays,
// cuts and joins, with crossing actions, answers that come late, and peers
// of the plain protocol.
#include "net/lockstep.h"
#include "tests/lockstepmodel.h"
#include "tests/peermessages.h"

#include <QElapsedTimer>
#include <QTest>

#include <random>

namespace
{

TPeerMessage action(TPeerMessageKind kind, std::optional<TStamp> stamp)
{
    TPeerMessage message;
    message.Kind = kind;
    message.Stamp = stamp;
    if (kind == TPeerMessageKind::Move)
        message.Move = {{5, 7}, {5, 5}, 1};
    return message;
}

// One step of a scenario at one end: "send <plain>" for what the window
// sends, or "<kind> <game>.<step>" / "<kind> -" for a message of the
// peer's, with or without its stamp.
TPeerMessage parsed(const QString& text)
{
    const QStringList words = text.split(QLatin1Char(' '));
    static const QHash<QString, TPeerMessageKind> kinds {{"move", TPeerMessageKind::Move},
        {"undo", TPeerMessageKind::Undo}, {"newgame", TPeerMessageKind::NewGame},
        {"white", TPeerMessageKind::ServerWhite}, {"reject", TPeerMessageKind::Reject},
        {"chat", TPeerMessageKind::Chat}};
    std::optional<TStamp> stamp;
    if (words.value(1) != QStringLiteral("-")) {
        const QStringList parts = words.value(1).split(QLatin1Char('.'));
        stamp = TStamp {parts.value(0).toInt(), parts.value(1).toInt()};
    }
    return action(kinds.value(words[0]), stamp);
}

} // namespace

class TestLockstep : public QObject
{
    Q_OBJECT
private slots:
    void stampsOfWhatIsSent();
    void client_data();
    void client();
    void server_data();
    void server();
    void randomGames_data();
    void randomGames();
};

// Each end counts the actions of the game as it sends them: a new game
// begins the next game at step 0, a half-move and an Undo are one step.
void TestLockstep::stampsOfWhatIsSent()
{
    TLockstep server(TPeerRole::Server);
    QCOMPARE(server.sent(NewGameCode), (TStamp {0, 0}));
    QCOMPARE(server.sent(ServerWhiteCode), std::nullopt);
    QCOMPARE(server.sent("1525401"), (TStamp {1, 0}));
    QCOMPARE(server.sent("[1] 1525401"), std::nullopt);
    QCOMPARE(server.sent(UndoCode), (TStamp {1, 1}));
    QCOMPARE(server.sent(NewGameCode), (TStamp {1, 2}));
    QCOMPARE(server.stamp(), (TStamp {2, 0}));

    TLockstep client(TPeerRole::Client);
    QList<TOutMessage> replies;
    client.received(action(TPeerMessageKind::NewGame, std::nullopt), true, replies);
    QCOMPARE(client.sent("1525401"), (TStamp {1, 0}));
    QCOMPARE(client.pending(), (TStamp {1, 0}));
    QVERIFY(replies.isEmpty());
}

// The client: what its window is told to do for the server's messages,
// given its own half-move in flight. Steps are separated by "; ", the
// window's actions by ", ".
void TestLockstep::client_data()
{
    QTest::addColumn<QString>("steps");
    QTest::addColumn<QStringList>("window");
    QTest::addColumn<QString>("stamp"); // the count at the end
    // After the greeting (game 1) and the server's first half-move.
    const QString opening = QStringLiteral("newgame -; white -; move 1.0; ");
    QTest::newRow("in step") << opening + "send 1575501; move 1.2"
                             << QStringList {"new game", "server white", "move 1575501 @1.0", "move 1575501 @1.2"}
                             << "1.3";
    QTest::newRow("an Undo after the server made ours")
        << opening + "send 1575501; undo 1.2" << QStringList {"new game", "server white", "move 1575501 @1.0", "undo @1.2"}
        << "1.3";
    QTest::newRow("an Undo that crossed our half-move")
        << opening + "send 1575501; undo 1.1; reject 1.1"
        << QStringList {"new game", "server white", "move 1575501 @1.0", "take back 0", "undo @1.1"} << "1.2";
    QTest::newRow("a new game that crossed it")
        << opening + "send 1575501; newgame 1.1; white -; reject 1.1"
        << QStringList {"new game", "server white", "move 1575501 @1.0", "take back 1", "new game @1.1",
               "server white"}
        << "2.0";
    QTest::newRow("a half-move that crossed it")
        << opening + "send 1575501; move 1.1"
        << QStringList {"new game", "server white", "move 1575501 @1.0", "take back 2", "move 1575501 @1.1"} << "1.2";
    QTest::newRow("refused by the server") << opening + "send 1575501; reject 1.1"
                                           << QStringList {"new game", "server white", "move 1575501 @1.0",
                                                  "take back 3"}
                                           << "1.1";
    QTest::newRow("a rejection of another half-move is nothing")
        << opening + "send 1575501; reject 1.0; reject 0.1"
        << QStringList {"new game", "server white", "move 1575501 @1.0"} << "1.2";
    // Before the switch the server's messages come plain: they were made
    // on what the server had of ours, which it has not got yet.
    QTest::newRow("a plain action of a copy crosses what is held")
        << opening + "send 1575501; undo -" << QStringList {"new game", "server white", "move 1575501 @1.0", "take back 0", "undo"}
        << "1.2";
    QTest::newRow("chat passes") << "chat -" << QStringList {"chat "} << "0.0";
}

void TestLockstep::client()
{
    QFETCH(QString, steps);
    QFETCH(QStringList, window);
    QFETCH(QString, stamp);
    TLockstep lockstep(TPeerRole::Client);
    QStringList got;
    for (const QString& step : steps.split(QStringLiteral("; "))) {
        if (step.startsWith(QStringLiteral("send "))) {
            lockstep.sent(step.mid(5).toLatin1());
            continue;
        }
        QList<TOutMessage> replies;
        got << describe(lockstep.received(parsed(step), true, replies));
        QVERIFY(replies.isEmpty());
    }
    QCOMPARE(got, window);
    QCOMPARE(QStringLiteral("%1.%2").arg(lockstep.stamp().Game).arg(lockstep.stamp().Step), stamp);
}

// The server: a copy's half-move is passed on only when its stamp is the
// server's count; otherwise, or when the window refuses it, the copy is
// told. A plain peer's half-move is passed on as it is.
void TestLockstep::server_data()
{
    QTest::addColumn<bool>("copy");
    QTest::addColumn<QString>("move");
    QTest::addColumn<bool>("windowMakesIt");
    QTest::addColumn<bool>("passedOn");
    QTest::addColumn<QByteArrayList>("replies");
    QTest::addColumn<QString>("stamp");
    // The server has sent a new game and one half-move: its count is 1.1.
    QTest::newRow("fits") << true << "move 1.1" << true << true << QByteArrayList {} << "1.2";
    QTest::newRow("fits, refused by the window") << true << "move 1.1" << false << true
                                                 << QByteArrayList {"2000023 1 1"} << "1.1";
    QTest::newRow("made on an older position") << true << "move 1.0" << true << false
                                               << QByteArrayList {"2000023 1 0"} << "1.1";
    QTest::newRow("of an older game") << true << "move 0.1" << true << false << QByteArrayList {"2000023 0 1"}
                                      << "1.1";
    QTest::newRow("a copy's half-move without a stamp") << true << "move -" << true << false
                                                        << QByteArrayList {} << "1.1";
    QTest::newRow("a plain peer's") << false << "move -" << true << true << QByteArrayList {} << "1.2";
}

void TestLockstep::server()
{
    QFETCH(bool, copy);
    QFETCH(QString, move);
    QFETCH(bool, windowMakesIt);
    QFETCH(bool, passedOn);
    QFETCH(QByteArrayList, replies);
    QFETCH(QString, stamp);
    TLockstep lockstep(TPeerRole::Server);
    lockstep.sent(NewGameCode);
    lockstep.sent("1525401");
    QList<TOutMessage> out;
    const TPeerMessage message = parsed(move);
    const QList<TPeerMessage> forWindow = lockstep.received(message, copy, out);
    QCOMPARE(forWindow.size(), passedOn ? 1 : 0);
    if (passedOn)
        lockstep.settled(message, windowMakesIt, copy, out);
    QByteArrayList framed;
    for (const TOutMessage& reply : out)
        framed << FrameBody(reply);
    QCOMPARE(framed, replies);
    QCOMPARE(QStringLiteral("%1.%2").arg(lockstep.stamp().Game).arg(lockstep.stamp().Step), stamp);
}

// Whole games: random schedules of actions on both sides over a wire that
// delays, cuts and joins at random, with answer clocks that run out before
// or after the answer comes. However the actions cross, once the wire is
// quiet both boards, records and turns are the same and every chat line
// arrived once.
void TestLockstep::randomGames_data()
{
    QTest::addColumn<int>("plainEnd"); // -1: two copies, 0: a plain server, 1: a plain client
    QTest::addColumn<int>("games");
    QTest::newRow("two copies") << -1 << 4000;
    QTest::newRow("a plain server") << 0 << 1500;
    QTest::newRow("a plain client") << 1 << 1500;
}

void TestLockstep::randomGames()
{
    QFETCH(int, plainEnd);
    QFETCH(int, games);
    static const qint64 delays[] = {0, 20, 150, 1000, 2500};
    static const int waits[] = {100, 600, 2000, 5000};
    QElapsedTimer budget;
    budget.start();
    int played = 0;
    int crossings = 0;
    for (std::uint32_t seed = 1; played < games && budget.elapsed() < 40000; ++seed, ++played) {
        std::mt19937 rng(seed);
        TChoices choose = [&rng](int bound) {
            return bound <= 1 ? 0 : std::uniform_int_distribution<int>(0, bound - 1)(rng);
        };
        const qint64 maxDelay = delays[choose(5)];
        const int wait = waits[choose(4)];
        const int serverSide = choose(2);
        TModelRun run(choose, plainEnd, maxDelay, wait, serverSide);
        QStringList trace;
        if (qEnvironmentVariableIntValue("BURMONY_TRACE_SEED") == int(seed))
            run.Trace = &trace;
        QVERIFY2(run.run(10 + choose(40)), qPrintable(QStringLiteral("seed %1: the wire never went quiet").arg(seed)));
        const QString verdict = run.verdict();
        if (run.Trace)
            qInfo().noquote() << trace.join(QLatin1Char('\n'));
        QVERIFY2(verdict.isEmpty(), qPrintable(QStringLiteral("seed %1: %2").arg(seed).arg(verdict)));
        crossings += run.client().TakenBack;
    }
    qInfo("%d games, %d half-moves taken back after a crossing", played, crossings);
    // The schedules are meant to cross: a run of two copies with none
    // would test nothing of it.
    if (plainEnd < 0)
        QVERIFY(crossings > 0);
}

QTEST_APPLESS_MAIN(TestLockstep)
#include "tst_lockstep.moc"
