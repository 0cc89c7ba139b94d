// SPDX-License-Identifier: GPL-3.0-or-later

// The windows on a desktop of any scheme and font: every text readable on
// its background in a light and a dark scheme, and whole at a large desktop
// font.
#include "tests/windowhelpers.h"
#include "ui/programstyle.h"

#include <QAbstractButton>
#include <QApplication>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QStyle>
#include <QTemporaryDir>
#include <QTextBlock>
#include <QTextEdit>

#include <QPaintEvent>
#include <QScreen>

#include <cmath>
#include <functional>

namespace
{

double luminance(const QColor& c)
{
    auto channel = [](double v) { return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
    return 0.2126 * channel(c.redF()) + 0.7152 * channel(c.greenF()) + 0.0722 * channel(c.blueF());
}

double contrast(const QColor& a, const QColor& b)
{
    const double la = luminance(a), lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// A dark desktop scheme: light text on dark grounds.
QPalette darkScheme()
{
    QPalette p;
    p.setColor(QPalette::WindowText, QColor(0xffffff));
    p.setColor(QPalette::Button, QColor(0x424245));
    p.setColor(QPalette::Light, QColor(0x979797));
    p.setColor(QPalette::Midlight, QColor(0x5e5c5b));
    p.setColor(QPalette::Dark, QColor(0x302f2e));
    p.setColor(QPalette::Mid, QColor(0x4a4947));
    p.setColor(QPalette::Text, QColor(0xffffff));
    p.setColor(QPalette::BrightText, QColor(0xffffff));
    p.setColor(QPalette::ButtonText, QColor(0xffffff));
    p.setColor(QPalette::Base, QColor(0x3d3d3d));
    p.setColor(QPalette::Window, QColor(0x222020));
    p.setColor(QPalette::Shadow, QColor(0xe7e4e0));
    p.setColor(QPalette::Highlight, QColor(0x12608a));
    p.setColor(QPalette::HighlightedText, QColor(0xf9f9f9));
    p.setColor(QPalette::AlternateBase, QColor(0x5c5b5a));
    return p;
}

// The colour a widget's text is drawn on: its own ground when it fills it,
// else that of the nearest one below it that does, up to its window.
QColor groundOf(const QWidget* w)
{
    for (; w; w = w->parentWidget())
        if (w->autoFillBackground() || w->isWindow())
            return w->palette().color(w->backgroundRole());
    return {};
}

// Every text-bearing control of the three windows, with its text colour and
// ground.
struct TText {
    QString what;
    QColor ink;
    QColor ground;
};

QList<TText> textsOf(TWindows& windows)
{
    QList<TText> texts;
    for (QWidget* top :
        std::initializer_list<QWidget*> {&windows.Form1, &windows.AboutBox(), &windows.OKBottomDlg()}) {
        for (QLabel* label : top->findChildren<QLabel*>())
            if (label->isEnabled()
                && (!label->text().isEmpty() || label->objectName() == QStringLiteral("Label2")))
                texts.append(
                    {label->objectName(), label->palette().color(label->foregroundRole()), groundOf(label)});
        for (QAbstractButton* button : top->findChildren<QAbstractButton*>())
            if (button->isEnabled() && !button->text().isEmpty())
                texts.append({button->objectName(), button->palette().color(QPalette::ButtonText),
                    button->palette().color(QPalette::Button)});
        for (QWidget* edit : top->findChildren<QWidget*>())
            if (edit->isEnabled()
                && (qobject_cast<QLineEdit*>(edit) || qobject_cast<QAbstractItemView*>(edit)
                    || qobject_cast<QTextEdit*>(edit)))
                texts.append({edit->objectName(), edit->palette().color(QPalette::Text),
                    edit->palette().color(QPalette::Base)});
    }
    QMenuBar* bar = windows.Form1.menuBar();
    texts.append({QStringLiteral("menu bar"), bar->palette().color(QPalette::WindowText), groundOf(bar)});
    return texts;
}

} // namespace

class TestLook : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase() { configureTestApplication(); }
    void readableInEveryScheme_data();
    void readableInEveryScheme();
    void wholeAtALargeDesktopFont();
    void windowIsTheSchemesButtonFace_data();
    void windowIsTheSchemesButtonFace();
    void menuMarksVisible_data();
    void menuMarksVisible();
    void screenShowsWhatAWholePaintWould_data();
    void screenShowsWhatAWholePaintWould();
    void halfMoveRepaintsWhatChanged();
};

void TestLook::readableInEveryScheme_data()
{
    QTest::addColumn<bool>("dark");
    QTest::newRow("light") << false;
    QTest::newRow("dark") << true;
}

void TestLook::readableInEveryScheme()
{
    QFETCH(bool, dark);
    const QPalette before = QApplication::palette();
    QApplication::setPalette(dark ? darkScheme() : QApplication::style()->standardPalette());
    {
        FormFixture f;
        TForm1& form = f.form();
        // With a peer, so that the chat controls are offered: a withdrawn
        // control may well be dim.
        form.NetPlay->assumeState(TNetState::Connected);
        // A dark desktop gets a dark window, a light one a light window.
        QCOMPARE(luminance(groundOf(form.Label1)) < 0.2, dark);
        const QList<TText> texts = textsOf(*f.windows);
        QVERIFY(texts.size() > 20);
        for (const TText& t : texts)
            QVERIFY2(contrast(t.ink, t.ground) >= 4.5,
                qPrintable(QStringLiteral("%1: %2 on %3, %4 : 1")
                               .arg(t.what, t.ink.name(), t.ground.name())
                               .arg(contrast(t.ink, t.ground), 0, 'f', 2)));

        // The chat log's lines: an ordinary one in the scheme's text colour,
        // a notice red enough to stand out and readable on a dark log.
        form.AddChatNotice(QStringLiteral("[12:00:00] --- Сервер создан ---"), QColor(255, 0, 0), true);
        form.receiveChatLine("[12:00:01] Клиент: привет");
        const QColor base = form.ChatMemo->palette().color(QPalette::Base);
        QTextBlock block = form.ChatMemo->document()->begin();
        const QColor notice = block.begin().fragment().charFormat().foreground().color();
        QVERIFY(notice.hslHue() == 0 && notice.hslSaturation() > 200);
        QVERIFY(contrast(notice, base) >= (dark ? 4.5 : 3.9));
        block = block.next();
        const QTextCharFormat line = block.begin().fragment().charFormat();
        const QColor ink = line.hasProperty(QTextFormat::ForegroundBrush)
            ? line.foreground().color()
            : form.ChatMemo->palette().color(QPalette::Text);
        QVERIFY(contrast(ink, base) >= 4.5);
    }
    QApplication::setPalette(before);
}

// A desktop font of 16 px (about 12 pt) changes nothing in the windows,
// which are laid out in pixels: every text keeps its face and fits.
void TestLook::wholeAtALargeDesktopFont()
{
    const QFont before = QApplication::font();
    QFont desktop(QStringLiteral("DejaVu Sans"));
    desktop.setPixelSize(16);
    QApplication::setFont(desktop);
    {
        FormFixture f;
        TForm1& form = f.form();
        const QList<QWidget*> windows {&form, &f.windows->AboutBox(), &f.windows->OKBottomDlg()};
        for (QWidget* top : windows) {
            for (QLabel* label : top->findChildren<QLabel*>()) {
                const int px = label->font().pixelSize();
                QVERIFY2(px == 11 || px == 13, qPrintable(label->objectName()));
            }
            for (QAbstractButton* button : top->findChildren<QAbstractButton*>())
                QCOMPARE(button->font().pixelSize(), 11);
        }
        for (QMenu* menu : {form.MenuFile, form.Options, form.MenuHistory, form.Help})
            QCOMPARE(menu->font().pixelSize(), 11);
        QCOMPARE(form.menuBar()->font().pixelSize(), 11);
        QCOMPARE(cutTexts(form, windows), QStringList());
    }
    QApplication::setFont(before);
}

// The scheme a desktop theme hands over: the window takes the scheme's
// button face, and its text stays the scheme's own.
void TestLook::windowIsTheSchemesButtonFace_data()
{
    QTest::addColumn<QPalette>("scheme");
    QTest::newRow("light") << QApplication::style()->standardPalette();
    QTest::newRow("dark") << darkScheme();
}

void TestLook::windowIsTheSchemesButtonFace()
{
    QFETCH(QPalette, scheme);
    QPalette polished = scheme;
    TProgramStyle style;
    style.polish(polished);
    for (const QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        QCOMPARE(polished.color(group, QPalette::Window), scheme.color(group, QPalette::Button));
        QCOMPARE(polished.color(group, QPalette::WindowText), scheme.color(group, QPalette::WindowText));
        QCOMPARE(polished.color(group, QPalette::Base), scheme.color(group, QPalette::Base));
    }
    QVERIFY(contrast(polished.color(QPalette::WindowText), polished.color(QPalette::Window)) >= 4.5);
}

// Each entry with a check mark shows its box or radio mark, on or off, at
// 3 : 1 or more against the entry's ground, in a light and a dark scheme
// and while the entry is highlighted.
void TestLook::menuMarksVisible_data()
{
    readableInEveryScheme_data();
}

void TestLook::menuMarksVisible()
{
    QFETCH(bool, dark);
    const QPalette before = QApplication::palette();
    QApplication::setPalette(dark ? darkScheme() : QApplication::style()->standardPalette());
    {
        FormFixture f;
        TForm1& form = f.form();
        form.ReverseAfterTurn->trigger(); // one box on, the others off
        for (QMenu* menu : {form.Options, form.ScaleMenu}) {
            menu->popup(form.mapToGlobal(QPoint(40, 40)));
            QTRY_VERIFY(menu->isVisible());
            for (QAction* entry : menu->actions()) {
                if (!entry->isCheckable())
                    continue;
                for (bool highlighted : {false, true}) {
                    menu->setActiveAction(highlighted ? entry : nullptr);
                    const QImage shown = menu->grab().toImage();
                    const QRect r = menu->actionGeometry(entry);
                    QHash<QRgb, int> seen;
                    for (int y = r.top(); y <= r.bottom(); ++y)
                        for (int x = r.left(); x <= r.right(); ++x)
                            ++seen[shown.pixel(x, y)];
                    QRgb ground = 0;
                    for (auto it = seen.cbegin(); it != seen.cend(); ++it)
                        if (it.value() > seen.value(ground))
                            ground = it.key();
                    double best = 1;
                    for (int y = r.top(); y <= r.bottom(); ++y)
                        for (int x = r.left(); x < r.left() + 26; ++x)
                            best = std::max(best, contrast(QColor(shown.pixel(x, y)), QColor(ground)));
                    QVERIFY2(best >= 3, qPrintable(QStringLiteral("%1%2: %3 : 1")
                                                       .arg(entry->text(), highlighted ? " (highlighted)" : "")
                                                       .arg(best, 0, 'f', 2)));
                }
            }
            menu->hide();
        }
    }
    QApplication::setPalette(before);
}

namespace
{

// What the screen shows of a window: what its paints, whole or in part,
// left in its backing store.
QImage onScreen(QWidget& window)
{
    return window.screen()->grabWindow(window.winId()).toImage().convertToFormat(QImage::Format_RGB32);
}

// The same window painted anew, whole.
QImage paintedWhole(QWidget& window)
{
    return window.grab().toImage().convertToFormat(QImage::Format_RGB32);
}

// Every paint of the window's widgets, by name, with what was painted.
class TPaintLog : public QObject
{
public:
    explicit TPaintLog(QWidget& window)
    {
        window.installEventFilter(this);
        for (QWidget* w : window.findChildren<QWidget*>())
            w->installEventFilter(this);
    }
    QHash<QString, QRegion> painted;
    qint64 area(const QString& name) const
    {
        qint64 sum = 0;
        for (const QRect& r : painted.value(name))
            sum += qint64(r.width()) * r.height();
        return sum;
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Paint)
            painted[watched->objectName()] += static_cast<QPaintEvent*>(event)->region();
        return false;
    }
};

void settle()
{
    for (int i = 0; i < 3; ++i)
        QCoreApplication::processEvents();
}

} // namespace

