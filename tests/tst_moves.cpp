// SPDX-License-Identifier: GPL-3.0-or-later

#include "game/moves.h"
#include "tests/fixtures.h"

#include <QRandomGenerator>
#include <QTest>

Q_DECLARE_METATYPE(TRefusal)

namespace
{
const TFileLetters kLetters = MakeFileLetters();

// A description of what differs, for failure messages.
QString describe(const TBoard& board)
{
    QStringList parts;
    for (int f = 1; f <= 8; ++f)
        for (int r = 1; r <= 8; ++r) {
            const TCell& c = board(f, r);
            if (c.Count == 0)
                continue;
            QStringList codes;
            for (int k = 1; k <= c.Count; ++k)
                codes << QString::number(c.Stack(k));
            parts << QStringLiteral("%1%2:%3").arg(QChar('a' + f - 1)).arg(r).arg(codes.join(','));
        }
    return parts.join(' ');
}
} // namespace

class TestMoves : public QObject
{
    Q_OBJECT
private slots:
    void playMove_data();
    void playMove();
    void castlingSquaresInDrawingOrder();
    void malformed_data();
    void malformed();
    void randomPlayKeepsInvariants();
};

void TestMoves::playMove_data()
{
    QTest::addColumn<QString>("before");
    QTest::addColumn<int>("moveNumber");
    QTest::addColumn<QString>("from");
    QTest::addColumn<QString>("to");
    QTest::addColumn<int>("taken");
    QTest::addColumn<int>("flags"); // 1 waiting for peer, 2 from peer, 4 server without client
    QTest::addColumn<TRefusal>("refusal");
    QTest::addColumn<QString>("notation");
    QTest::addColumn<QString>("after"); // empty: unchanged

    const TRefusal ok = TRefusal::None;
    // Notation forms.
    QTest::newRow("whole onto empty") << "e2:5" << 1 << "e2"
                                      << "e4" << 1 << 0 << ok << "e2 - e4"
                                      << "e4:5";
    QTest::newRow("part onto tower") << "d4:1,2,3 e5:24" << 1 << "d4"
                                     << "e5" << 2 << 0 << ok << "d4(2) : e5"
                                     << "d4:1 e5:24,2,3";
    QTest::newRow("whole tower onto tower") << "c3:1,2 c4:21" << 1 << "c3"
                                            << "c4" << 2 << 0 << ok << "c3 : c4"
                                            << "c4:21,1,2";
    QTest::newRow("two of five") << "c3:1,2,3,4,5 c4:11,12" << 1 << "c3"
                                 << "c4" << 2 << 0 << ok << "c3(2) : c4"
                                 << "c3:1,2,3 c4:11,12,4,5";
    QTest::newRow("part onto empty") << "f6:21,22,23" << 2 << "f6"
                                     << "f5" << 1 << 0 << ok << "f6(1) - f5"
                                     << "f6:21,22 f5:23";
    QTest::newRow("Black top carries White") << "d5:1,2,23" << 2 << "d5"
                                             << "d4" << 3 << 0 << ok << "d5 - d4"
                                             << "d4:1,2,23";

    // Refusals, in the order they are tested.
    QTest::newRow("White to move") << "e7:25" << 1 << "e7"
                                   << "e5" << 1 << 0 << TRefusal::WhiteToMove << ""
                                   << "";
    QTest::newRow("Black to move") << "e2:5" << 2 << "e2"
                                   << "e4" << 1 << 0 << TRefusal::BlackToMove << ""
                                   << "";
    QTest::newRow("not your turn") << "e2:5" << 1 << "e2"
                                   << "e4" << 1 << 1 << TRefusal::NotYourTurn << ""
                                   << "";
    QTest::newRow("turn before server") << "e2:5" << 1 << "e2"
                                        << "e4" << 1 << 5 << TRefusal::NotYourTurn << ""
                                        << "";
    QTest::newRow("no client yet") << "e2:5" << 1 << "e2"
                                   << "e4" << 1 << 4 << TRefusal::NoClientYet << ""
                                   << "";
    QTest::newRow("no client, peer too") << "e2:5" << 1 << "e2"
                                         << "e4" << 1 << 6 << TRefusal::NoClientYet << ""
                                         << "";
    QTest::newRow("peer while waiting") << "e2:5" << 1 << "e2"
                                        << "e4" << 1 << 3 << ok << "e2 - e4"
                                        << "e4:5";
    QTest::newRow("onto volkhv") << "e2:5 e3:35" << 1 << "e2"
                                 << "e3" << 1 << 0 << TRefusal::OntoVolkhv << ""
                                 << "";
    QTest::newRow("onto own volkhv from peer") << "e2:5 e3:15" << 1 << "e2"
                                               << "e3" << 1 << 2 << TRefusal::OntoVolkhv << ""
                                               << "";
    QTest::newRow("side before volkhv") << "e7:25 e3:15" << 1 << "e7"
                                        << "e3" << 1 << 0 << TRefusal::WhiteToMove << ""
                                        << "";

    // Promotion and demotion.
    QTest::newRow("warrior reaches 8") << "c7:3" << 1 << "c7"
                                       << "c8" << 1 << 0 << ok << "c7 - c8"
                                       << "c8:8";
    QTest::newRow("top of two reaches 8") << "c7:21,3" << 1 << "c7"
                                          << "c8" << 1 << 0 << ok << "c7(1) - c8"
                                          << "c7:21 c8:8";
    QTest::newRow("whole pair reaches 8") << "c7:1,3" << 1 << "c7"
                                          << "c8" << 2 << 0 << ok << "c7 - c8"
                                          << "c8:1,8";
    QTest::newRow("Black warrior reaches 1") << "b2:22" << 2 << "b2"
                                             << "b1" << 1 << 0 << ok << "b2 - b1"
                                             << "b1:27";
    QTest::newRow("White warrior on 1 stays") << "b2:2" << 1 << "b2"
                                              << "b1" << 1 << 0 << ok << "b2 - b1"
                                              << "b1:2";
    QTest::newRow("promoted not again") << "c7:8" << 1 << "c7"
                                        << "c8" << 1 << 0 << ok << "c7 - c8"
                                        << "c8:8";
    QTest::newRow("uncovered on 8") << "a8:3,11,12" << 1 << "a8"
                                    << "a7" << 2 << 0 << ok << "a8(2) - a7"
                                    << "a8:8 a7:11,12";
    QTest::newRow("whole tower leaves 8") << "a8:3,11,12" << 1 << "a8"
                                          << "a7" << 3 << 0 << ok << "a8 - a7"
                                          << "a7:3,11,12";
    QTest::newRow("uncovered Black on 1") << "h1:23,31" << 2 << "h1"
                                          << "h2" << 1 << 0 << ok << "h1(1) - h2"
                                          << "h1:28 h2:31";
    QTest::newRow("uncovered Black on 8 stays") << "h8:23,31" << 2 << "h8"
                                                << "h7" << 1 << 0 << ok << "h8(1) - h7"
                                                << "h8:23 h7:31";
    QTest::newRow("White covers White promoted") << "d4:13 d5:8" << 1 << "d4"
                                                 << "d5" << 1 << 0 << ok << "d4 : d5"
                                                 << "d5:3,13";
    QTest::newRow("Black covers White promoted") << "d4:33 d5:8" << 2 << "d4"
                                                 << "d5" << 1 << 0 << ok << "d4 : d5"
                                                 << "d5:3,33";
    QTest::newRow("White covers Black promoted") << "d4:13 d5:30" << 1 << "d4"
                                                 << "d5" << 1 << 0 << ok << "d4 : d5"
                                                 << "d5:25,13";
    QTest::newRow("demote and promote at once") << "c7:3 c8:9" << 1 << "c7"
                                                << "c8" << 1 << 0 << ok << "c7 : c8"
                                                << "c8:4,8";

    // Castling and its near misses.
    QTest::newRow("White short") << "e1:15 h1:11" << 1 << "e1"
                                 << "g1" << 1 << 0 << ok << "0 - 0"
                                 << "g1:15 f1:11";
    QTest::newRow("White long") << "e1:15 a1:11" << 1 << "e1"
                                << "c1" << 1 << 0 << ok << "0 - 0 - 0"
                                << "c1:15 d1:11";
    QTest::newRow("Black short") << "e8:35 h8:31" << 2 << "e8"
                                 << "g8" << 1 << 0 << ok << "0 - 0"
                                 << "g8:35 f8:31";
    QTest::newRow("Black long") << "e8:35 a8:31" << 2 << "e8"
                                << "c8" << 1 << 0 << ok << "0 - 0 - 0"
                                << "c8:35 d8:31";
    QTest::newRow("partner in a tower") << "e1:15 h1:11,1" << 1 << "e1"
                                        << "g1" << 1 << 0 << ok << "e1 - g1"
                                        << "g1:15 h1:11,1";
    QTest::newRow("square between taken") << "e1:15 h1:11 f1:2" << 1 << "e1"
                                          << "g1" << 1 << 0 << ok << "e1 - g1"
                                          << "f1:2 g1:15 h1:11";
    QTest::newRow("long, b1 taken") << "e1:15 a1:11 b1:12" << 1 << "e1"
                                    << "c1" << 1 << 0 << ok << "e1 - c1"
                                    << "a1:11 b1:12 c1:15";
    QTest::newRow("volkhv on a tower") << "e1:1,15 h1:11" << 1 << "e1"
                                       << "g1" << 2 << 0 << ok << "e1 - g1"
                                       << "g1:1,15 h1:11";
    QTest::newRow("wrong partner") << "e1:15 h1:12" << 1 << "e1"
                                   << "g1" << 1 << 0 << ok << "e1 - g1"
                                   << "g1:15 h1:12";
    QTest::newRow("Black partner for White") << "e1:15 h1:31" << 1 << "e1"
                                             << "g1" << 1 << 0 << ok << "e1 - g1"
                                             << "g1:15 h1:31";
    QTest::newRow("onto g1 occupied") << "e1:15 h1:11 g1:2" << 1 << "e1"
                                      << "g1" << 1 << 0 << ok << "e1 : g1"
                                      << "g1:2,15 h1:11";
}

