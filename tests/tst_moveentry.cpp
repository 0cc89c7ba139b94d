// SPDX-License-Identifier: GPL-3.0-or-later

#include "tests/windowhelpers.h"

#include <QAction>
#include <QLabel>
#include <QPainter>
#include <QTableWidget>

namespace
{
const QRgb kBlue = qRgb(0, 0, 255);
const QRgb kRed = qRgb(255, 0, 0);
const QRgb kWhite = qRgb(255, 255, 255);

// How many strips the tower view shows: strips are white or black bands
// with a frame or fill at x = 17 + 4.
int stripsShown(TForm1& form)
{
    if (!form.ImageWall->hasCanvas())
        return -1;
    const QImage& view = form.ImageWall->canvas();
    int n = 0;
    while (n < 15 && view.pixel(17 + 5, n * 21 + 10) != kWhite)
        ++n;
    return n;
}
} // namespace

class TestMoveEntry : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase() { configureTestApplication(); }
    void pickCountAndComplete();
    void anyButtonCounts_data();
    void anyButtonCounts();
    void entryEndsWithoutMove_data();
    void entryEndsWithoutMove();
    void emptySquareIsIgnored();
    void releasesOffThePicture();
    void hoverShowsTowers();
    void towerViewPaintsWhatChanged();
    void towerViewClicks_data();
    void towerViewClicks();
    void tallTowerShowsFifteen();
    void castlingRedrawsPartner();
    void promotionThroughTheWindow();
    void internalErrorAbandonsMove();
};

void TestMoveEntry::pickCountAndComplete()
{
    FormFixture f;
    TForm1& form = f.form();
    setPosition(form, "c3:1,2,3,4,5 c4:11,12 e1:15 e8:35");
    const TPixel c3 = CellOrigin(3, 3, false);

    clickSquare(form, "c3");
    QVERIFY(form.GameState.SelectionActive);
    QCOMPARE(form.GameState.SelFrom, sq("c3"));
    QCOMPARE(form.GameState.SelCount, 5);
    const QImage& board = form.Image1->canvas();
    QCOMPARE(board.pixel(c3.x, c3.y), kBlue);
    QCOMPARE(board.pixel(c3.x + 1, c3.y + 1), kBlue);
    QCOMPARE(board.pixel(c3.x + 65, c3.y + 65), kBlue);
    QVERIFY(board.pixel(c3.x + 2, c3.y + 2) != kBlue);

    clickStrip(form, 30); // the second strip from the top
    QCOMPARE(form.GameState.SelCount, 2);
    QCOMPARE(stripsShown(form), 5);
    QCOMPARE(form.ImageWall->canvas().pixel(2, 0), kRed);
    QCOMPARE(form.ImageWall->canvas().pixel(97, 41), kRed);
    QVERIFY(form.ImageWall->canvas().pixel(97, 43) != kRed);

    clickSquare(form, "c4");
    QVERIFY(form.GameState.Board == boardFrom("c3:1,2,3 c4:11,12,4,5 e1:15 e8:35"));
    QCOMPARE(rowsOf(form.MoveRecord), (QList<QStringList> {{"1", "c3(2) : c4"}}));
    QCOMPARE(form.GameState.MoveNumber, 2);
    QVERIFY(form.GameState.BlackToMove);
    QCOMPARE(form.Label14->text(), QStringLiteral("чёрных"));
    QCOMPARE(form.Image2->canvas().pixel(0, 0), qRgb(0, 0, 0));
    QVERIFY(!form.GameState.SelectionActive);
    QCOMPARE(form.GameState.SelCount, 0);
    QCOMPARE(form.GameState.SelFrom, TSquare {});
    QVERIFY(form.GameState.MoveText.isEmpty());
    QCOMPARE(stripsShown(form), 4); // the destination's new tower
    QVERIFY(form.ImageWall->canvas().pixel(2, 0) != kRed); // the frame is gone
    QVERIFY(board.pixel(c3.x, c3.y) != kBlue);
    QVERIFY(f.messages.isEmpty());
}

void TestMoveEntry::anyButtonCounts_data()
{
    QTest::addColumn<Qt::MouseButton>("button");
    QTest::newRow("left") << Qt::LeftButton;
    QTest::newRow("right") << Qt::RightButton;
    QTest::newRow("middle") << Qt::MiddleButton;
}