// The window paints only what changed; what the screen shows after each
// step is still what painting the whole window would show.
void TestLook::screenShowsWhatAWholePaintWould_data()
{
    using TSteps = QList<std::function<void(TForm1&)>>;
    QTest::addColumn<TSteps>("steps");
    QTest::newRow("half-moves") << TSteps {[](TForm1& f) { playMove(f, "e2", "e4"); },
        [](TForm1& f) { playMove(f, "e7", "e5"); }};
    QTest::newRow("pick, strips, cancel")
        << TSteps {[](TForm1& f) { setPosition(f, "c3:1,21,2 e1:15 e8:35"); },
               [](TForm1& f) { clickSquare(f, "c3"); }, [](TForm1& f) { clickStrip(f, 25); },
               [](TForm1& f) { clickStrip(f, 5); }, [](TForm1& f) { clickSquare(f, "c3"); }};
    QTest::newRow("pointer over squares")
        << TSteps {[](TForm1& f) { QTest::mouseMove(f.Image1, squareCentre(f, "a1")); },
               [](TForm1& f) { QTest::mouseMove(f.Image1, squareCentre(f, "a2")); },
               [](TForm1& f) { QTest::mouseMove(f.Image1, squareCentre(f, "e3")); },
               [](TForm1& f) { QTest::mouseMove(f.Image1, squareCentre(f, "e7")); }};
    QTest::newRow("last move marked, then the next")
        << TSteps {[](TForm1& f) { f.ShowLastMove->trigger(); }, [](TForm1& f) { playMove(f, "e2", "e4"); },
               [](TForm1& f) { playMove(f, "e7", "e5"); }, [](TForm1& f) { f.UndoMove->trigger(); },
               [](TForm1& f) { f.ShowLastMove->trigger(); }};
    QTest::newRow("keyboard cursor")
        << TSteps {[](TForm1& f) { f.Image1->setFocus(); }, [](TForm1& f) { QTest::keyClick(f.Image1, Qt::Key_Up); },
               [](TForm1& f) { QTest::keyClick(f.Image1, Qt::Key_Right); },
               [](TForm1& f) { QTest::keyClick(f.Image1, Qt::Key_Return); },
               [](TForm1& f) { QTest::keyClick(f.Image1, Qt::Key_Up); },
               [](TForm1& f) { QTest::keyClick(f.Image1, Qt::Key_Return); },
               [](TForm1& f) { f.Edit1->setFocus(); }};
    QTest::newRow("undo, turn, new game")
        << TSteps {[](TForm1& f) { playMove(f, "d2", "d4"); }, [](TForm1& f) { f.UndoMove->trigger(); },
               [](TForm1& f) { f.ReverseBoard->trigger(); }, [](TForm1& f) { f.New->trigger(); }};
    QTest::newRow("network status") << TSteps {[](TForm1& f) { f.NetPlay->assumeState(TNetState::ServingClient); },
        [](TForm1& f) {
            f.GameState.WaitingForPeer = true;
            f.ShowStatus();
        },
        [](TForm1& f) {
            f.GameState.WaitingForPeer = false;
            f.ShowStatus();
        },
        [](TForm1& f) { f.NetPlay->assumeState(TNetState::Local); }};
}