void TestMoves::playMove()
{
    QFETCH(QString, before);
    QFETCH(int, moveNumber);
    QFETCH(QString, from);
    QFETCH(QString, to);
    QFETCH(int, taken);
    QFETCH(int, flags);
    QFETCH(TRefusal, refusal);
    QFETCH(QString, notation);
    QFETCH(QString, after);

    TBoard board = boardFrom(before);
    TTurnState turn;
    turn.MoveNumber = moveNumber;
    turn.WaitingForPeer = flags & 1;
    turn.FromPeer = flags & 2;
    turn.ServerWithoutClient = flags & 4;
    const TMove move {sq(from.toLatin1().constData()), sq(to.toLatin1().constData()), taken};
    const TMoveResult result = PlayMove(board, move, turn, kLetters);

    QCOMPARE(result.Refusal, refusal);
    QCOMPARE(QString::fromStdString(result.Notation), notation);
    const TBoard expected = boardFrom(after.isEmpty() ? before : after);
    QVERIFY2(board == expected, qPrintable(describe(board)));
}

void TestMoves::castlingSquaresInDrawingOrder()
{
    TBoard board = boardFrom("e8:35 a8:31");
    TTurnState turn;
    turn.MoveNumber = 2;
    const TMoveResult result = PlayMove(board, {sq("e8"), sq("c8"), 1}, turn, kLetters);
    QVERIFY(result.Castling);
    QCOMPARE(result.CastlingSquares[0], sq("e8"));
    QCOMPARE(result.CastlingSquares[1], sq("c8"));
    QCOMPARE(result.CastlingSquares[2], sq("a8"));
    QCOMPARE(result.CastlingSquares[3], sq("d8"));
}

