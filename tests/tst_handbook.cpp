// SPDX-License-Identifier: GPL-3.0-or-later

// The handbook: opened by F1 and by "Помощь → Руководство", made only then;
// every picture it names is linked into the program and shows, every
// picture linked in is named, and every chapter it lists is there.
#include "tests/windowhelpers.h"
#include "ui/handbookfiles.h"

#include <QApplication>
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