void TestLook::screenShowsWhatAWholePaintWould()
{
    using TSteps = QList<std::function<void(TForm1&)>>;
    QFETCH(TSteps, steps);
    FormFixture f;
    TForm1& form = f.form();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    settle();
    QCOMPARE(onScreen(form), paintedWhole(form));
    for (qsizetype i = 0; i < steps.size(); ++i) {
        steps[i](form);
        settle();
        QVERIFY2(onScreen(form) == paintedWhole(form), qPrintable(QStringLiteral("after step %1").arg(i + 1)));
    }
}

// A half-move repaints its two squares, the strips of the tower view that
// changed, the row of the record and the labels whose text changed; a
// status line that changes repaints neither chat button, and a pointer
// moving within a square repaints nothing.
void TestLook::halfMoveRepaintsWhatChanged()
{
    FormFixture f;
    TForm1& form = f.form();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    playMove(form, "a2", "a3");
    settle();
    TPaintLog log(form);
    playMove(form, "g8", "f6");
    settle();
    QCOMPARE(log.painted.value(QStringLiteral("Image1")),
        QRegion(squareRect(form, "g8")) + QRegion(squareRect(form, "f6")));
    QVERIFY(log.area(QStringLiteral("ImageWall")) < 100 * 315 / 3);
    for (const char* untouched : {"btnClear", "btnSend", "ChatMemo", "Edit1", "Label1", "Label11", "Label13",
             "Label2", "Label3"})
        QVERIFY2(!log.painted.contains(QLatin1String(untouched)), untouched);

    log.painted.clear();
    const QPoint inside = squareCentre(form, "d4");
    QTest::mouseMove(form.Image1, inside);
    settle();
    log.painted.clear();
    QTest::mouseMove(form.Image1, inside + QPoint(5, 7));
    settle();
    QVERIFY(log.painted.isEmpty());

    form.NetPlay->assumeState(TNetState::ServingClient);
    settle();
    log.painted.clear();
    form.GameState.WaitingForPeer = !form.GameState.WaitingForPeer;
    form.ShowStatus();
    settle();
    QVERIFY(log.painted.contains(QStringLiteral("Label15")));
    QVERIFY(!log.painted.contains(QStringLiteral("btnClear")));
    QVERIFY(!log.painted.contains(QStringLiteral("btnSend")));
    QVERIFY(!form.Label15->geometry().intersects(form.btnClear->geometry()));
}

QTEST_MAIN(TestLook)
#include "tst_look.moc"
