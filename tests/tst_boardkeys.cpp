// SPDX-License-Identifier: GPL-3.0-or-later

// The pure pieces of playing without a mouse: where the arrows take the
// cursor in either orientation, which keys the board takes, the board as a
// table of cells, and the words a screen reader says for a square.
#include "tests/fixtures.h"
#include "ui/boardkeys.h"
#include "ui/geometry.h"
#include "ui/access/spokenwords.h"

#include <QTest>

// Pins down the board's keyboard logic as plain function calls, with no window or event loop
// involved. Each test is a pair: the _data method fills a table of named rows, and its namesake
// runs once per row, reading the columns back by name and type. The cursor and cell tests hold the
// keyboard functions against the drawing geometry (CellOrigin, SquareAtPoint) in both
// orientations, so that the picture, the arrows and the cell table must agree. The key and word
// tests are tables of input and expected answer. The declaration here lets TBoardKey be a column
// of such a table.
Q_DECLARE_METATYPE(TBoardKey)

namespace
{

// Turns a square back into the text used in the tables, so a failed comparison prints "e4" and not
// two numbers. Files count from 1: file 5 gives 'a' + 4, which is 'e'.
QString nameOf(TSquare s)
{
    return QString(QLatin1Char(char('a' + s.file - 1))) + QString::number(s.rank);
}

// Reads one letter of a "keys" column. Whatever is not U, D or L counts as Right, so the rows must
// keep to these capitals.
TBoardKey arrowOf(QChar c)
{
    switch (c.toLatin1()) {
    case 'U':
        return TBoardKey::Up;
    case 'D':
        return TBoardKey::Down;
    case 'L':
        return TBoardKey::Left;
    default:
        return TBoardKey::Right;
    }
}

} // namespace

// Qt Test finds the tests through the private slots and pairs them by the _data suffix, so a new
// test needs both names declared here.
class TestBoardKeys : public QObject
{
    Q_OBJECT
private slots:
    void cursorSteps_data();
    void cursorSteps();
    void arrowsFollowTheScreen_data();
    void arrowsFollowTheScreen();
    void cursorHomeIsBottomLeft_data();
    void cursorHomeIsBottomLeft();
    void cellsAsDrawn_data();
    void cellsAsDrawn();
    void keysOfTheBoard_data();
    void keysOfTheBoard();
    void squareWords_data();
    void squareWords();
};

// With the board turned, h8 is at the bottom left, so Up lowers the rank and Right lowers the
// file.
void TestBoardKeys::cursorSteps_data()
{
    QTest::addColumn<bool>("reversed");
    QTest::addColumn<QString>("start");
    QTest::addColumn<QString>("keys"); // U, D, L, R
    QTest::addColumn<QString>("end");
    QTest::newRow("white: up") << false << "a1"
                               << "U"
                               << "a2";
    QTest::newRow("white: right") << false << "a1"
                                  << "R"
                                  << "b1";
    // Every one of these steps would leave the board, so none may move the cursor, wrap it round
    // or carry over to the next step.
    QTest::newRow("white: stops at the corner") << false << "a1"
                                                << "LDLD"
                                                << "a1";
    QTest::newRow("white: across the board") << false << "a1"
                                             << "RRRRRRRUUUUUUU"
                                             << "h8";
    // The first R reaches h7 and the other two are ignored; the first U reaches h8 and the rest
    // are ignored. A blocked step does not use up the ones after it.
    QTest::newRow("white: past the far corner") << false << "g7"
                                                << "RRRUUU"
                                                << "h8";
    QTest::newRow("white: there and back") << false << "d4"
                                           << "ULDR"
                                           << "d4";
    QTest::newRow("turned: up") << true << "h8"
                                << "U"
                                << "h7";
    QTest::newRow("turned: right") << true << "h8"
                                   << "R"
                                   << "g8";
    QTest::newRow("turned: stops at the corner") << true << "h8"
                                                 << "LDLD"
                                                 << "h8";
    QTest::newRow("turned: across the board") << true << "h8"
                                              << "RRRRRRRUUUUUUU"
                                              << "a1";
    // Down raises the rank here, e4 to e5, and Left raises the file, e5 to f5.
    QTest::newRow("turned: down and left") << true << "e4"
                                           << "DL"
                                           << "f5";
}

