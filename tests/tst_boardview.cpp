// SPDX-License-Identifier: GPL-3.0-or-later

#include "resources/artwork.h"
#include "tests/fixtures.h"
#include "tests/formfixture.h"
#include "ui/labels.h"
#include "ui/timage.h"

#include <QLabel>
#include <QPainter>
#include <QTest>

namespace
{
// Checks what the program draws and where: square geometry, board pixels, coordinates, the
// side-to-move indicator, window placement and the built-in artwork. The geometry rows compare
// plain numbers, while the drawing tests create a form through FormFixture, change its state, call
// its drawing methods and read pixels back from its canvases. Setting GameState alone is not
// enough for those tests; the redraw call has to come before the pixels are read. The artwork
// tests need no form and compare carried images with freshly drawn ones.
const QRgb kGrey = qRgb(198, 198, 198);
const QRgb kWhite = qRgb(255, 255, 255);
const QRgb kBlack = qRgb(0, 0, 0);

// Coordinates are relative to the board picture, so they can be added directly to what CellOrigin
// returns.
QRgb pixel(TForm1& form, int x, int y)
{
    return form.Image1->canvas().pixel(x, y);
}
// Antialiased strokes are black in their middle and nearly so beside it.
bool isInk(QRgb c)
{
    return qGray(c) < 40;
}
} // namespace

Q_DECLARE_METATYPE(TRectL)
Q_DECLARE_METATYPE(TPixel)

class TestBoardView : public QObject
{
    Q_OBJECT
private slots:
    // Qt Test runs this once before the first test, so the application is configured before any
    // form is created.
    void initTestCase() { configureTestApplication(); }
    void cellPlacement_data();
    void cellPlacement();
    void cellFrameRect_data();
    void cellFrameRect();
    void windowTopLeft_data();
    void windowTopLeft();
    void programIcon_data();
    void programIcon();
    void carriedArtworkIsTheDrawnOne();
    void boardPixels_data();
    void boardPixels();
    void towerAndEmptySquares();
    void lookAlikes_data();
    void lookAlikes();
    void coordinates_data();
    void coordinates();
    void fileLettersUnderColumns();
    void indicator();
};

void TestBoardView::cellPlacement_data()
{
    QTest::addColumn<bool>("reversed");
    QTest::addColumn<QString>("square");
    QTest::addColumn<int>("x");
    QTest::addColumn<int>("y");
    QTest::newRow("a1") << false << "a1" << 0 << 462;
    QTest::newRow("h8") << false << "h8" << 462 << 0;
    // From White, c5 lies at (3 - 1) * 66 = 132 across and (8 - 5) * 66 = 198 down. Turned, it
    // becomes (8 - 3) * 66 = 330 and (5 - 1) * 66 = 264.
    QTest::newRow("c5") << false << "c5" << 132 << 198;
    QTest::newRow("a1 turned") << true << "a1" << 462 << 0;
    QTest::newRow("h8 turned") << true << "h8" << 0 << 462;
    QTest::newRow("c5 turned") << true << "c5" << 330 << 264;
}

// Placement and its inverse, for every pixel corner of the square.
void TestBoardView::cellPlacement()
{
    QFETCH(bool, reversed);
    QFETCH(QString, square);
    QFETCH(int, x);
    QFETCH(int, y);
    const TSquare s = sq(square.toLatin1().constData());
    QCOMPARE(CellOrigin(s.file, s.rank, reversed), (TPixel {x, y}));
    // A square covers offsets 0 to 65, so 65 is its last pixel and 66 would already belong to the
    // next square.
    for (const auto& [dx, dy] : {std::pair {0, 0}, {65, 0}, {0, 65}, {65, 65}})
        QCOMPARE(SquareAtPoint(x + dx, y + dy, reversed), s);
}