void TestMoves::malformed_data()
{
    QTest::addColumn<QList<int>>("move"); // from file, rank, to file, rank, taken
    QTest::newRow("source off the board") << QList<int> {0, 0, 4, 4, 1};
    QTest::newRow("destination off the board") << QList<int> {5, 2, 9, 4, 1};
    QTest::newRow("rank zero") << QList<int> {5, 2, 5, 0, 1};
    QTest::newRow("from = to") << QList<int> {5, 2, 5, 2, 1};
    QTest::newRow("empty source") << QList<int> {4, 4, 4, 5, 1};
    QTest::newRow("nothing taken") << QList<int> {5, 2, 5, 4, 0};
    QTest::newRow("negative count") << QList<int> {5, 2, 5, 4, -3};
    QTest::newRow("more than the tower") << QList<int> {3, 3, 5, 4, 4};
    QTest::newRow("count 99") << QList<int> {3, 3, 5, 4, 99};
}

// Moves from the peer arrive unchecked; none of these may touch the board,
// whatever the turn.
void TestMoves::malformed()
{
    QFETCH(QList<int>, move);
    const TBoard before = boardFrom("e2:5 c3:1,2,3");
    TBoard board = before;
    TTurnState turn;
    turn.FromPeer = true;
    const TMoveResult result
        = PlayMove(board, {{move[0], move[1]}, {move[2], move[3]}, move[4]}, turn, kLetters);
    QCOMPARE(result.Refusal, TRefusal::Malformed);
    QVERIFY(result.Notation.empty());
    QVERIFY(board == before);
}

// Any sequence of accepted and refused moves keeps a board that could have
// come out of a game.
void TestMoves::randomPlayKeepsInvariants()
{
    QRandomGenerator rng(1982);
    TBoard board;
    InitBoard(board);
    TTurnState turn;
    int played = 0;
    for (int i = 0; i < 20000; ++i) {
        const TSquare from {rng.bounded(1, 9), rng.bounded(1, 9)};
        const TSquare to {rng.bounded(1, 9), rng.bounded(1, 9)};
        const int count = board(from).Count;
        const int taken = count > 0 ? rng.bounded(1, count + 1) : 1;
        const TBoard before = board;
        const TMoveResult result = PlayMove(board, {from, to, taken}, turn, kLetters);
        if (result.Refusal == TRefusal::None) {
            ++turn.MoveNumber;
            ++played;
        } else {
            QVERIFY(board == before);
        }
        QVERIFY2(BoardIsOk(board), qPrintable(describe(board)));
    }
    QVERIFY(played > 1000);
}

QTEST_APPLESS_MAIN(TestMoves)
#include "tst_moves.moc"