void TestBoardKeys::cursorSteps()
{
    QFETCH(bool, reversed);
    QFETCH(QString, start);
    QFETCH(QString, keys);
    QFETCH(QString, end);
    TSquare at = sq(qPrintable(start));
    // Each step starts from the square the last one returned, so the order of the letters matters
    // near an edge.
    for (QChar k : keys)
        at = CursorStep(at, arrowOf(k), reversed);
    QCOMPARE(nameOf(at), end);
}

void TestBoardKeys::arrowsFollowTheScreen_data()
{
    QTest::addColumn<bool>("reversed");
    QTest::newRow("white's side") << false;
    QTest::newRow("turned") << true;
}

// From every square, each arrow moves the cursor one square on the screen
// in its own direction, or leaves it at the edge of the picture.
void TestBoardKeys::arrowsFollowTheScreen()
{
    QFETCH(bool, reversed);
    // Offsets are in screen pixels, where y grows downwards; that is why Up is the negative one.
    const struct {
        TBoardKey key;
        int dx, dy;
    } arrows[] = {
        {TBoardKey::Up, 0, -kSquarePx},
        {TBoardKey::Down, 0, kSquarePx},
        {TBoardKey::Left, -kSquarePx, 0},
        {TBoardKey::Right, kSquarePx, 0},
    };
    for (int file = 1; file <= 8; ++file)
        for (int rank = 1; rank <= 8; ++rank)
            for (const auto& a : arrows) {
                const TPixel from = CellOrigin(file, rank, reversed);
                const TSquare to = CursorStep({file, rank}, a.key, reversed);
                // Checked before the square is turned into pixels, so that a step off the board
                // fails here and not as a puzzling pixel difference.
                QVERIFY(IsOnBoard(to));
                const TPixel seen = CellOrigin(to.file, to.rank, reversed);
                const int x = from.x + a.dx, y = from.y + a.dy;
                // These are top left corners of cells. The last column starts at kBoardPx -
                // kSquarePx, so one step right of it gives exactly kBoardPx, which must already
                // count as outside.
                const bool offPicture = x < 0 || y < 0 || x >= kBoardPx || y >= kBoardPx;
                const TPixel expected = offPicture ? from : TPixel {x, y};
                QCOMPARE(seen, expected);
            }
}

void TestBoardKeys::cursorHomeIsBottomLeft_data()
{
    QTest::addColumn<bool>("reversed");
    QTest::addColumn<QString>("home");
    QTest::newRow("white's side") << false << "a1";
    QTest::newRow("turned") << true << "h8";
}

void TestBoardKeys::cursorHomeIsBottomLeft()
{
    QFETCH(bool, reversed);
    QFETCH(QString, home);
    const TSquare s = CursorHome(reversed);
    QCOMPARE(nameOf(s), home);
    // The bottom left cell has its own top left corner one square above the lower edge. The
    // parentheses keep the comma inside the braces from splitting the macro's arguments.
    QCOMPARE(CellOrigin(s.file, s.rank, reversed), (TPixel {0, kBoardPx - kSquarePx}));
}

void TestBoardKeys::cellsAsDrawn_data()
{
    // Both tests need just the "reversed" column, so a row added there runs here too.
    arrowsFollowTheScreen_data();
}