void TestBoardView::cellFrameRect_data()
{
    QTest::addColumn<int>("file");
    QTest::addColumn<int>("rank");
    QTest::addColumn<bool>("reversed");
    QTest::addColumn<int>("inflate");
    // The order is left, top, right, bottom, with right and bottom one past the last pixel, hence
    // 66 for a square that starts at 0.
    QTest::addColumn<QList<int>>("rect");
    QTest::newRow("a1") << 1 << 1 << false << 0 << QList<int> {0, 462, 66, 528};
    QTest::newRow("a1 shrunk") << 1 << 1 << false << -1 << QList<int> {1, 463, 65, 527};
    QTest::newRow("a1 turned") << 1 << 1 << true << 0 << QList<int> {462, 0, 528, 66};
    // Each edge moves out by 2 and nothing is clipped to the picture, so the top becomes -2 and
    // the right edge 530.
    QTest::newRow("h8 grown") << 8 << 8 << false << 2 << QList<int> {460, -2, 530, 68};
    // The turned square starts at ((8 - 4) * 66, (6 - 1) * 66) = (264, 330); shrinking by 1 moves
    // the near edges to 265 and 331 and the far ones to 329 and 395.
    QTest::newRow("d6 turned shrunk") << 4 << 6 << true << -1 << QList<int> {265, 331, 329, 395};
}

void TestBoardView::cellFrameRect()
{
    QFETCH(int, file);
    QFETCH(int, rank);
    QFETCH(bool, reversed);
    QFETCH(int, inflate);
    QFETCH(QList<int>, rect);
    QCOMPARE(CellFrameRect(file, rank, reversed, inflate), (TRectL {rect[0], rect[1], rect[2], rect[3]}));
}

void TestBoardView::boardPixels_data()
{
    QTest::addColumn<bool>("reversed");
    QTest::newRow("from White") << false;
    QTest::newRow("from Black") << true;
}

// The opening position as drawn: backgrounds at the corners of squares,
// the disc colour inside the rim, both sides in their rows.
void TestBoardView::boardPixels()
{
    QFETCH(bool, reversed);
    FormFixture f;
    TForm1& form = f.form();
    if (reversed)
        form.ReverseBoardActionExecute();
    // Finds a square's corner in the orientation under test, so the same offsets inside a square
    // serve both rows.
    auto origin = [&](const char* name) {
        const TSquare s = sq(name);
        return CellOrigin(s.file, s.rank, reversed);
    };
    const TPixel a1 = origin("a1");
    QCOMPARE(a1, reversed ? (TPixel {462, 0}) : (TPixel {0, 462}));
    // The corner pixel lies outside the round disc, so it shows the square's background even where
    // a piece stands.
    QCOMPARE(pixel(form, a1.x, a1.y), kGrey);
    QCOMPARE(pixel(form, a1.x + 33, a1.y + 8), kWhite); // inside the White disc, above the glyph
    QVERIFY(isInk(pixel(form, a1.x + 33, a1.y + 4))); // its rim
    const TPixel h1 = origin("h1");
    QCOMPARE(pixel(form, h1.x + 1, h1.y + 1), kWhite);
    const TPixel e8 = origin("e8");
    QCOMPARE(pixel(form, e8.x + 1, e8.y + 1), kWhite);
    QCOMPARE(pixel(form, e8.x + 33, e8.y + 8), kBlack); // the Black disc
    const TPixel d4 = origin("d4");
    QCOMPARE(pixel(form, d4.x + 33, d4.y + 33), kGrey); // empty: background only
    const TPixel e4 = origin("e4");
    QCOMPARE(pixel(form, e4.x + 33, e4.y + 33), kWhite);
}

void TestBoardView::towerAndEmptySquares()
{
    FormFixture f;
    TForm1& form = f.form();
    // A tower with a Black piece on top: the corner brackets and then the
    // Black disc over them.
    form.GameState.Board = boardFrom("d4:1,23 e5:15");
    form.RedrawBoard();
    const TPixel d4 = CellOrigin(4, 4, false);
    QCOMPARE(pixel(form, d4.x + 5, d4.y + 4), kBlack); // top-left bracket
    QCOMPARE(pixel(form, d4.x + 60, d4.y + 61), kBlack); // bottom-right bracket
    // The same spot is white on a White disc, so black here shows that the top piece, 23, is drawn
    // and not the 1 below it.
    QCOMPARE(pixel(form, d4.x + 33, d4.y + 8), kBlack); // Black disc
    QCOMPARE(pixel(form, d4.x + 33, d4.y + 2), kGrey); // background between bracket and disc
    const TPixel e5 = CellOrigin(5, 5, false);
    QCOMPARE(pixel(form, e5.x + 5, e5.y + 4), kGrey); // one piece: no frame
    // The square emptied again shows its background alone.
    form.GameState.Board = boardFrom("e5:15");
    // Only this one square is repainted, so DrawCell itself has to cover the old brackets and disc
    // with the background.
    form.DrawCell(4, 4, false);
    for (const auto& [x, y] : {std::pair {5, 4}, {33, 8}, {33, 33}})
        QCOMPARE(pixel(form, d4.x + x, d4.y + y), kGrey);
}

