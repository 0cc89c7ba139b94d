// SPDX-License-Identifier: GPL-3.0-or-later

// The handbook: opened by F1 and by "Помощь → Руководство", made only then;
// every picture it names is linked into the program and shows, every
// picture linked in is named, and every chapter it lists is there.
#include "tests/windowhelpers.h"
#include "ui/handbookfiles.h"

#include <QApplication>
#include <QHash>
#include <QRegularExpression>
#include <QSet>
#include <QTextBrowser>

namespace
{

QString page()
{
    for (const THandbookFile& file : HandbookFiles())
        if (QLatin1String(file.Name) == QLatin1String("index.html"))
            return QString::fromUtf8(reinterpret_cast<const char*>(file.Data), qsizetype(file.Size));
    return {};
}

QImage linkedPicture(const QString& name)
{
    for (const THandbookFile& file : HandbookFiles())
        if (QLatin1String(file.Name) == name)
            return QImage::fromData(
                QByteArray::fromRawData(reinterpret_cast<const char*>(file.Data), qsizetype(file.Size)),
                "PNG");
    return {};
}

QStringList captured(const QString& text, const QString& pattern)
{
    QStringList found;
    const QRegularExpression re(pattern);
    for (auto it = re.globalMatch(text); it.hasNext();)
        found << it.next().captured(1);
    return found;
}

} // namespace

class TestHandbook : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase() { configureTestApplication(); }
    void opens_data();
    void opens();
    void keepsItsPlace();
    void escapeCloses();
    void everyPictureShows();
    void picturesAtTheirOwnSize();
    void pictureAtEveryScale_data();
    void pictureAtEveryScale();
    void everyChapterIsThere();
};

// Opened first over the middle of the board's window; then where the user
// left it, at every later opening.
void TestHandbook::keepsItsPlace()
{
    FormFixture f;
    TForm1& form = f.form();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    form.Manual->trigger();
    THandbook& handbook = f.windows->Handbook();
    QTRY_VERIFY(handbook.isVisible());
    QCOMPARE(handbook.pos(), form.geometry().center() - handbook.rect().center());
    const QPoint left = handbook.pos() + QPoint(-40, 30);
    handbook.move(left);
    for (int i = 0; i < 2; ++i) {
        handbook.close();
        QVERIFY(!handbook.isVisible());
        form.Manual->trigger();
        QTRY_VERIFY(handbook.isVisible());
        QCOMPARE(handbook.pos(), left);
    }
}

// Esc closes the handbook, wherever its focus is.
void TestHandbook::escapeCloses()
{
    FormFixture f;
    TForm1& form = f.form();
    QVERIFY(QTest::qWaitForWindowActive(&form));
    for (int i = 0; i < 2; ++i) {
        form.Manual->trigger();
        THandbook& handbook = f.windows->Handbook();
        QVERIFY(QTest::qWaitForWindowActive(&handbook));
        handbook.HandbookText->setFocus();
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
        QTRY_VERIFY(!handbook.isVisible());
    }
}

void TestHandbook::opens_data()
{
    QTest::addColumn<bool>("byKey");
    QTest::newRow("F1") << true;
    QTest::newRow("Помощь → Руководство") << false;
}

void TestHandbook::opens()
{
    QFETCH(bool, byKey);
    FormFixture f;
    TForm1& form = f.form();
    QVERIFY(QTest::qWaitForWindowActive(&form));
    // Nothing of the handbook is made until it is asked for.
    QVERIFY(!f.windows->hasHandbook());
    QVERIFY(!form.findChild<QTextBrowser*>());
    const auto open = [&] {
        if (byKey)
            QTest::keyClick(&form, Qt::Key_F1);
        else
            form.Manual->trigger();
    };
    open();
    QVERIFY(f.windows->hasHandbook());
    THandbook& handbook = f.windows->Handbook();
    QTRY_VERIFY(handbook.isVisible());
    QCOMPARE(handbook.windowTitle(), QStringLiteral("Руководство"));
    QCOMPARE(handbook.HandbookText->documentTitle(), QStringLiteral("Бурмоны: руководство"));
    // Closed and opened again, it is the same window, come back.
    handbook.close();
    QVERIFY(!handbook.isVisible());
    open();
    QTRY_VERIFY(handbook.isVisible());
    QCOMPARE(&f.windows->Handbook(), &handbook);
    // The About box keeps its entry, after the handbook's.
    QCOMPARE(form.Help->actions(), (QList<QAction*> {form.Manual, form.About}));
    QCOMPARE(caption(form.About), QStringLiteral("O..."));
}

void TestHandbook::everyPictureShows()
{
    const QStringList named = captured(page(), QStringLiteral("<img[^>]*src=\"([^\"]+)\""));
    QVERIFY(named.size() >= 5);
    QSet<QString> linked;
    for (const THandbookFile& file : HandbookFiles())
        if (QLatin1String(file.Name) != QLatin1String("index.html"))
            linked << QString::fromLatin1(file.Name);
    QCOMPARE(linked, QSet<QString>(named.begin(), named.end()));
    FormFixture f;
    THandbook& handbook = f.windows->Handbook();
    for (const QString& picture : named) {
        const QImage shown
            = handbook.HandbookText->loadResource(QTextDocument::ImageResource, QUrl(picture)).value<QImage>();
        QVERIFY2(!shown.isNull() && shown.width() >= 60 && shown.height() >= 60, qPrintable(picture));
        // A picture, not a blank: more than one colour in it.
        QSet<QRgb> colours;
        for (int y = 0; y < shown.height() && colours.size() < 3; y += 3)
            for (int x = 0; x < shown.width() && colours.size() < 3; x += 3)
                colours << shown.pixel(x, y);
        QVERIFY2(colours.size() >= 3, qPrintable(picture));
    }
}