// Cell (row, column) of the table is the square drawn there; the index
// runs row by row from the top left.
void TestBoardKeys::cellsAsDrawn()
{
    QFETCH(bool, reversed);
    QList<int> seen;
    for (int row = 0; row < 8; ++row)
        for (int column = 0; column < 8; ++column) {
            const TSquare s = SquareOfCell(row, column, reversed);
            // The point is given as x, y, so the column comes first. It is the cell's very first
            // pixel, which must belong to this cell and not to its neighbour.
            QCOMPARE(s, SquareAtPoint(column * kSquarePx, row * kSquarePx, reversed));
            // Row 7, column 0 gives 56, the bottom left cell: a1 from White's side, h8 when
            // turned.
            QCOMPARE(CellIndexOf(s, reversed), row * 8 + column);
            seen << CellIndexOf(s, reversed);
        }
    QCOMPARE(seen.size(), 64);
}

// Keys and modifiers are held as int so that bare character codes can stand beside the Qt::Key
// names. In these rows Shift and the keypad flag leave a key's meaning alone, while Ctrl or Alt
// makes it None.
void TestBoardKeys::keysOfTheBoard_data()
{
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("modifiers");
    QTest::addColumn<TBoardKey>("meaning");
    QTest::newRow("up") << int(Qt::Key_Up) << 0 << TBoardKey::Up;
    QTest::newRow("down") << int(Qt::Key_Down) << 0 << TBoardKey::Down;
    QTest::newRow("left") << int(Qt::Key_Left) << 0 << TBoardKey::Left;
    // Qt sets KeypadModifier on keys of the keypad, so a test for "no modifiers at all" would lose
    // them.
    QTest::newRow("right on the keypad") << int(Qt::Key_Right) << int(Qt::KeypadModifier) << TBoardKey::Right;
    QTest::newRow("enter") << int(Qt::Key_Return) << 0 << TBoardKey::Release;
    QTest::newRow("keypad enter") << int(Qt::Key_Enter) << int(Qt::KeypadModifier) << TBoardKey::Release;
    QTest::newRow("space") << int(Qt::Key_Space) << 0 << TBoardKey::Release;
    QTest::newRow("page down") << int(Qt::Key_PageDown) << 0 << TBoardKey::MoreStrips;
    // On many layouts plus is typed with Shift, so Shift must not disqualify it.
    QTest::newRow("plus with shift") << int(Qt::Key_Plus) << int(Qt::ShiftModifier) << TBoardKey::MoreStrips;
    QTest::newRow("page up") << int(Qt::Key_PageUp) << 0 << TBoardKey::FewerStrips;
    QTest::newRow("keypad minus") << int(Qt::Key_Minus) << int(Qt::KeypadModifier) << TBoardKey::FewerStrips;
    QTest::newRow("escape") << int(Qt::Key_Escape) << 0 << TBoardKey::Drop;
    // Tab usually moves the focus in Qt; a board that took it would hold on to the keyboard user.
    QTest::newRow("tab is not the board's") << int(Qt::Key_Tab) << 0 << TBoardKey::None;
    QTest::newRow("T: whose turn") << int(Qt::Key_T) << 0 << TBoardKey::SayTurn;
    QTest::newRow("L: the last half-move") << int(Qt::Key_L) << 0 << TBoardKey::SayLastHalfMove;
    QTest::newRow("R: the rank") << int(Qt::Key_R) << 0 << TBoardKey::SayRank;
    QTest::newRow("F: the file") << int(Qt::Key_F) << 0 << TBoardKey::SayFile;
    QTest::newRow("W: White's pieces") << int(Qt::Key_W) << 0 << TBoardKey::SayWhite;
    QTest::newRow("B: Black's pieces") << int(Qt::Key_B) << 0 << TBoardKey::SayBlack;
    QTest::newRow("shift+W") << int(Qt::Key_W) << int(Qt::ShiftModifier) << TBoardKey::SayWhite;
    // The same keys on the Russian layout give these letters.
    QTest::newRow("Е") << 0x0415 << 0 << TBoardKey::SayTurn;
    // For a letter outside Latin, Qt gives the code of the capital as the key: 0x0414 is Д, found
    // where L is.
    QTest::newRow("Д") << 0x0414 << 0 << TBoardKey::SayLastHalfMove;
    QTest::newRow("К") << 0x041A << 0 << TBoardKey::SayRank;
    QTest::newRow("А") << 0x0410 << 0 << TBoardKey::SayFile;
    QTest::newRow("Ц") << 0x0426 << 0 << TBoardKey::SayWhite;
    QTest::newRow("И") << 0x0418 << 0 << TBoardKey::SayBlack;
    QTest::newRow("a letter of no key") << int(Qt::Key_X) << 0 << TBoardKey::None;
    QTest::newRow("a Cyrillic letter of no key") << 0x042F << 0 << TBoardKey::None; // Я
    QTest::newRow("ctrl+R is the window's") << int(Qt::Key_R) << int(Qt::ControlModifier) << TBoardKey::None;
    QTest::newRow("alt+F is the menus'") << int(Qt::Key_F) << int(Qt::AltModifier) << TBoardKey::None;
    // The modifier rule has to hold for the Cyrillic letters as well, not only for their Latin
    // twins.
    QTest::newRow("ctrl+К") << 0x041A << int(Qt::ControlModifier) << TBoardKey::None;
    QTest::newRow("ctrl+arrow") << int(Qt::Key_Up) << int(Qt::ControlModifier) << TBoardKey::None;
    QTest::newRow("alt+enter") << int(Qt::Key_Return) << int(Qt::AltModifier) << TBoardKey::None;
}

