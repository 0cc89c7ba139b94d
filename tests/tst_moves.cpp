// SPDX-License-Identifier: GPL-3.0-or-later

#include "game/moves.h"
#include "game/notation.h"
#include "game/replay.h"
#include "tests/fixtures.h"

#include <QRandomGenerator>
#include <QTest>

// Checks the rules of a game of stacked pieces from three sides: playing a move on a board,
// reading a written move back into squares and a count, and replaying a list of written
// half-moves. Boards are built from short texts such as "e2:5 c3:1,2,3", where each square lists
// its piece codes from the bottom up. Data tables feed most tests, which is why the enums are
// declared as metatypes: QTest stores column values as variants. The tests build their own boards
// and share only the file letters, so they do not depend on the order they run in.
Q_DECLARE_METATYPE(TRefusal)
Q_DECLARE_METATYPE(TNotationError)
Q_DECLARE_METATYPE(TReplayError)

namespace
{
// Passed to the playing, reading and replaying calls alike, so a notation is read with the same
// letters it was written with.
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
            // Stack counts from 1 at the bottom to Count at the top, so the last code printed is
            // the piece that shows.
            for (int k = 1; k <= c.Count; ++k)
                codes << QString::number(c.Stack(k));
            // File 1 gives 'a' and file 5 gives 'e'. The chained arg calls are fine here because
            // none of the inserted texts contains a % marker.
            parts << QStringLiteral("%1%2:%3").arg(QChar('a' + f - 1)).arg(r).arg(codes.join(','));
        }
    return parts.join(' ');
}
} // namespace

// QTest runs the private slots as tests. A slot ending in _data fills a table, and its namesake
// then runs once per row, so the two names must stay in step.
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
    void moveFromNotation_data();
    void moveFromNotation();
    void replayRecordsAsTheWindow();
    void replayStopsBeforeTheFailure_data();
    void replayStopsBeforeTheFailure();
};