void TestBoardView::lookAlikes_data()
{
    QTest::addColumn<int>("a");
    QTest::addColumn<int>("b");
    QTest::addColumn<bool>("same");
    // A promoted warrior of type 3 is drawn like the piece of code 13. Type 5 is the exception: 10
    // must not look like the volkhv 15.
    QTest::newRow("promoted 3 is a 13") << 8 << 13 << true;
    QTest::newRow("warriors share the V") << 1 << 5 << true;
    QTest::newRow("promoted 5 is no volkhv") << 10 << 15 << false;
    QTest::newRow("Black promoted 3 is a 33") << 28 << 33 << true;
    QTest::newRow("Black promoted 5 is no volkhv") << 30 << 35 << false;
    QTest::newRow("promoted 5 differs from 14") << 10 << 14 << false;
    QTest::newRow("colours differ") << 13 << 33 << false;
}

void TestBoardView::lookAlikes()
{
    QFETCH(int, a);
    QFETCH(int, b);
    QFETCH(bool, same);
    FormFixture f;
    TForm1& form = f.form();
    // a1 and c1 are both grey.
    form.GameState.Board = boardFrom(QStringLiteral("a1:%1 c1:%2").arg(a).arg(b));
    form.RedrawBoard();
    const QImage& canvas = form.Image1->canvas();
    // The copies are the squares at x = 0 and x = 2 * 66 in the bottom row. With equal
    // backgrounds, any difference comes from the pieces.
    QCOMPARE(canvas.copy(0, 462, 66, 66) == canvas.copy(132, 462, 66, 66), same);
}

void TestBoardView::coordinates_data()
{
    QTest::addColumn<bool>("reversed");
    QTest::addColumn<QString>("ranks");
    QTest::addColumn<QString>("letters");
    QTest::newRow("from White") << false << "87654321"
                                << "ABCDEFGH";
    QTest::newRow("from Black") << true << "12345678"
                                << "HGFEDCBA";
}

void TestBoardView::coordinates()
{
    QFETCH(bool, reversed);
    QFETCH(QString, ranks);
    QFETCH(QString, letters);
    FormFixture f;
    TForm1& form = f.form();
    form.ShowCoordinates(reversed);
    for (int k = 0; k < 8; ++k) {
        // The rank labels are Label3 to Label10 from top to bottom, so k = 0 is the top row in
        // both orientations.
        auto* label = form.findChild<QLabel*>(QStringLiteral("Label%1").arg(k + 3));
        QVERIFY(label);
        QCOMPARE(label->text(), QString(ranks[k]));
        QCOMPARE(label->pos(), QPoint(8, 32 + 66 * k));
        // Level with the middle of its row (the board starts 8 pixels down).
        QVERIFY(qAbs(label->geometry().center().y() - (8 + 33 + 66 * k)) <= 3);
    }
    QString expected = QString(7, QLatin1Char(' ')) + letters[0];
    for (int i = 1; i < 8; ++i)
        expected += QString(14, QLatin1Char(' ')) + letters[i];
    // Seven blanks and a letter make 8 characters, and seven more groups of 14 blanks and a letter
    // add 105, for 113 in all.
    QCOMPARE(form.Label2->text().size(), 113);
    QCOMPARE(form.Label2->text(), expected);
}

