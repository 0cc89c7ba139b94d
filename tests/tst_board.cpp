// SPDX-License-Identifier: GPL-3.0-or-later

#include "game/board.h"
#include "tests/fixtures.h"

#include <QTest>

#include <cstring>

// Checks the board model: the position InitBoard lays out, each square's shade, the grouping of
// codes by PieceClass and the consistency check BoardIsOk. Qt Test calls a slot's _data twin first
// and then runs the slot once per row. Every slot run that needs a board builds its own TBoard and
// calls InitBoard on it, so rows share no state. The BoardIsOk rows are short texts that
// applyChange turns into edits of the opening position.
class TestBoard : public QObject
{
    Q_OBJECT
private slots:
    void openingPosition();
    void shades_data();
    void shades();
    void pieceClass_data();
    void pieceClass();
    void boardIsOk_data();
    void boardIsOk();
};

void TestBoard::openingPosition()
{
    TBoard board;
    // Garbage first: InitBoard must clear every slot, not only the occupied ones.
    std::memset(static_cast<void*>(&board), 0x5a, sizeof board);
    InitBoard(board);
    // Indexed by file - 1, so the e file gives 15 and 5. Black's ranks 8 and 7 reuse the tables
    // with 20 added, which makes e8 35.
    const int rank1[8] = {11, 12, 13, 14, 15, 13, 12, 11};
    const int rank2[8] = {1, 2, 3, 4, 5, 3, 2, 1};
    for (int f = 1; f <= 8; ++f) {
        for (int r = 1; r <= 8; ++r) {
            const TCell& cell = board(f, r);
            int expected = 0;
            if (r == 1)
                expected = rank1[f - 1];
            else if (r == 2)
                expected = rank2[f - 1];
            else if (r == 7)
                expected = rank2[f - 1] + 20;
            else if (r == 8)
                expected = rank1[f - 1] + 20;
            QCOMPARE(cell.Count, expected ? 1 : 0);
            QCOMPARE(cell.Top(), expected);
            // Slots count from 1 at the bottom, so on an empty square this covers the whole tower.
            // A leftover 0x5a byte in any unused slot fails here.
            for (int k = cell.Count + 1; k <= kMaxTower; ++k)
                QCOMPARE(cell.Stack(k), 0);
        }
    }
    QCOMPARE(board(5, 1).Top(), kWhiteVolkhv);
    QCOMPARE(board(5, 8).Top(), kBlackVolkhv);
    QCOMPARE(PieceClass(board(4, 4).Top()), 0);
    QVERIFY(BoardIsOk(board));
}

void TestBoard::shades_data()
{
    QTest::addColumn<QString>("square");
    QTest::addColumn<int>("shade");
    // File plus rank is even on the grey squares, for example e5 with 5 + 5 = 10, and odd on the
    // white ones.
    for (const char* grey : {"a1", "c1", "b2", "h8", "e5"})
        QTest::newRow(grey) << QString::fromLatin1(grey) << 1;
    for (const char* white : {"b1", "a2", "h1", "a8", "d5"})
        QTest::newRow(white) << QString::fromLatin1(white) << 0;
}

void TestBoard::shades()
{
    QFETCH(QString, square);
    QFETCH(int, shade);
    TBoard board;
    InitBoard(board);
    QCOMPARE(board(sq(square.toLatin1().constData())).Shade, shade);
}

void TestBoard::pieceClass_data()
{
    QTest::addColumn<int>("code");
    QTest::addColumn<int>("cls");
    // Both ends of each run of codes are listed, so a boundary shifted by one shows up. Codes
    // outside the piece range fall into the outermost classes: -3 gives 1 and 99 gives 6.
    const QList<QPair<int, int>> rows = {{0, 0}, {1, 1}, {5, 1}, {6, 2}, {10, 2}, {11, 3}, {15, 3}, {16, 4},
        {20, 4}, {21, 4}, {25, 4}, {26, 5}, {30, 5}, {31, 6}, {35, 6}, {-3, 1}, {99, 6}};
    for (const auto& [code, cls] : rows)
        QTest::newRow(qPrintable(QString::number(code))) << code << cls;
}

void TestBoard::pieceClass()
{
    QFETCH(int, code);
    QFETCH(int, cls);
    QCOMPARE(PieceClass(code), cls);
}

namespace
{

// A change to the opening position, written as "square=codes" (the tower,
// bottom first; empty for none), "square.count=N", "square.slotK=code" or
// "square.shade=N", several separated by blanks.
void applyChange(TBoard& board, const QString& changes)
{
    for (const QString& change : changes.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
        const QStringList sides = change.split(QLatin1Char('='));
        const QStringList target = sides[0].split(QLatin1Char('.'));
        TCell& cell = board(sq(target[0].toLatin1().constData()));
        // value(1) yields an empty string when the target has no dot, which selects the
        // whole-tower form.
        const QString field = target.value(1);
        if (field.isEmpty()) {
            cell.Count = 0;
            cell.Slots.fill(0);
            for (const QString& code : sides[1].split(QLatin1Char(','), Qt::SkipEmptyParts))
                cell.Stack(++cell.Count) = code.toInt();
        } else if (field == "count") {
            // Only the count changes and the slots stay, so the two can be made to disagree on
            // purpose.
            cell.Count = sides[1].toInt();
        } else if (field == "shade") {
            cell.Shade = sides[1].toInt();
        } else if (field.startsWith("slot")) {
            cell.Stack(field.mid(4).toInt()) = sides[1].toInt();
        } else {
            QFAIL(qPrintable("unknown change " + change));
        }
    }
}

} // namespace

void TestBoard::boardIsOk_data()
{
    QTest::addColumn<QString>("changes");
    QTest::addColumn<bool>("ok");
    QTest::newRow("opening") << "" << true;
    // Both warriors leave their squares and meet on a3, so the totals of each side are unchanged.
    QTest::newRow("restacked") << "a2= a7= a3=1,21" << true;
    QTest::newRow("promoted warrior") << "a2=6" << true;
    QTest::newRow("volkhv on a tower") << "e2= e1=15 e3=5,35 e8=" << true;
    QTest::newRow("piece missing") << "a2=" << false;
    QTest::newRow("piece added") << "a3=1" << false;
    QTest::newRow("garbage above count") << "a2.slot5=3" << false;
    QTest::newRow("negative count") << "a3.count=-1" << false;
    QTest::newRow("count too high") << "a2.count=32" << false;
    // The warrior from e2 now lies on the volkhv, so the piece totals still hold and only the
    // stacking order is wrong.
    QTest::newRow("volkhv covered") << "e1=15,5 e2=" << false;
    QTest::newRow("unknown code") << "a2=17" << false;
    QTest::newRow("code zero in a tower") << "a2=0" << false;
    QTest::newRow("shade changed") << "a3.shade=0" << false;
    QTest::newRow("side changed") << "a2=21" << false;
    // The 14 on d1 becomes a second 15, which keeps White at sixteen pieces.
    QTest::newRow("two White volkhvs") << "d1=15" << false;
}

void TestBoard::boardIsOk()
{
    QFETCH(QString, changes);
    QFETCH(bool, ok);
    TBoard board;
    InitBoard(board);
    applyChange(board, changes);
    QCOMPARE(BoardIsOk(board), ok);
}

QTEST_APPLESS_MAIN(TestBoard)
#include "tst_board.moc"