// One row is a board, a move, the turn it is tried in and what must come of it. The values of a
// row are streamed in the order of the columns, so a new column means touching every row.
void TestMoves::playMove_data()
{
    QTest::addColumn<QString>("before");
    // Counts half-moves from 1: odd numbers are White's, even ones Black's.
    QTest::addColumn<int>("moveNumber");
    QTest::addColumn<QString>("from");
    QTest::addColumn<QString>("to");
    // Counted from the top of the tower.
    QTest::addColumn<int>("taken");
    // 1 waiting for peer, 2 from peer, 4 server without client, 8 a game handed over
    QTest::addColumn<int>("flags");
    QTest::addColumn<TRefusal>("refusal");
    QTest::addColumn<QString>("notation");
    QTest::addColumn<QString>("after"); // empty: unchanged

    const TRefusal ok = TRefusal::None;
    // Notation forms.
    QTest::newRow("whole onto empty") << "e2:5" << 1 << "e2"
                                      << "e4" << 1 << 0 << ok << "e2 - e4"
                                      << "e4:5";
    // Taking 2 from d4 lifts 2 and 3 together and sets them on 24 in the same order, leaving 1
    // behind. The notation carries "(2)" because part of the tower stays, and ":" because e5 was
    // occupied.
    QTest::newRow("part onto tower") << "d4:1,2,3 e5:24" << 1 << "d4"
                                     << "e5" << 2 << 0 << ok << "d4(2) : e5"
                                     << "d4:1 e5:24,2,3";
    // With nothing left behind the count is not written, though two pieces moved.
    QTest::newRow("whole tower onto tower") << "c3:1,2 c4:21" << 1 << "c3"
                                            << "c4" << 2 << 0 << ok << "c3 : c4"
                                            << "c4:21,1,2";
    QTest::newRow("two of five") << "c3:1,2,3,4,5 c4:11,12" << 1 << "c3"
                                 << "c4" << 2 << 0 << ok << "c3(2) : c4"
                                 << "c3:1,2,3 c4:11,12,4,5";
    QTest::newRow("part onto empty") << "f6:21,22,23" << 2 << "f6"
                                     << "f5" << 1 << 0 << ok << "f6(1) - f5"
                                     << "f6:21,22 f5:23";
    // The top piece alone decides whose tower it is: 23 is Black's, so Black moves it on half-move
    // 2 with White's 1 and 2 underneath.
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
    // Flags 5 are 1 + 4, so two refusals apply at once, and waiting for the peer is the one
    // reported.
    QTest::newRow("turn before server") << "e2:5" << 1 << "e2"
                                        << "e4" << 1 << 5 << TRefusal::NotYourTurn << ""
                                        << "";
    QTest::newRow("no client yet") << "e2:5" << 1 << "e2"
                                   << "e4" << 1 << 4 << TRefusal::NoClientYet << ""
                                   << "";
    // Flags 6 are 2 + 4: the absent client is reported before the peer's move being out of turn.
    QTest::newRow("no client, peer too") << "e2:5" << 1 << "e2"
                                         << "e4" << 1 << 6 << TRefusal::NoClientYet << ""
                                         << "";
    // Flags 3 are 1 + 2: waiting for the peer blocks local moves, while the peer's own move goes
    // through.
    QTest::newRow("peer while waiting") << "e2:5" << 1 << "e2"
                                        << "e4" << 1 << 3 << ok << "e2 - e4"
                                        << "e4:5";
    QTest::newRow("onto volkhv") << "e2:5 e3:35" << 1 << "e2"
                                 << "e3" << 1 << 0 << TRefusal::OntoVolkhv << ""
                                 << "";
    QTest::newRow("peer on our turn") << "e2:5" << 1 << "e2"
                                      << "e4" << 1 << 2 << TRefusal::PeerOutOfTurn << ""
                                      << "";
    // Flags 10 are 2 + 8. The same move with flag 2 alone is refused in the row "peer on our
    // turn"; handing over a game lifts that.
    QTest::newRow("peer handing over a game") << "e2:5" << 1 << "e2"
                                              << "e4" << 1 << 10 << ok << "e2 - e4"
                                              << "e4:5";
    // The piece on e3 is White's own here, 15 instead of 35, and the peer is the one moving.
    // Neither makes the square available.
    QTest::newRow("onto own volkhv from peer") << "e2:5 e3:15" << 1 << "e2"
                                               << "e3" << 1 << 3 << TRefusal::OntoVolkhv << ""
                                               << "";
    // Black's piece on White's half-move, aimed at a volkhv, breaks two rules; the side to move is
    // tested first.
    QTest::newRow("side before volkhv") << "e7:25 e3:15" << 1 << "e7"
                                        << "e3" << 1 << 0 << TRefusal::WhiteToMove << ""
                                        << "";

    // Promotion and demotion.
    QTest::newRow("warrior reaches 8") << "c7:3" << 1 << "c7"
                                       << "c8" << 1 << 0 << ok << "c7 - c8"
                                       << "c8:8";
    // Promotion adds 5 to the code, so 3 becomes 8. The uncovered 21 on c7 keeps its code, since
    // it is not on the last rank.
    QTest::newRow("top of two reaches 8") << "c7:21,3" << 1 << "c7"
                                          << "c8" << 1 << 0 << ok << "c7(1) - c8"
                                          << "c7:21 c8:8";
    // Only the piece on top is promoted: 1,3 arrives as 1,8.
    QTest::newRow("whole pair reaches 8") << "c7:1,3" << 1 << "c7"
                                          << "c8" << 2 << 0 << ok << "c7 - c8"
                                          << "c8:1,8";
    QTest::newRow("Black warrior reaches 1") << "b2:22" << 2 << "b2"
                                             << "b1" << 1 << 0 << ok << "b2 - b1"
                                             << "b1:27";
    // The last rank depends on the colour: rank 8 for White, rank 1 for Black. A White 2 arriving
    // on rank 1 keeps its code.
    QTest::newRow("White warrior on 1 stays") << "b2:2" << 1 << "b2"
                                              << "b1" << 1 << 0 << ok << "b2 - b1"
                                              << "b1:2";
    // An 8 arriving on rank 8 stays 8; the step of 5 is not applied twice.
    QTest::newRow("promoted not again") << "c7:8" << 1 << "c7"
                                        << "c8" << 1 << 0 << ok << "c7 - c8"
                                        << "c8:8";
    // Promotion also comes without moving. When 11 and 12 leave, the 3 below is on top on rank 8
    // and becomes 8.
    QTest::newRow("uncovered on 8") << "a8:3,11,12" << 1 << "a8"
                                    << "a7" << 2 << 0 << ok << "a8(2) - a7"
                                    << "a8:8 a7:11,12";
    // Here the 3 leaves with the tower and is never uncovered on rank 8, so it stays 3.
    QTest::newRow("whole tower leaves 8") << "a8:3,11,12" << 1 << "a8"
                                          << "a7" << 3 << 0 << ok << "a8 - a7"
                                          << "a7:3,11,12";
    QTest::newRow("uncovered Black on 1") << "h1:23,31" << 2 << "h1"
                                          << "h2" << 1 << 0 << ok << "h1(1) - h2"
                                          << "h1:28 h2:31";
    QTest::newRow("uncovered Black on 8 stays") << "h8:23,31" << 2 << "h8"
                                                << "h7" << 1 << 0 << ok << "h8(1) - h7"
                                                << "h8:23 h7:31";
    // Being covered takes a promotion away: 8 goes back to 3 under the arriving 13. The next two
    // rows show that the colour of neither piece matters, with 30 going back to 25.
    QTest::newRow("White covers White promoted") << "d4:13 d5:8" << 1 << "d4"
                                                 << "d5" << 1 << 0 << ok << "d4 : d5"
                                                 << "d5:3,13";
    QTest::newRow("Black covers White promoted") << "d4:33 d5:8" << 2 << "d4"
                                                 << "d5" << 1 << 0 << ok << "d4 : d5"
                                                 << "d5:3,33";
    QTest::newRow("White covers Black promoted") << "d4:13 d5:30" << 1 << "d4"
                                                 << "d5" << 1 << 0 << ok << "d4 : d5"
                                                 << "d5:25,13";
    // Both changes happen in one move. The 9 on c8 is covered and drops to 4, while the 3 landing
    // on it tops the tower on rank 8 and rises to 8.
    QTest::newRow("demote and promote at once") << "c7:3 c8:9" << 1 << "c7"
                                                << "c8" << 1 << 0 << ok << "c7 : c8"
                                                << "c8:4,8";

    // Castling and its near misses.
    QTest::newRow("White short") << "e1:15 h1:11" << 1 << "e1"
                                 << "g1" << 1 << 0 << ok << "0 - 0"
                                 << "g1:15 f1:11";
    // The move is given as the volkhv's alone, e1 to c1 with one piece taken, and the partner
    // follows from a1 to d1.
    QTest::newRow("White long") << "e1:15 a1:11" << 1 << "e1"
                                << "c1" << 1 << 0 << ok << "0 - 0 - 0"
                                << "c1:15 d1:11";
    QTest::newRow("Black short") << "e8:35 h8:31" << 2 << "e8"
                                 << "g8" << 1 << 0 << ok << "0 - 0"
                                 << "g8:35 f8:31";
    QTest::newRow("Black long") << "e8:35 a8:31" << 2 << "e8"
                                << "c8" << 1 << 0 << ok << "0 - 0 - 0"
                                << "c8:35 d8:31";
    // From here on a condition for castling fails each time. The move is not refused: it is played
    // as a plain one, written with its squares, and the partner stays where it was.
    QTest::newRow("partner in a tower") << "e1:15 h1:11,1" << 1 << "e1"
                                        << "g1" << 1 << 0 << ok << "e1 - g1"
                                        << "g1:15 h1:11,1";
    QTest::newRow("square between taken") << "e1:15 h1:11 f1:2" << 1 << "e1"
                                          << "g1" << 1 << 0 << ok << "e1 - g1"
                                          << "f1:2 g1:15 h1:11";
    // b1 must be empty too, although neither piece would end there.
    QTest::newRow("long, b1 taken") << "e1:15 a1:11 b1:12" << 1 << "e1"
                                    << "c1" << 1 << 0 << ok << "e1 - c1"
                                    << "a1:11 b1:12 c1:15";
    // The volkhv has to stand alone on e1. On top of a 1 it carries the whole tower to g1 as an
    // ordinary move.
    QTest::newRow("volkhv on a tower") << "e1:1,15 h1:11" << 1 << "e1"
                                       << "g1" << 2 << 0 << ok << "e1 - g1"
                                       << "g1:1,15 h1:11";
    QTest::newRow("wrong partner") << "e1:15 h1:12" << 1 << "e1"
                                   << "g1" << 1 << 0 << ok << "e1 - g1"
                                   << "g1:15 h1:12";
    QTest::newRow("Black partner for White") << "e1:15 h1:31" << 1 << "e1"
                                             << "g1" << 1 << 0 << ok << "e1 - g1"
                                             << "g1:15 h1:31";
    // An occupied g1 turns the move into stacking, so it is written with ":" and 15 lands on the
    // 2.
    QTest::newRow("onto g1 occupied") << "e1:15 h1:11 g1:2" << 1 << "e1"
                                      << "g1" << 1 << 0 << ok << "e1 : g1"
                                      << "g1:2,15 h1:11";
}