// Each painted letter stands under the middle of its column, whatever the
// width of a space in the font.
void TestBoardView::fileLettersUnderColumns()
{
    FormFixture f;
    TForm1& form = f.form();
    const QImage image = form.Label2->grab().toImage();
    // The upper left pixel stands for the background, so no letter may reach that corner.
    const QRgb background = image.pixel(0, 0);
    QList<int> centres;
    int start = -1;
    // The loop goes one column past the image. That extra column counts as blank and closes a
    // letter that touches the right edge, while the inner condition keeps pixel() within bounds.
    for (int x = 0; x <= image.width(); ++x) {
        bool ink = false;
        for (int y = 0; x < image.width() && y < image.height(); ++y)
            ink = ink || image.pixel(x, y) != background;
        if (ink && start < 0)
            start = x;
        if (!ink && start >= 0) {
            // The letter covers columns start to x - 1; a run from 10 to 16 gives the centre 13.
            centres.append((start + x - 1) / 2);
            start = -1;
        }
    }
    // Each letter has to form one unbroken run of columns, and the count must be right before the
    // loop below indexes the list.
    QCOMPARE(centres.size(), 8);
    // Moves the board's left edge into the label's own coordinates, in which the centres were
    // measured.
    const int boardLeft = form.Image1->x() - form.Label2->x();
    for (int i = 0; i < 8; ++i)
        QVERIFY2(qAbs(centres[i] - (boardLeft + 33 + 66 * i)) <= 2, qPrintable(QString::number(centres[i])));
}

void TestBoardView::indicator()
{
    FormFixture f;
    TForm1& form = f.form();
    // Kept as a reference, so the reads after ShowStatus see the newly painted pixels.
    QImage& canvas = form.Image2->canvas();
    QCOMPARE(canvas.pixel(0, 0), kWhite);
    form.GameState.BlackToMove = true;
    // A known text is set first, so the last check can tell whether ShowStatus left the line
    // alone.
    form.Label15->setText(QStringLiteral("Статус: ваш ход"));
    form.ShowStatus();
    QCOMPARE(canvas.pixel(0, 0), kBlack);
    QCOMPARE(canvas.pixel(31, 31), kBlack);
    // The last row and column are never painted.
    QCOMPARE(canvas.pixel(32, 31), kWhite);
    QCOMPARE(canvas.pixel(31, 32), kWhite);
    // In local play the status line is left as it was.
    QCOMPARE(form.Label15->text(), QStringLiteral("Статус: ваш ход"));
}

void TestBoardView::windowTopLeft_data()
{
    QTest::addColumn<TRectL>("available");
    QTest::addColumn<int>("instance");
    QTest::addColumn<TPixel>("topLeft");
    const TRectL fullHd {0, 0, 1920, 1050};
    // 1920 x 1200 at 200 %, less a panel: smaller than the window.
    const TRectL halved {0, 27, 960, 600};
    // A window of 875 x 640 leaves 1045 and 410 pixels free; half of each, rounded down, gives 522
    // and 205.
    QTest::newRow("centred") << fullHd << 1 << TPixel {522, 205};
    QTest::newRow("second copy a step on") << fullHd << 2 << TPixel {554, 237};
    // Each further copy moves 32 pixels, wrapped at the free space plus one: 522 + 608 = 1130
    // becomes 84, and 205 + 608 = 813 becomes 402.
    QTest::newRow("many copies stay on the screen")
        << fullHd << 20 << TPixel {(522 + 19 * 32) % 1046, (205 + 19 * 32) % 411};
    QTest::newRow("taller than the screen: top edge in view") << halved << 1 << TPixel {42, 27};
    // Only the direction with room to spare is stepped: x goes from 42 to 74, while y stays at the
    // top edge, 27.
    QTest::newRow("taller, second copy") << halved << 2 << TPixel {74, 27};
    QTest::newRow("larger than the screen: corner in view") << TRectL {0, 0, 640, 480} << 1 << TPixel {0, 0};
    QTest::newRow("screen right of another") << TRectL {1920, 0, 3840, 1080} << 1 << TPixel {2442, 220};
}

void TestBoardView::windowTopLeft()
{
    QFETCH(TRectL, available);
    QFETCH(int, instance);
    QFETCH(TPixel, topLeft);
    const TPixel at = WindowTopLeft(available, 875, 640, instance);
    QCOMPARE(at.x, topLeft.x);
    QCOMPARE(at.y, topLeft.y);
    QVERIFY(at.x >= available.Left && at.y >= available.Top);
    // The far edge can be required only when the window fits at all; otherwise the near edge,
    // checked above, takes precedence.
    if (available.Right - available.Left >= 875)
        QVERIFY(at.x + 875 <= available.Right);
    if (available.Bottom - available.Top >= 640)
        QVERIFY(at.y + 640 <= available.Bottom);
}

