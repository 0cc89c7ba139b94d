// SPDX-License-Identifier: GPL-3.0-or-later

#include "tests/windowhelpers.h"

#include <QApplication>
#include <QPainter>

// The window on a 200 % screen: everything painted in code is drawn at the
// screen's pixel ratio, in the same logical places.
class TestHiDpi : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase() { configureTestApplication(); }
    void sharpAtRatioTwo();
    void layoutAndMovesUnchanged();
    void placedOnTheScreen();
};

namespace
{

const QRgb kGrey = qRgb(198, 198, 198);

// Pixels along a row that are neither the square's grey nor the disc's
// white nor the rim's black: the shades an edge is smeared over.
int smearedPixels(const QImage& image, int y, int from, int to)
{
    int n = 0;
    for (int x = from; x < to; ++x) {
        const QRgb c = image.pixel(x, y) & 0xffffff;
        const QRgb black = 0, white = 0xffffff, grey = kGrey & 0xffffff;
        if (c != black && c != white && c != grey)
            ++n;
    }
    return n;
}

} // namespace

// The left rim of the White warrior on a2 (a grey square), along the row
// through the disc's middle: at ratio 2 it is smeared over no more device
// pixels than the same rim drawn at ratio 1.
void TestHiDpi::sharpAtRatioTwo()
{
    FormFixture f;
    TForm1& form = f.form();
    QCOMPARE(form.devicePixelRatioF(), 2.0);
    const QImage shown = form.Image1->grab().toImage();
    QCOMPARE(shown.size(), QSize(1056, 1056));
    const TPixel a2 = CellOrigin(1, 2, false);
    const int atRatioTwo = smearedPixels(shown, (a2.y + 33) * 2, a2.x * 2, (a2.x + 20) * 2);

    QImage reference(66, 66, QImage::Format_ARGB32_Premultiplied);
    reference.fill(kGrey);
    {
        QPainter p(&reference);
        makePieceList(false, 1).draw(p, 0, 0, 0);
    }
    const int atRatioOne = smearedPixels(reference, 33, 0, 20);
    QVERIFY(atRatioOne > 0);
    QVERIFY2(atRatioTwo <= atRatioOne, qPrintable(QStringLiteral("%1 > %2").arg(atRatioTwo).arg(atRatioOne)));

    QCOMPARE(form.ImageWall->canvas().devicePixelRatio(), 2.0);
    QCOMPARE(form.ImageWall->canvas().size(), QSize(200, 630));
}

void TestHiDpi::layoutAndMovesUnchanged()
{
    FormFixture f;
    TForm1& form = f.form();
    QCOMPARE(form.Image1->geometry(), QRect(25, 8, 528, 528));
    QCOMPARE(form.ImageWall->geometry(), QRect(568, 24, 100, 315));
    playMove(form, "e2", "e4");
    QCOMPARE(form.GameState.Board(5, 4).Top(), 5);
    clickSquare(form, "d7");
    clickStrip(form, 5);
    QCOMPARE(form.GameState.SelCount, 1);
    clickSquare(form, "d5");
    QCOMPARE(rowsOf(form.MoveRecord), (QList<QStringList> {{"1", "e2 - e4", "d7 - d5"}}));
    // The blue frame of a picked square lies on its logical edge.
    clickSquare(form, "d5");
    const TPixel d5 = CellOrigin(4, 5, false);
    const QImage shown = form.Image1->grab().toImage();
    QCOMPARE(shown.pixel(d5.x * 2, d5.y * 2), qRgb(0, 0, 255));
    QVERIFY(shown.pixel(d5.x * 2 + 6, d5.y * 2 + 6) != qRgb(0, 0, 255));
}

// The screen here is smaller than the window at 200 %: its top-left corner,
// where the caption and the menu bar are, stays on the screen.
void TestHiDpi::placedOnTheScreen()
{
    FormFixture f;
    TForm1& form = f.form();
    const QRect free = form.screen()->availableGeometry();
    QVERIFY(free.height() < form.height());
    QCOMPARE(form.frameGeometry().topLeft(), free.topLeft());
}

int main(int argc, char** argv)
{
    qputenv("QT_SCALE_FACTOR", "2");
    QApplication app(argc, argv);
    TestHiDpi test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_hidpi.moc"