// Tries each row three ways: the check by itself, the move really played, and the resulting
// notation read back. CheckMove must agree with PlayMove, and reading must undo writing.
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
    // Each bit of flags sets one field, so 10 gives a peer's move in a game being handed over.
    turn.WaitingForPeer = flags & 1;
    turn.FromPeer = flags & 2;
    turn.ServerWithoutClient = flags & 4;
    turn.HandingOver = flags & 8;
    // The byte arrays behind the pointers live only until the end of this statement, so sq has to
    // be called inside it.
    const TMove move {sq(from.toLatin1().constData()), sq(to.toLatin1().constData()), taken};
    // The check alone says what playing the move does.
    QCOMPARE(CheckMove(board, move, turn), refusal);
    // Comes after the check because this call changes the board, and the check needs the position
    // before the move.
    const TMoveResult result = PlayMove(board, move, turn, kLetters);

    QCOMPARE(result.Refusal, refusal);
    QCOMPARE(QString::fromStdString(result.Notation), notation);
    // An empty "after" stands for "before", so refused rows also prove that the board was left
    // alone.
    const TBoard expected = boardFrom(after.isEmpty() ? before : after);
    QVERIFY2(board == expected, qPrintable(describe(board)));

    // Read back on the board it was made on, the notation names the move.
    if (refusal == TRefusal::None) {
        // Starts from a fresh copy of the first position, since board already holds the result.
        // For castling this means "0 - 0" must give back the volkhv's own squares, such as e1 and
        // g1 with a count of 1.
        const TNotationMove read
            = MoveFromNotation(boardFrom(before), moveNumber, notation.toStdString(), kLetters);
        QCOMPARE(read.Error, TNotationError::None);
        QCOMPARE(read.Move.From, move.From);
        QCOMPARE(read.Move.To, move.To);
        QCOMPARE(read.Move.Taken, move.Taken);
    }
}