void TestMoveEntry::anyButtonCounts()
{
    QFETCH(Qt::MouseButton, button);
    FormFixture f;
    TForm1& form = f.form();
    clickSquare(form, "e2", button);
    QVERIFY(form.GameState.SelectionActive);
    clickSquare(form, "e4", button);
    QCOMPARE(form.GameState.Board(5, 4).Top(), 5);
    QCOMPARE(form.GameState.MoveNumber, 2);
}

// An entry that ends without a move, by a click on the picked square or by
// a refused move, changes nothing of the game but ends the entry, and the
// option still turns the board.
void TestMoveEntry::entryEndsWithoutMove_data()
{
    QTest::addColumn<QString>("from");
    QTest::addColumn<QString>("to");
    QTest::addColumn<QStringList>("messages");
    QTest::addColumn<int>("stripsAfter"); // the tower view shows the clicked square
    QTest::newRow("cancel on the source") << "b1"
                                          << "b1" << QStringList {} << 1;
    QTest::newRow("refused move") << "e7"
                                  << "e5" << QStringList {QStringLiteral("Сейчас ход белых.")} << 0;
}

void TestMoveEntry::entryEndsWithoutMove()
{
    QFETCH(QString, from);
    QFETCH(QString, to);
    QFETCH(QStringList, messages);
    QFETCH(int, stripsAfter);
    FormFixture f;
    TForm1& form = f.form();
    form.ReverseAfterTurn->trigger();
    const TBoard before = form.GameState.Board;
    clickSquare(form, from.toLatin1().constData());
    clickStrip(form, 5); // the top piece only
    QCOMPARE(form.GameState.SelCount, 1);
    clickSquare(form, to.toLatin1().constData());

    QCOMPARE(f.messages, messages);
    QVERIFY(form.GameState.Board == before);
    QCOMPARE(form.GameState.MoveNumber, 1);
    QVERIFY(form.MoveRecord.empty());
    QVERIFY(!form.GameState.SelectionActive);
    QCOMPARE(form.GameState.SelCount, 0);
    QCOMPARE(form.GameState.SelFrom, TSquare {});
    QCOMPARE(stripsShown(form), stripsAfter);
    QVERIFY(form.GameState.BoardReversed);
    QVERIFY(form.ReverseBoard->isChecked());
    const TSquare s = sq(from.toLatin1().constData());
    const TPixel at = CellOrigin(s.file, s.rank, true);
    QVERIFY(form.Image1->canvas().pixel(at.x, at.y) != kBlue); // the frame is gone
    // The turned board is played in its own orientation, and the next pick
    // takes the whole tower again.
    setPosition(form, "e2:1,5 e1:15 e8:35");
    clickSquare(form, "e2");
    QCOMPARE(form.GameState.SelCount, 2);
    clickSquare(form, "e4");
    QCOMPARE(form.GameState.Board(5, 4).Count, 2);
    QVERIFY(!form.GameState.BoardReversed);
}

void TestMoveEntry::emptySquareIsIgnored()
{
    FormFixture f;
    TForm1& form = f.form();
    const QImage before = form.Image1->canvas().copy();
    clickSquare(form, "d4");
    QVERIFY(!form.GameState.SelectionActive);
    QCOMPARE(form.Image1->canvas(), before);
    clickSquare(form, "d2"); // again a first click
    QVERIFY(form.GameState.SelectionActive);
    QCOMPARE(form.GameState.SelFrom, sq("d2"));
}

// The picture keeps the pointer while a button is held, so releases and
// movements can arrive with positions off it; they name no square.
void TestMoveEntry::releasesOffThePicture()
{
    FormFixture f;
    TForm1& form = f.form();
    QTest::mousePress(form.Image1, Qt::LeftButton, {}, squareCentre(form, "e2"));
    QTest::mouseRelease(form.Image1, Qt::LeftButton, {}, QPoint(-30, 480));
    QVERIFY(!form.GameState.SelectionActive);

    clickSquare(form, "e2");
    for (const QPoint& p :
        {QPoint(-1, 100), QPoint(100, -1), QPoint(528, 10), QPoint(10, 528), QPoint(-70, -70)}) {
        form.Image1MouseUp(p.x(), p.y());
        form.Image1MouseMove(p.x(), p.y());
    }
    QVERIFY(form.GameState.SelectionActive);
    QCOMPARE(form.GameState.SelFrom, sq("e2"));
    QCOMPARE(form.GameState.MoveNumber, 1);
    QVERIFY(!form.ImageWall->hasCanvas()); // nothing reached the tower view
    QVERIFY(f.messages.isEmpty());
}