void TestBoardView::programIcon_data()
{
    QTest::addColumn<int>("size");
    for (int size : {16, 22, 24, 32, 48, 64, 128, 256})
        QTest::addRow("%d px", size) << size;
}

// On a transparent ground, so that it sits on a dark panel; the disc's rim
// antialiased; the upright stroke of the cross covering whole pixels.
void TestBoardView::programIcon()
{
    QFETCH(int, size);
    const QImage icon = makeProgramIcon(size).convertToFormat(QImage::Format_ARGB32);
    QCOMPARE(icon.size(), QSize(size, size));
    for (const QPoint corner :
        {QPoint(0, 0), QPoint(size - 1, 0), QPoint(0, size - 1), QPoint(size - 1, size - 1)})
        QCOMPARE(qAlpha(icon.pixel(corner)), 0);
    int soft = 0;
    for (int x = 0; x < size / 2; ++x) {
        // The row lies an eighth of the size above the middle, and the scan over the left half
        // crosses the disc's rim once. Partly transparent pixels there are the antialiasing.
        const int alpha = qAlpha(icon.pixel(x, size / 2 - size / 8));
        soft += alpha > 0 && alpha < 255;
    }
    if (size >= 48)
        QVERIFY(soft > 0);
    // The stroke is 3 pixels wide at size 64 and scales from there: 32 gives 1.5, rounded to 2,
    // and 16 gives 0.75, rounded to 1.
    const int width = std::max(1, int(std::lround(3 * size / 64.0)));
    // An odd width is centred on a pixel's middle and an even one on a pixel boundary, so both
    // edges fall between pixels. At size 64 the centre is 32.5 and the stroke covers columns 31 to
    // 33.
    const double mid = width % 2 ? std::floor(size / 2.0) + 0.5 : std::round(size / 2.0);
    const int left = int(mid - width / 2.0);
    const int y = int(mid - std::round(24 * size / 64.0) / 2);
    for (int x = left; x < left + width; ++x)
        QCOMPARE(icon.pixel(x, y), qRgba(255, 255, 255, 255));
    // The neighbours on both sides must be pure opaque black, since a stroke off the pixel grid
    // would leave grey there.
    QCOMPARE(icon.pixel(left - 1, y), qRgba(0, 0, 0, 255));
    QCOMPARE(icon.pixel(left + width, y), qRgba(0, 0, 0, 255));
}

// What the program carries, drawn when it was built, is pixel for pixel
// what the drawing code makes now, each image in its place.
void TestBoardView::carriedArtworkIsTheDrawnOne()
{
    // Comparing two QImages also compares their formats, so both are brought to one format and
    // only the pixels decide.
    const auto same = [](const QImage& carried, const QImage& drawn) {
        return carried.convertToFormat(QImage::Format_ARGB32) == drawn.convertToFormat(QImage::Format_ARGB32);
    };
    for (const bool black : {false, true}) {
        const TImageList pieces = makePieceList(black);
        const TImageList drawnPieces = drawPieceList(black);
        // Equal counts come first, because the loop uses one index for both lists.
        QCOMPARE(pieces.count(), drawnPieces.count());
        for (int i = 0; i < pieces.count(); ++i)
            QVERIFY2(same(pieces.image(i), drawnPieces.image(i)), qPrintable(QStringLiteral("piece %1").arg(i)));
        const TImageList strips = makeStripList(black);
        const TImageList drawnStrips = drawStripList(black);
        QCOMPARE(strips.count(), drawnStrips.count());
        for (int i = 0; i < strips.count(); ++i)
            QVERIFY2(same(strips.image(i), drawnStrips.image(i)), qPrintable(QStringLiteral("strip %1").arg(i)));
    }
    for (const int size : kEmbeddedIconSizes)
        QVERIFY(same(makeProgramIcon(size), drawProgramIcon(size)));
    // The pixels are the program's own, not a copy drawn at start.
    QVERIFY(makePieceList(false).image(0).constBits() == makePieceList(false).image(0).constBits());
}

// The forms are widgets and are painted, so this test needs a full QApplication.
QTEST_MAIN(TestBoardView)
#include "tst_boardview.moc"