// The four squares come as two pairs of from and to, the volkhv's first and the partner's second.
// Code that draws them by index depends on this order.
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

// The rows are chosen for the board that malformed() sets up, with one piece on e2 and three on
// c3. On another board some of them would be bad for a different reason, or not at all.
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
    // The smallest excess: c3 holds three pieces and four are asked for.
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
    // The five numbers are spread over the move, so {5, 2, 9, 4, 1} means one piece from e2 to
    // file 9, rank 4.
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
    // The fixed seed repeats the same sequence in every run, so a failure can be reproduced.
    QRandomGenerator rng(1982);
    TBoard board;
    InitBoard(board);
    TTurnState turn;
    int played = 0;
    for (int i = 0; i < 20000; ++i) {
        // The upper bound is excluded, giving files and ranks 1 to 8. Both squares may come out
        // the same, which is one of the moves to be refused.
        const TSquare from {rng.bounded(1, 9), rng.bounded(1, 9)};
        const TSquare to {rng.bounded(1, 9), rng.bounded(1, 9)};
        const int count = board(from).Count;
        // A tower of 3 gives 1 to 3 pieces. An empty square has no valid count and would leave the
        // generator an empty range, so 1 is used and the move is left to be refused.
        const int taken = count > 0 ? rng.bounded(1, count + 1) : 1;
        const TBoard before = board;
        const TMoveResult result = PlayMove(board, {from, to, taken}, turn, kLetters);
        if (result.Refusal == TRefusal::None) {
            // Advances only on an accepted move, so the same side keeps trying until one of its
            // moves is played.
            ++turn.MoveNumber;
            ++played;
        } else {
            QVERIFY(board == before);
        }
        QVERIFY2(BoardIsOk(board), qPrintable(describe(board)));
    }
    // Guards the test itself: if nearly everything were refused, the checks above would pass
    // without having tested much.
    QVERIFY(played > 1000);
}