void TestMoveEntry::hoverShowsTowers()
{
    FormFixture f;
    TForm1& form = f.form();
    setPosition(form, "c3:1,2,3 e2:5");
    QTest::mouseMove(form.Image1, squareCentre(form, "c3"));
    QCOMPARE(stripsShown(form), 3);
    QCOMPARE(form.GameState.HoverCell, sq("c3"));
    QTest::mouseMove(form.Image1, squareCentre(form, "d4"));
    QCOMPARE(stripsShown(form), 0); // "Пусто!" on white

    // The same square again: no repaint.
    form.ImageWall->canvas().fill(Qt::green);
    const QPoint d4 = squareCentre(form, "d4");
    form.Image1MouseMove(d4.x() + 5, d4.y());
    QCOMPARE(form.ImageWall->canvas().pixel(0, 0), qRgb(0, 255, 0));

    // While a source is picked the view stays; only HoverCell follows.
    clickSquare(form, "e2");
    const QPoint c3 = squareCentre(form, "c3");
    form.Image1MouseMove(c3.x(), c3.y());
    QCOMPARE(form.ImageWall->canvas().pixel(0, 0), qRgb(0, 255, 0));
    QCOMPARE(form.GameState.HoverCell, sq("c3"));

    // After the entry ends the next movement repaints, even on the square
    // the pointer was on when the entry ended.
    const QPoint e2 = squareCentre(form, "e2");
    form.Image1MouseMove(e2.x(), e2.y());
    QCOMPARE(form.GameState.HoverCell, sq("e2"));
    clickSquare(form, "e2");
    form.ImageWall->canvas().fill(Qt::green);
    form.Image1MouseMove(e2.x(), e2.y());
    QCOMPARE(stripsShown(form), 1);
}

// One tower after another, the view painting only the strips that change:
// each time it comes out as painting it whole does, through towers taller
// and shorter, of either colour, an empty square and a frame between.
void TestMoveEntry::towerViewPaintsWhatChanged()
{
    FormFixture f;
    TForm1& form = f.form();
    const auto tower = [](std::initializer_list<int> codes) {
        TCell cell;
        for (const int code : codes)
            cell.Stack(++cell.Count) = code;
        return cell;
    };
    const TCell towers[] = {tower({1, 2, 3}), tower({11, 12, 4, 5}), tower({11, 12, 4, 15}), tower({1}),
        tower({11}), tower({1, 2, 3, 4, 5, 11, 12, 13, 14, 15, 1, 2, 3, 4, 5, 11}), tower({2, 3}), tower({}),
        tower({3, 13}), tower({3, 13, 1})};
    for (const TCell& cell : towers) {
        form.ShowTower(cell);
        const QImage shown = form.ImageWall->canvas().copy();
        const qint64 painted = form.ImageWall->canvasKey();
        form.ImageWall->setStripsShown({});
        form.ShowTower(cell);
        QVERIFY(form.ImageWall->canvasKey() != painted); // painted whole
        QCOMPARE(shown, form.ImageWall->canvas());
    }
    // A frame painted around some strips goes with the next tower.
    form.ShowTower(towers[0]);
    QPainter(&form.ImageWall->canvas()).fillRect(2, 0, 96, 42, Qt::red);
    form.ShowTower(towers[1]);
    const QImage shown = form.ImageWall->canvas().copy();
    form.ImageWall->setStripsShown({});
    form.ShowTower(towers[1]);
    QCOMPARE(shown, form.ImageWall->canvas());
}

void TestMoveEntry::towerViewClicks_data()
{
    QTest::addColumn<int>("y");
    QTest::addColumn<int>("count"); // 0: ignored
    QTest::newRow("third strip") << 50 << 3;
    QTest::newRow("separator under the first") << 20 << 1;
    QTest::newRow("top pixel") << 0 << 1;
    QTest::newRow("below the tower") << 70 << 0;
    QTest::newRow("just above the picture") << -5 << 1;
    QTest::newRow("far above the picture") << -30 << 0;
}