// Each picture is drawn at twice the size the page shows it at, and shows
// only what it names: the window, the board, a row of pieces, a square or
// two and the tower view's strips, cut at their edges (no part of a
// neighbouring square). The handbook hands each to the page at its own
// size, at the pixels of the screen.
void TestHandbook::picturesAtTheirOwnSize()
{
    FormFixture f;
    TForm1& form = f.form();
    // The window as it is drawn offscreen, its outer size less a frame of a
    // pixel or two.
    const QSize window(875, 640);
    const QHash<QString, QSize> own = {
        {"window", window},
        {"board", QSize(kBoardPx, kBoardPx)},
        {"white-pieces", QSize(7 * kSquarePx, kSquarePx)},
        {"black-pieces", QSize(7 * kSquarePx, kSquarePx)},
        {"tower", QSize(kSquarePx, kSquarePx)},
        {"picked", QSize(kSquarePx, kSquarePx)},
        {"cursor", QSize(kSquarePx, kSquarePx)},
        {"last-move", QSize(kSquarePx, 3 * kSquarePx)},
        {"tower-view", QSize(form.ImageWall->width(), 3 * kStripPitch)},
        {"top-pieces", QSize(form.ImageWall->width(), 3 * kStripPitch)},
        {"review",
            QSize(form.TurnView->width(),
                form.TurnView->viewport()->geometry().top() + 3 * form.TurnView->rowHeight() + 1)},
    };
    const QRegularExpression img(
        QStringLiteral("<img src=\"pictures/([a-z0-9-]+)\\.png\" width=\"(\\d+)\" height=\"(\\d+)\"[^>]*>"));
    QStringList sized;
    for (auto it = img.globalMatch(page()); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        const QString name = m.captured(1);
        const QSize shown(m.captured(2).toInt(), m.captured(3).toInt());
        QVERIFY2(own.contains(name), qPrintable(name));
        if (name == QLatin1String("window")) {
            const QSize frame = window - shown;
            QVERIFY2(frame.width() >= 0 && frame.width() <= 4 && frame.height() >= 0 && frame.height() <= 4,
                qPrintable(QStringLiteral("%1 x %2").arg(shown.width()).arg(shown.height())));
        } else {
            QCOMPARE(shown, own.value(name));
        }
        const QString path = QStringLiteral("pictures/%1.png").arg(name);
        QCOMPARE(linkedPicture(path).size(), shown * kHandbookPictureRatio);
        const QImage handed = f.windows->Handbook()
                                  .HandbookText->loadResource(QTextDocument::ImageResource, QUrl(path))
                                  .value<QImage>();
        QCOMPARE(handed.deviceIndependentSize(), QSizeF(shown));
        QCOMPARE(handed.devicePixelRatio(), f.windows->Handbook().devicePixelRatioF());
        sized << name;
    }
    // Every picture the page names has its size.
    QCOMPARE(sized.size(), captured(page(), QStringLiteral("<img[^>]*src=\"([^\"]+)\"")).size());
    QVERIFY(sized.size() >= 5);
}

// At each scale a picture comes to the page with that many pixels to a
// unit: at 200 % the pixels drawn, at less reduced smoothly (a line one
// pixel wide of the drawing shows as grey, not as every other pixel).
void TestHandbook::pictureAtEveryScale_data()
{
    QTest::addColumn<qreal>("ratio");
    QTest::newRow("100 %") << 1.0;
    QTest::newRow("125 %") << 1.25;
    QTest::newRow("150 %") << 1.5;
    QTest::newRow("200 %") << 2.0;
}

void TestHandbook::pictureAtEveryScale()
{
    QFETCH(qreal, ratio);
    // Black lines one pixel wide on every other column of white.
    QImage drawn(40, 20, QImage::Format_RGB32);
    drawn.fill(Qt::white);
    for (int x = 0; x < drawn.width(); x += 2)
        for (int y = 0; y < drawn.height(); ++y)
            drawn.setPixel(x, y, qRgb(0, 0, 0));
    QImage shown = HandbookPictureAt(drawn, ratio);
    // The page's 20 x 10 units, to the nearest pixel of the screen.
    QCOMPARE(shown.size(), QSize(qRound(20 * ratio), qRound(10 * ratio)));
    QCOMPARE(shown.devicePixelRatio(), ratio);
    if (ratio == 2.0) {
        shown.setDevicePixelRatio(1);
        QCOMPARE(shown.convertToFormat(drawn.format()), drawn);
    } else {
        // Not a column of black or of white kept whole: every line is
        // spread over its neighbours.
        const QRgb middle = shown.pixel(shown.width() / 2, shown.height() / 2) & 0xffffff;
        QVERIFY2(middle != 0 && middle != 0xffffff, qPrintable(QString::number(middle, 16)));
    }
}

// Every entry of the contents leads to a chapter, and the chapters are the
// ones a player reads in order.
void TestHandbook::everyChapterIsThere()
{
    const QString text = page();
    const QStringList links = captured(text, QStringLiteral("<a href=\"#([^\"]+)\""));
    const QStringList anchors = captured(text, QStringLiteral("<a name=\"([^\"]+)\""));
    QCOMPARE(links, anchors);
    QCOMPARE(captured(text, QStringLiteral("<h2>(?:<a name=\"[^\"]+\"></a>)?\\d\\. ([^<]+)</h2>")),
        (QStringList {"Доска и фигуры", "Как ходить", "Отмена и возврат хода", "Сохранение и открытие партий",
            "Игра с клавиатуры и экранный диктор", "Игра по сети", "Игра через интернет", "Вид и размер"}));
}

QTEST_MAIN(TestHandbook)
#include "tst_handbook.moc"