// The expected move is given even for most errors, because the reader keeps what it had understood
// before it failed. Only unreadable texts and impossible castling leave nothing.
void TestMoves::moveFromNotation_data()
{
    QTest::addColumn<QString>("board");
    QTest::addColumn<int>("moveNumber");
    QTest::addColumn<QString>("notation");
    QTest::addColumn<TNotationError>("error");
    QTest::addColumn<QString>("move"); // "from to taken" as far as it was read; empty: nothing

    const TNotationError ok = TNotationError::None;
    const QString tower = QStringLiteral("c3:1,2,3 c4:11,12");
    QString full = QStringLiteral("a1:1");
    // Starts from one piece and adds kMaxTower - 1 more, so a1 is exactly full and a single piece
    // from b1 goes over the limit.
    for (int i = 1; i < kMaxTower; ++i)
        full += QStringLiteral(",1");
    full += QStringLiteral(" b1:2");

    QTest::newRow("whole tower") << tower << 1 << "c3 - c5" << ok << "c3 c5 3";
    QTest::newRow("whole tower onto a tower") << tower << 1 << "c3 : c4" << ok << "c3 c4 3";
    QTest::newRow("part") << tower << 1 << "c3(2) : c4" << ok << "c3 c4 2";
    QTest::newRow("one of two") << tower << 2 << "c4(1) - h8" << ok << "c4 h8 1";
    // Playing it tells that the whole tower is written without a count.
    QTest::newRow("count of the whole tower") << tower << 1 << "c3(3) : c4" << ok << "c3 c4 3";
    QTest::newRow("two-digit count") << "c3:1,2,3,4,5,1,2,3,4,5,11,12" << 1 << "c3(10) - a8" << ok
                                     << "c3 a8 10";
    // Reading judges the text against the board and not the rules of play, so this succeeds here
    // although playing it is refused as OntoVolkhv. The next row does the same for the wrong side
    // to move.
    QTest::newRow("onto a volkhv") << "e2:5 e3:15" << 1 << "e2 : e3" << ok << "e2 e3 1";
    QTest::newRow("the side not to move") << tower << 2 << "c3 - c5" << ok << "c3 c5 3";
    QTest::newRow("thirty-one high") << "a1:1,2 b1:1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1"
                                     << 1 << "a1 : b1" << ok << "a1 b1 2";

    QTest::newRow("White short") << "e1:15 h1:11 e8:35 h8:31" << 1 << "0 - 0" << ok << "e1 g1 1";
    QTest::newRow("White long") << "e1:15 a1:11 e8:35 a8:31" << 1 << "0 - 0 - 0" << ok << "e1 c1 1";
    QTest::newRow("Black short") << "e1:15 h1:11 e8:35 h8:31" << 2 << "0 - 0" << ok << "e8 g8 1";
    QTest::newRow("Black long") << "e1:15 a1:11 e8:35 a8:31" << 2 << "0 - 0 - 0" << ok << "e8 c8 1";
    QTest::newRow("any odd number is White") << "e1:15 h1:11" << 41 << "0 - 0" << ok << "e1 g1 1";
    QTest::newRow("no castling at the start") << "" << 1 << "0 - 0" << TNotationError::NoCastling << "";
    // "0 - 0" names no squares, so the move number picks the side. Number 1 means White, and
    // Black's pieces standing ready do not help.
    QTest::newRow("only Black could")
        << "e1:15 e8:35 h8:31" << 1 << "0 - 0" << TNotationError::NoCastling << "";
    QTest::newRow("only White could")
        << "e1:15 h1:11 e8:35" << 2 << "0 - 0" << TNotationError::NoCastling << "";
    QTest::newRow("only the short one")
        << "e1:15 h1:11 a1:11 c1:13" << 1 << "0 - 0 - 0" << TNotationError::NoCastling << "";
    // The same position lets e1 - g1 be played as a plain move, but the castling notation has no
    // plain meaning to fall back on.
    QTest::newRow("partner in a tower")
        << "e1:15 h1:11,1" << 1 << "0 - 0" << TNotationError::NoCastling << "";
    QTest::newRow("b8 taken") << "e8:35 a8:31 b8:32" << 2 << "0 - 0 - 0" << TNotationError::NoCastling << "";
    QTest::newRow("volkhv on a tower") << "e1:1,15 h1:11" << 1 << "0 - 0" << TNotationError::NoCastling << "";

    // The count stays 0 although c3 holds three pieces: an unwritten count is filled in from the
    // tower only after the squares have passed.
    QTest::newRow("same square") << tower << 1 << "c3 : c3" << TNotationError::SameSquare << "c3 c3 0";
    QTest::newRow("empty source") << tower << 1 << "d4 - d5" << TNotationError::EmptySource << "d4 d5 0";
    // A written count is kept even when the source is empty, hence 1 here and 0 in the row above.
    QTest::newRow("empty source, counted")
        << tower << 1 << "d4(1) : c3" << TNotationError::EmptySource << "d4 c3 1";
    QTest::newRow("one too many") << tower << 1 << "c3(4) : c4" << TNotationError::TooManyTaken << "c3 c4 4";
    // The number is too large for 64 bits. It comes back as 32, so a long count is cut off rather
    // than overflowing into one that looks valid.
    QTest::newRow("far too many") << tower << 1 << "c3(99999999999999999999) - c5"
                                  << TNotationError::TooManyTaken << "c3 c5 32";
    // By now the count has been filled in from the tower, so 3 is reported along with the error.
    QTest::newRow(": onto empty") << tower << 1 << "c3 : c5" << TNotationError::DestinationEmpty << "c3 c5 3";
    QTest::newRow("- onto a tower") << tower << 1 << "c3(1) - c4" << TNotationError::DestinationOccupied
                                    << "c3 c4 1";
    QTest::newRow("- onto a volkhv") << "e2:5 e3:15" << 1 << "e2 - e3" << TNotationError::DestinationOccupied
                                     << "e2 e3 1";
    QTest::newRow("thirty-two high") << full << 1 << "b1 : a1" << TNotationError::TowerTooHigh << "b1 a1 1";

    const TNotationError unreadable = TNotationError::Unreadable;
    // The form is exact and nothing is repaired. Missing, doubled or trailing spaces, capitals, a
    // long dash, a count of 0 or with a leading zero, and Cyrillic letters that look like Latin
    // ones all make the text unreadable.
    const char* garbled[] = {"", "e2", "e2 - ", "e2-e4", "e2 -e4", "e2  - e4", "e2 - e4 ", " e2 - e4",
        "E2 - E4", "x9 - e4", "i2 - e4", "e0 - e4", "e9 - e4", "e2 - e44", "e2 - e", "e2 x e4", "e2 — e4",
        "e2 : : e4", "e2() - e4", "e2(0) - e4", "e2(01) - e4", "e2(-1) - e4", "e2(1 - e4", "e2 (1) - e4",
        "e2(1)(1) - e4", "0 - 0 - 0 - 0", "0-0", "O - O", "0 - 0 ", "0 : 0", "е2 - е4"};
    for (const char* text : garbled)
        QTest::newRow(qPrintable(QStringLiteral("unreadable \"%1\"").arg(QString::fromUtf8(text))))
            << "c3:1,2,3 e2:5" << 1 << QString::fromUtf8(text) << unreadable << "";
}

