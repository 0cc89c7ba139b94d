// SPDX-License-Identifier: GPL-3.0-or-later

// The window's labels, which keep the layout of their texts, against
// QLabel: the same size and the same pixels, for the texts the windows show
// and for those QLabel is left to draw, in a light and a dark scheme, in an
// active window and one in the background, after their texts and faces
// change. Run at several scales of the screen (tests/CMakeLists.txt).
#include "ui/application.h"
#include "ui/labels.h"
#include "ui/programstyle.h"

#include <QApplication>
#include <QLineEdit>
#include <QTest>

namespace
{

// A dark desktop scheme: light text on dark grounds.
QPalette darkScheme()
{
    QPalette p(QColor(0x424245), QColor(0x222020));
    p.setColor(QPalette::WindowText, QColor(0xffffff));
    p.setColor(QPalette::Inactive, QPalette::WindowText, QColor(0xd0d0d0));
    return p;
}

QImage shown(QWidget& widget)
{
    return widget.grab().toImage().convertToFormat(QImage::Format_RGB32);
}

// A window holding the label and QLabel, each with the same text and face,
// and a line to type in that has the focus.
struct TPair {
    QWidget window;
    TTextLabel* ours;
    QLabel* qt;
    TPair(const QFont& font, int topMargin)
    {
        window.resize(300, 80);
        ours = new TTextLabel(&window);
        qt = new QLabel(&window);
        for (QLabel* label : {static_cast<QLabel*>(ours), qt}) {
            label->setFont(font);
            label->setContentsMargins(0, topMargin, 0, 0);
        }
        ours->move(4, 8);
        qt->move(4, 40);
        (new QLineEdit(&window))->move(200, 40);
        window.show();
    }
    // Both show the text, each sized to it: QLabel by its own hint.
    void show(const QString& text)
    {
        setAutoText(ours, text);
        qt->setText(text);
        qt->resize(qt->sizeHint());
    }
};

} // namespace

class TestLabels : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase() { configureApplication(*qApp); }
    void looksAsQLabel_data();
    void looksAsQLabel();
};

void TestLabels::looksAsQLabel_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("pixelSize");
    QTest::addColumn<bool>("bold");
    QTest::addColumn<int>("topMargin");
    const struct {
        const char* name;
        const char* text;
    } texts[] = {
        {"the turn's caption", "Ход:"},
        {"White's turn", "белых"},
        {"Black's turn", "чёрных"},
        {"waiting", "Статус: ожидание хода противника"},
        {"your turn", "Статус: ваш ход"},
        {"the tower's caption", "Состав башни:"},
        {"the record's caption", "История ходов:"},
        {"a digit", "8"},
        {"the version", "Версия: 0.67"},
        {"two lines, left to QLabel", "Ход:\nбелых"},
        {"markup, left to QLabel", "<b>Ход</b>"},
        {"a shortcut's mark, left to QLabel", "С&татус"},
        {"spaces around, left to QLabel", "  Ход:  "},
        {"right to left, left to QLabel", "שלום"},
    };
    for (const auto& t : texts) {
        QTest::addRow("%s, 11 px", t.name) << QString::fromUtf8(t.text) << 11 << false << 0;
        QTest::addRow("%s, 13 px bold", t.name) << QString::fromUtf8(t.text) << 13 << true << 0;
    }
    // The status line begins a row lower and draws its text a row higher.
    QTest::addRow("status line") << QStringLiteral("Статус: ваш ход") << 11 << false << -1;
}

void TestLabels::looksAsQLabel()
{
    QFETCH(QString, text);
    QFETCH(int, pixelSize);
    QFETCH(bool, bold);
    QFETCH(int, topMargin);
    for (const bool dark : {false, true}) {
        const QPalette before = QApplication::palette();
        if (dark)
            QApplication::setPalette(darkScheme());
        {
            TPair pair(ProgramFont(pixelSize, bold), topMargin);
            QVERIFY(QTest::qWaitForWindowActive(&pair.window));
            // Another text first: the label keeps the layouts of both.
            pair.show(QStringLiteral("Ход белых"));
            pair.show(text);
            QCOMPARE(pair.ours->size(), pair.qt->size());
            QVERIFY2(shown(*pair.ours) == shown(*pair.qt), dark ? "dark" : "light");
            // In a window in the background.
            QWidget other;
            other.show();
            other.activateWindow();
            QVERIFY(QTest::qWaitForWindowActive(&other));
            QVERIFY2(shown(*pair.ours) == shown(*pair.qt), "in the background");
            // A larger face is laid out anew.
            QFont larger = ProgramFont(pixelSize + 5, bold);
            pair.ours->setFont(larger);
            pair.qt->setFont(larger);
            pair.show(text);
            QCOMPARE(pair.ours->size(), pair.qt->size());
            QVERIFY2(shown(*pair.ours) == shown(*pair.qt), "a larger face");
        }
        QApplication::setPalette(before);
    }
}

QTEST_MAIN(TestLabels)
#include "tst_labels.moc"