void TestMoveEntry::towerViewClicks()
{
    QFETCH(int, y);
    QFETCH(int, count);
    FormFixture f;
    TForm1& form = f.form();
    setPosition(form, "c3:1,2,3");
    form.ImageWallMouseUp(50); // nothing picked: nothing happens
    QCOMPARE(form.GameState.SelCount, 0);
    QVERIFY(!form.ImageWall->hasCanvas());

    clickSquare(form, "c3");
    form.ImageWallMouseUp(y);
    QCOMPARE(form.GameState.SelCount, count ? count : 3);
    if (count) {
        const QImage& view = form.ImageWall->canvas();
        QCOMPARE(view.pixel(2, 0), kRed);
        QCOMPARE(view.pixel(97, count * 21 - 1), kRed);
        QVERIFY(view.pixel(50, count * 21) != kRed);
    } else {
        QVERIFY(!form.ImageWall->hasCanvas());
    }
}

void TestMoveEntry::tallTowerShowsFifteen()
{
    FormFixture f;
    TForm1& form = f.form();
    setPosition(form, "c3:1,2,3,4,5,1,2,3,1,2,3,4,5,1,2,3,1,2,3,4");
    clickSquare(form, "c3");
    QCOMPARE(form.GameState.SelCount, 20);
    form.ImageWallMouseUp(314);
    QCOMPARE(form.GameState.SelCount, 15);
    QCOMPARE(stripsShown(form), 15);
}

void TestMoveEntry::castlingRedrawsPartner()
{
    FormFixture f;
    TForm1& form = f.form();
    form.MoveToClipboard->trigger();
    setPosition(form, "e1:15 h1:11 e8:35");
    playMove(form, "e1", "g1");
    QCOMPARE(rowsOf(form.MoveRecord), (QList<QStringList> {{"1", "0 - 0"}}));
    const QImage& board = form.Image1->canvas();
    const TPixel h1 = CellOrigin(8, 1, false);
    const TPixel f1 = CellOrigin(6, 1, false);
    // Both are white squares: h1 lost its disc's rim, f1 has one now.
    QCOMPARE(board.pixel(h1.x + 33, h1.y + 4), kWhite);
    QVERIFY(qGray(board.pixel(f1.x + 33, f1.y + 4)) < 40);
    QCOMPARE(board.pixel(f1.x + 1, f1.y + 1), kWhite);
}

void TestMoveEntry::promotionThroughTheWindow()
{
    FormFixture f;
    TForm1& form = f.form();
    setPosition(form, "c7:21,3 e1:15 e8:35");
    clickSquare(form, "c7");
    clickStrip(form, 3);
    clickSquare(form, "c8");
    QCOMPARE(form.GameState.Board(3, 8).Top(), 8);
    QCOMPARE(form.GameState.Board(3, 7).Top(), 21);
    QCOMPARE(rowsOf(form.MoveRecord), (QList<QStringList> {{"1", "c7(1) - c8"}}));
    // A promoted type-3 warrior looks like the type-3 piece.
    // (c8 and d1 are both white squares.)
    form.GameState.Board(4, 1).Count = 1;
    form.GameState.Board(4, 1).Stack(1) = 13;
    form.DrawCell(4, 1, false);
    const QImage& canvas = form.Image1->canvas();
    const TPixel c8 = CellOrigin(3, 8, false);
    const TPixel d1 = CellOrigin(4, 1, false);
    QCOMPARE(canvas.copy(c8.x, c8.y, 66, 66), canvas.copy(d1.x, d1.y, 66, 66));
}

// Black's half-move with an empty record breaks an invariant: the handler
// is abandoned with the internal error, the window goes on.
void TestMoveEntry::internalErrorAbandonsMove()
{
    FormFixture f;
    TForm1& form = f.form();
    form.GameState.MoveNumber = 2;
    playMove(form, "e7", "e5");
    QCOMPARE(f.errors, QStringList {QStringLiteral("Assertion failure (Unit1, line 412)")});
    QCOMPARE(form.GameState.MoveNumber, 2);
    QVERIFY(form.MoveRecord.empty());
    form.New->trigger();
    playMove(form, "e2", "e4");
    QCOMPARE(form.GameState.MoveNumber, 2);
    QCOMPARE(form.MoveRecord.size(), std::size_t(1));
}

QTEST_MAIN(TestMoveEntry)
#include "tst_moveentry.moc"