void TestMoves::moveFromNotation()
{
    QFETCH(QString, board);
    QFETCH(int, moveNumber);
    QFETCH(QString, notation);
    QFETCH(TNotationError, error);
    QFETCH(QString, move);

    const TNotationMove read
        = MoveFromNotation(boardFrom(board), moveNumber, notation.toStdString(), kLetters);
    QCOMPARE(read.Error, error);
    // Stays at its default when the row expects nothing, so the comparisons below also prove that
    // no half-read move is left in the result.
    TMove expected;
    if (!move.isEmpty()) {
        const QStringList parts = move.split(QLatin1Char(' '));
        expected = {sq(qPrintable(parts[0])), sq(qPrintable(parts[1])), parts[2].toInt()};
    }
    QCOMPARE(read.Move.From, expected.From);
    QCOMPARE(read.Move.To, expected.To);
    QCOMPARE(read.Move.Taken, expected.Taken);
}

// The record, the boards before each half-move and the position, as playing
// the same moves at the window leaves them.
void TestMoves::replayRecordsAsTheWindow()
{
    const std::vector<std::string> notations = {"e2 - e4", "e7 - e5", "e4 : e5"};
    std::vector<TBoard> boardsBefore;
    // The callback is handed the board before each half-move. push_back stores a copy, so later
    // moves cannot change what was collected.
    const TReplay game
        = ReplayHalfMoves(notations, kLetters, [&](const TBoard& before) { boardsBefore.push_back(before); });
    QCOMPARE(game.Error, TReplayError::None);
    const TMoveRecord record = {{"1", "e2 - e4", "e7 - e5"}, {"2", "e4 : e5", std::nullopt}};
    QVERIFY(game.Record == record);
    // The number of the half-move to come, after three have been made.
    QCOMPARE(game.MoveNumber, 4);

    TBoard board;
    InitBoard(board);
    // Checked before the loop, which indexes the collected boards.
    QCOMPARE(boardsBefore.size(), std::size_t(3));
    TTurnState turn;
    const TMove moves[] = {{sq("e2"), sq("e4"), 1}, {sq("e7"), sq("e5"), 1}, {sq("e4"), sq("e5"), 1}};
    for (std::size_t i = 0; i < 3; ++i) {
        // Compares before playing, so boardsBefore[i] is matched with the position that move i
        // starts from.
        QVERIFY2(boardsBefore[i] == board, qPrintable(QString::number(i)));
        QCOMPARE(PlayMove(board, moves[i], turn, kLetters).Refusal, TRefusal::None);
        ++turn.MoveNumber;
    }
    QVERIFY2(game.Board == board, qPrintable(describe(game.Board)));
    // Fixes the order in the tower: White's 5 has landed on top of Black's 25.
    QVERIFY(describe(board).contains(QStringLiteral("e5:25,5")));
}

