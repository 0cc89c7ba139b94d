#include "game/board.h"
#include "tests/fixtures.h"

#include <QTest>

#include <cstring>

class TestBoard : public QObject
{
    Q_OBJECT
private slots:
    void openingPosition();
    void shades_data();
    void shades();
    void pieceClass_data();
    void pieceClass();
    void rawLayout();
    void fileLetters();
    void boardIsOk_data();
    void boardIsOk();
};

void TestBoard::openingPosition()
{
    TBoard board;
    // Garbage first: InitBoard must clear every slot, not only the occupied ones.
    std::memset(static_cast<void*>(&board), 0x5a, sizeof board);
    InitBoard(board);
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

void TestBoard::rawLayout()
{
    // The snapshot file stores the board as its raw image: check where the
    // fields of one cell land.
    TBoard board {};
    board(3, 5).Count = 7;
    board(3, 5).Stack(1) = 21;
    board(3, 5).Stack(31) = 35;
    board(3, 5).Shade = 1;
    const auto* bytes = reinterpret_cast<const unsigned char*>(&board);
    const std::size_t cell = ((3 - 1) * 8 + (5 - 1)) * 132;
    auto at = [&](std::size_t offset) {
        std::int32_t v;
        std::memcpy(&v, bytes + cell + offset, 4);
        return v;
    };
    QCOMPARE(at(0), 7);
    QCOMPARE(at(4), 21);
    QCOMPARE(at(4 * 31), 35);
    QCOMPARE(at(128), 1);
    QCOMPARE(sizeof(TBoard), std::size_t(8448));
}

void TestBoard::fileLetters()
{
    const TFileLetters letters = MakeFileLetters();
    QCOMPARE(QString::fromLatin1(letters.data() + 1, 8), QStringLiteral("abcdefgh"));
}

void TestBoard::boardIsOk_data()
{
    QTest::addColumn<QString>("fault");
    QTest::addColumn<bool>("ok");
    QTest::newRow("opening") << "none" << true;
    QTest::newRow("restacked") << "restack" << true;
    QTest::newRow("promoted warrior") << "promote" << true;
    QTest::newRow("piece missing") << "missing" << false;
    QTest::newRow("garbage above count") << "above" << false;
    QTest::newRow("negative count") << "negative" << false;
    QTest::newRow("volkhv covered") << "covered" << false;
    QTest::newRow("unknown code") << "code" << false;
    QTest::newRow("shade changed") << "shade" << false;
    QTest::newRow("side changed") << "side" << false;
    QTest::newRow("count too high") << "toohigh" << false;
}

void TestBoard::boardIsOk()
{
    QFETCH(QString, fault);
    QFETCH(bool, ok);
    TBoard board;
    InitBoard(board);
    TCell& a2 = board(1, 2);
    TCell& a3 = board(1, 3);
    if (fault == "restack") {
        a3 = a2;
        a3.Shade = 1;
        a3.Stack(2) = board(1, 7).Stack(1);
        a3.Count = 2;
        a2.Count = 0;
        a2.Stack(1) = 0;
        board(1, 7).Count = 0;
        board(1, 7).Stack(1) = 0;
    } else if (fault == "promote") {
        a2.Stack(1) = 6;
    } else if (fault == "missing") {
        a2.Count = 0;
        a2.Stack(1) = 0;
    } else if (fault == "above") {
        a2.Stack(5) = 3;
    } else if (fault == "negative") {
        a3.Count = -1;
    } else if (fault == "covered") {
        // The White volkhv under a warrior of its own side.
        TCell& e1 = board(5, 1);
        e1.Stack(2) = 5;
        e1.Count = 2;
        board(5, 2).Count = 0;
        board(5, 2).Stack(1) = 0;
    } else if (fault == "code") {
        a2.Stack(1) = 17;
    } else if (fault == "shade") {
        a3.Shade = 0;
    } else if (fault == "side") {
        a2.Stack(1) = 21;
    } else if (fault == "toohigh") {
        a2.Count = 32;
    }
    QCOMPARE(BoardIsOk(board), ok);
}

QTEST_APPLESS_MAIN(TestBoard)
#include "tst_board.moc"