void TestBoardKeys::keysOfTheBoard()
{
    QFETCH(int, key);
    QFETCH(int, modifiers);
    QFETCH(TBoardKey, meaning);
    QCOMPARE(BoardKeyOf(key, Qt::KeyboardModifiers(modifiers)), meaning);
}

// A position is written as square:numbers, with a black piece 20 above the white one of its kind:
// 15 and 35 are both волхв. The words must also agree in gender, as in "чёрная бурмона", and a
// волхв is said without a type.
void TestBoardKeys::squareWords_data()
{
    QTest::addColumn<QString>("position");
    QTest::addColumn<QString>("square");
    QTest::addColumn<QString>("words");
    QTest::newRow("empty") << "e1:15"
                           << "d4"
                           << "d4: пусто";
    QTest::newRow("white warrior") << "e2:5"
                                   << "e2"
                                   << "e2: белый воин типа 5";
    QTest::newRow("black warrior") << "c7:23"
                                   << "c7"
                                   << "c7: чёрный воин типа 3";
    QTest::newRow("promoted warriors") << "a8:6 b1:30"
                                       << "b1"
                                       << "b1: чёрный повышенный воин типа 5";
    QTest::newRow("pieces") << "a1:11 h8:34"
                            << "h8"
                            << "h8: чёрная бурмона типа 4";
    QTest::newRow("volkhvs") << "e1:15 e8:35"
                             << "e1"
                             << "e1: белый волхв";
    // The position lists a tower from the bottom up and the words go from the top down: 24,5,35
    // has 35 on top, so the чёрный волхв is said first.
    QTest::newRow("tower, top first")
        << "e5:24,5,35"
        << "e5"
        << "e5: башня из 3: чёрный волхв, белый воин типа 5, чёрный воин типа 4";
    QTest::newRow("tower of two") << "b3:12,7"
                                  << "b3"
                                  << "b3: башня из 2: белый повышенный воин типа 2, белая бурмона типа 2";
}

void TestBoardKeys::squareWords()
{
    QFETCH(QString, position);
    QFETCH(QString, square);
    QFETCH(QString, words);
    const TBoard board = boardFrom(position);
    const TSquare s = sq(qPrintable(square));
    // The square supplies only the name; what stands on it is passed separately, so both must come
    // from the same s.
    QCOMPARE(SquareWords(s, board(s), MakeFileLetters()), words);
}

// Runs on QCoreApplication, so no display is needed. A test that used widgets would need
// QTEST_MAIN instead. The .moc include after it is required because the Q_OBJECT class is defined
// in a .cpp file.
QTEST_GUILESS_MAIN(TestBoardKeys)
#include "tst_boardkeys.moc"