// "failed" is the index of the bad half-move, counted from 0. The error tells which stage stopped
// it: reading the text, playing the move, or comparing the text with what the move writes.
void TestMoves::replayStopsBeforeTheFailure_data()
{
    QTest::addColumn<QStringList>("notations");
    QTest::addColumn<int>("failed");
    QTest::addColumn<TReplayError>("error");
    QTest::addColumn<TNotationError>("notationError");
    QTest::addColumn<TRefusal>("refusal");
    QTest::addColumn<QString>("played");

    // Clears f1 and g1 for White and f8 and g8 for Black in four alternating half-moves, so short
    // castling is open to White at index 4.
    const QStringList castlingReady = {"g1 - f3", "g8 - f6", "f1 - d3", "f8 - d6"};
    QTest::newRow("unreadable second") << QStringList {"e2 - e4", "e7-e5"} << 1 << TReplayError::Notation
                                       << TNotationError::Unreadable << TRefusal::None << "";
    QTest::newRow("empty source") << QStringList {"e2 - e4", "e7 - e5", "e2 - e3"} << 2
                                  << TReplayError::Notation << TNotationError::EmptySource << TRefusal::None
                                  << "";
    // The text reads well against the board, so there is no notation error; the move fails only
    // when it is played.
    QTest::newRow("Black first") << QStringList {"e7 - e5"} << 0 << TReplayError::Refused
                                 << TNotationError::None << TRefusal::WhiteToMove << "";
    QTest::newRow("White twice") << QStringList {"e2 - e4", "d2 - d4"} << 1 << TReplayError::Refused
                                 << TNotationError::None << TRefusal::BlackToMove << "";
    QTest::newRow("onto the volkhv") << QStringList {"d2 : e1"} << 0 << TReplayError::Refused
                                     << TNotationError::None << TRefusal::OntoVolkhv << "";
    // The first half-move makes d2 two high, so "(2)" names the whole tower. The move is legal but
    // would be written "d2 - d3", and the replay accepts only that spelling.
    QTest::newRow("whole tower counted")
        << QStringList {"d1 : d2", "d7 - d6", "d2(2) - d3"} << 2 << TReplayError::WrittenOtherwise
        << TNotationError::None << TRefusal::None << "d2 - d3";
    // Played from this position, e1 to g1 is castling and writes "0 - 0", so the spelling by
    // squares does not match.
    QTest::newRow("castling by its squares")
        << castlingReady + QStringList {"e1 - g1"} << 4 << TReplayError::WrittenOtherwise
        << TNotationError::None << TRefusal::None << "0 - 0";
    // Leaving out the last preparing move makes index 3 Black's turn, with f8 still occupied.
    QTest::newRow("no castling yet") << castlingReady.mid(0, 3) + QStringList {"0 - 0"} << 3
                                     << TReplayError::Notation << TNotationError::NoCastling << TRefusal::None
                                     << "";
}

// A failed half-move leaves the game as the half-moves before it made it.
void TestMoves::replayStopsBeforeTheFailure()
{
    QFETCH(QStringList, notations);
    QFETCH(int, failed);
    QFETCH(TReplayError, error);
    QFETCH(TNotationError, notationError);
    QFETCH(TRefusal, refusal);
    QFETCH(QString, played);

    std::vector<std::string> texts;
    for (const QString& n : notations)
        texts.push_back(n.toStdString());
    std::vector<TBoard> boardsBefore;
    const TReplay game
        = ReplayHalfMoves(texts, kLetters, [&](const TBoard& board) { boardsBefore.push_back(board); });
    QCOMPARE(game.Error, error);
    QCOMPARE(game.FailedHalfMove, std::size_t(failed));
    QCOMPARE(game.NotationError, notationError);
    QCOMPARE(game.Refusal, refusal);
    // Filled only where the move was legal but written otherwise; it then holds the proper
    // spelling.
    QCOMPARE(QString::fromStdString(game.Played), played);

    std::vector<TBoard> madeBefore;
    // The range ends just before the failed half-move. When failed is 0 it is empty, and an empty
    // replay must succeed too.
    const TReplay before = ReplayHalfMoves({texts.begin(), texts.begin() + failed}, kLetters,
        [&](const TBoard& board) { madeBefore.push_back(board); });
    QCOMPARE(before.Error, TReplayError::None);
    QVERIFY2(game.Board == before.Board, qPrintable(describe(game.Board)));
    // Half-moves are numbered from 1, so a failure at index 2 leaves number 3 still to be made.
    QCOMPARE(game.MoveNumber, failed + 1);
    QVERIFY(game.Record == before.Record);
    // The failed half-move shows no board.
    QVERIFY(boardsBefore == madeBefore);
}

// Runs the tests without creating an application object, which is enough as nothing here needs an
// event loop.
QTEST_APPLESS_MAIN(TestMoves)
#include "tst_moves.moc"
