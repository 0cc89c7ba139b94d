// SPDX-License-Identifier: GPL-3.0-or-later

// Playing without a mouse: the board has the keyboard from the start, the
// cursor moves as seen on the screen, and every key goes the way of the
// mouse, so a game by keys is the same game as by clicks; the overview's
// letters only speak.
#include "tests/windowhelpers.h"
#include "ui/access/announcer.h"
#include "ui/access/screenreaders.h"

#include <QApplication>
#include <QFileInfo>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QTextEdit>

namespace
{

qint64 fileSize(const QString& path)
{
    return QFileInfo::exists(path) ? QFileInfo(path).size() : -1;
}

void press(TForm1& form, Qt::Key key, Qt::KeyboardModifiers modifiers = {})
{
    QTest::keyClick(form.Image1, key, modifiers);
}

// Moves the cursor onto a square with the arrows, found from where the two
// squares are drawn.
void cursorTo(TForm1& form, const char* name)
{
    const TSquare target = sq(name);
    const bool turned = form.GameState.BoardReversed;
    const TSquare from = form.Image1->cursor();
    const TPixel a = CellOrigin(from.file, from.rank, turned);
    const TPixel b = CellOrigin(target.file, target.rank, turned);
    for (int dx = (b.x - a.x) / kSquarePx; dx != 0; dx += dx > 0 ? -1 : 1)
        press(form, dx > 0 ? Qt::Key_Right : Qt::Key_Left);
    for (int dy = (b.y - a.y) / kSquarePx; dy != 0; dy += dy > 0 ? -1 : 1)
        press(form, dy > 0 ? Qt::Key_Down : Qt::Key_Up);
    QCOMPARE(form.Image1->cursor(), target);
}

// One half-move of a test game: `strips` pieces from the top (0: the whole
// tower); "turn" as the source turns the board instead.
struct TStep {
    const char* from;
    const char* to;
    int strips;
};

void playByKeys(TForm1& form, const TStep& step)
{
    if (QByteArray(step.from) == "turn") {
        form.ReverseBoardAction->trigger();
        return;
    }
    cursorTo(form, step.from);
    press(form, Qt::Key_Return);
    const int height = form.GameState.Board(sq(step.from)).Count;
    for (int n = height; step.strips > 0 && n > step.strips; --n)
        press(form, Qt::Key_PageUp);
    cursorTo(form, step.to);
    press(form, Qt::Key_Space);
}

// The texts said to screen readers since the test began listening.
QStringList& saidTexts()
{
    static QStringList texts;
    return texts;
}

void hearSaid(QAccessibleEvent& event)
{
    if (event.type() == QAccessible::ObjectShow)
        if (auto* note = qobject_cast<TSpokenNote*>(event.object()))
            saidTexts() << note->text;
}

void playByClicks(TForm1& form, const TStep& step)
{
    if (QByteArray(step.from) == "turn") {
        form.ReverseBoardAction->trigger();
        return;
    }
    clickSquare(form, step.from);
    if (step.strips > 0)
        clickStrip(form, (step.strips - 1) * 21 + 10);
    clickSquare(form, step.to);
}

} // namespace

class TestKeyboard : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase()
    {
        configureTestApplication();
        setAccessListener(hearSaid);
    }
    void boardHasTheKeyboardUntouched();
    void tabGoesRound();
    void cursorFrameOnlyOnceUsed();
    void gameByKeysIsGameByClicks();
    void stripKeysAreStripClicks_data();
    void stripKeysAreStripClicks();
    void stripKeysWithoutPick();
    void escapeCancelsAsTheSourceClick();
    void refusedOutOfTurnAsByClick();
    void newGameBringsCursorHome();
    void shortcutsStillReachTheMenus();
    void heldEnterActsOnce();
    void overviewKeysOnlySpeak_data();
    void overviewKeysOnlySpeak();
    void overviewLettersLeftToOthers_data();
    void overviewLettersLeftToOthers();
};

// At start the board has the focus and looks exactly as it is drawn: no
// cursor until a key is used.
void TestKeyboard::boardHasTheKeyboardUntouched()
{
    FormFixture f;
    TForm1& form = f.form();
    QVERIFY(QTest::qWaitForWindowActive(&form));
    QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(form.Image1));
    QCOMPARE(form.Image1->cursor(), sq("a1"));
    QVERIFY(!form.Image1->cursorVisible());
    QCOMPARE(form.Image1->grab().toImage().convertToFormat(QImage::Format_RGB32), form.Image1->canvas());
    // A click moves no focus: typing in the chat goes on after a move.
    form.NetPlay->assumeState(TNetState::Connected);
    form.Edit1->setFocus();
    playMove(form, "e2", "e4");
    QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(form.Edit1));
}

void TestKeyboard::tabGoesRound()
{
    FormFixture f;
    TForm1& form = f.form();
    // A record to move through, and the chat controls offered.
    playMove(form, "e2", "e4");
    playMove(form, "d7", "d5");
    form.NetPlay->assumeState(TNetState::Connected);
    QVERIFY(QTest::qWaitForWindowActive(&form));
    const QList<QWidget*> expected {
        form.Image1, form.TurnView, form.btnSend, form.Edit1, form.btnClear, form.ChatMemo};
    QList<QWidget*> forth, back;
    form.Image1->setFocus();
    for (int i = 0; i < expected.size(); ++i) {
        forth << QApplication::focusWidget();
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    }
    QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(form.Image1));
    for (int i = 0; i < expected.size(); ++i) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab, Qt::ShiftModifier);
        back.prepend(QApplication::focusWidget());
    }
    QCOMPARE(forth, expected);
    QCOMPARE(back, expected);
    // Coming back by Tab is keyboard use: the cursor shows.
    QVERIFY(form.Image1->cursorVisible());
}

// The cursor's frame: only inside the cursor's square, in black and white,
// never the blue of the pick or the red of the strips; gone while another
// control has the focus.
void TestKeyboard::cursorFrameOnlyOnceUsed()
{
    FormFixture f;
    TForm1& form = f.form();
    QVERIFY(QTest::qWaitForWindowActive(&form));
    press(form, Qt::Key_Right); // b1
    press(form, Qt::Key_Up); // b2
    QVERIFY(form.Image1->cursorVisible());
    const QImage shown = form.Image1->grab().toImage().convertToFormat(QImage::Format_RGB32);
    const QImage& drawn = form.Image1->canvas();
    const TPixel b2 = CellOrigin(2, 2, false);
    const QRect square(b2.x, b2.y, kSquarePx, kSquarePx);
    int changed = 0;
    for (int y = 0; y < kBoardPx; ++y)
        for (int x = 0; x < kBoardPx; ++x)
            if (shown.pixel(x, y) != drawn.pixel(x, y)) {
                QVERIFY(square.adjusted(4, 4, -4, -4).contains(x, y));
                const QRgb p = shown.pixel(x, y);
                QVERIFY(p == qRgb(0, 0, 0) || p == qRgb(255, 255, 255));
                ++changed;
            }
    QVERIFY(changed > 100);
    // The cursor's square is the tower view's, as under the pointer.
    QCOMPARE(form.GameState.HoverCell, sq("b2"));

    form.TurnView->setFocus();
    QVERIFY(!form.Image1->cursorVisible());
    QCOMPARE(form.Image1->grab().toImage().convertToFormat(QImage::Format_RGB32), drawn);
}

// The same six half-moves, one of them partial, one onto a tower, some on a
// turned board: by keys alone and by clicks they give the same boards,
// records and snapshot files.
void TestKeyboard::gameByKeysIsGameByClicks()
{
    const QList<TStep> game {
        {"e2", "e4", 0},
        {"d7", "d5", 0},
        {"e4", "d5", 0}, // onto a tower
        {"turn", "", 0},
        {"c7", "c6", 0},
        {"d5", "d6", 1}, // the top piece of two
        {"turn", "", 0},
        {"g8", "f6", 0},
    };
    FormFixture byKeys;
    FormFixture byClicks;
    TForm1& k = byKeys.form();
    TForm1& c = byClicks.form();
    for (const TStep& step : game) {
        playByKeys(k, step);
        playByClicks(c, step);
        QVERIFY(k.GameState.Board == c.GameState.Board);
        QCOMPARE(rowsOf(k.MoveRecord), rowsOf(c.MoveRecord));
        QCOMPARE(fileSize(k.snapshotPath()), fileSize(c.snapshotPath()));
        QCOMPARE(k.Image1->canvas(), c.Image1->canvas());
        QCOMPARE(k.GameState.MoveNumber, c.GameState.MoveNumber);
    }
    QCOMPARE(rowsOf(k.MoveRecord),
        (QList<QStringList> {
            {"1", "e2 - e4", "d7 - d5"}, {"2", "e4 : d5", "c7 - c6"}, {"3", "d5(1) - d6", "g8 - f6"}}));
    QCOMPARE(fileSize(k.snapshotPath()), 6 * 8448);
    // The later fixture hears both windows' boxes: none was shown.
    QVERIFY(byClicks.messages.isEmpty() && byClicks.errors.isEmpty());
}

void TestKeyboard::stripKeysAreStripClicks_data()
{
    QTest::addColumn<QList<int>>("keys");
    QTest::addColumn<int>("strips");
    QTest::newRow("page up") << QList<int> {Qt::Key_PageUp} << 4;
    QTest::newRow("page up to one") << QList<int>(4, Qt::Key_PageUp) << 1;
    QTest::newRow("no fewer than one") << QList<int>(7, Qt::Key_PageUp) << 1;
    QTest::newRow("minus twice") << QList<int> {Qt::Key_Minus, Qt::Key_Minus} << 3;
    QTest::newRow("page down on the whole tower") << QList<int> {Qt::Key_PageDown} << 5;
    QTest::newRow("down and back") << QList<int> {Qt::Key_PageUp, Qt::Key_PageUp, Qt::Key_Plus} << 4;
}

// Page Up / Page Down (or - / +) choose as a click on a strip does: the same
// count, the same red frame, the same partial move.
void TestKeyboard::stripKeysAreStripClicks()
{
    QFETCH(QList<int>, keys);
    QFETCH(int, strips);
    const QString position = QStringLiteral("c3:1,2,3,4,5 c4:11,12 e1:15 e8:35");
    FormFixture byKeys;
    FormFixture byClicks;
    TForm1& k = byKeys.form();
    TForm1& c = byClicks.form();
    setPosition(k, position);
    setPosition(c, position);

    cursorTo(k, "c3");
    press(k, Qt::Key_Enter);
    for (int key : keys)
        press(k, Qt::Key(key));
    clickSquare(c, "c3");
    clickStrip(c, (strips - 1) * 21 + 10);
    QCOMPARE(k.GameState.SelCount, strips);
    QCOMPARE(k.ImageWall->canvas(), c.ImageWall->canvas());
    QCOMPARE(k.Image1->canvas(), c.Image1->canvas());

    cursorTo(k, "c4");
    press(k, Qt::Key_Return);
    clickSquare(c, "c4");
    QVERIFY(k.GameState.Board == c.GameState.Board);
    QCOMPARE(rowsOf(k.MoveRecord), rowsOf(c.MoveRecord));
    QCOMPARE(k.GameState.Board(sq("c4")).Count, 2 + strips);
}

void TestKeyboard::stripKeysWithoutPick()
{
    FormFixture f;
    TForm1& form = f.form();
    setPosition(form, "c3:1,2,3,4,5 e1:15 e8:35");
    cursorTo(form, "c3");
    const QImage view = form.ImageWall->canvas().copy();
    press(form, Qt::Key_PageUp);
    press(form, Qt::Key_PageDown);
    QVERIFY(!form.GameState.SelectionActive);
    QCOMPARE(form.GameState.SelCount, 0);
    QCOMPARE(form.ImageWall->canvas(), view);
}

// Escape with a tower picked is the release on the picked square: the entry
// ends with nothing played, as after the mouse's cancel.
void TestKeyboard::escapeCancelsAsTheSourceClick()
{
    FormFixture byKeys;
    FormFixture byClicks;
    TForm1& k = byKeys.form();
    TForm1& c = byClicks.form();
    const QImage before = k.Image1->canvas().copy();
    const qint64 snapshots = fileSize(k.snapshotPath());

    cursorTo(k, "b1");
    press(k, Qt::Key_Return);
    press(k, Qt::Key_Up);
    press(k, Qt::Key_Up); // b3: the pick stays on b1
    QVERIFY(k.GameState.SelectionActive);
    press(k, Qt::Key_Escape);
    clickSquare(c, "b1");
    clickSquare(c, "b1");

    QVERIFY(!k.GameState.SelectionActive);
    QCOMPARE(k.GameState.SelCount, 0);
    QCOMPARE(k.Image1->canvas(), before);
    QCOMPARE(k.ImageWall->canvas(), c.ImageWall->canvas());
    QCOMPARE(fileSize(k.snapshotPath()), snapshots);
    QVERIFY(k.MoveRecord.empty());
    // Escape with nothing picked does nothing.
    press(k, Qt::Key_Escape);
    QCOMPARE(k.Image1->canvas(), before);
    QVERIFY(byKeys.messages.isEmpty());
}

// In network play, keys when it is the peer's turn meet the same refusal
// as clicks, and nothing goes to the peer or the snapshot file.
void TestKeyboard::refusedOutOfTurnAsByClick()
{
    // One window at a time: a later fixture would hear the earlier one's boxes.
    QStringList said[2];
    QImage boards[2];
    qint64 kept[2] = {};
    for (int byKeys = 0; byKeys < 2; ++byKeys) {
        FormFixture f;
        TForm1& form = f.form();
        form.NetPlay->assumeState(TNetState::Connected);
        form.GameState.WaitingForPeer = true;
        const TBoard board = form.GameState.Board;
        if (byKeys) {
            cursorTo(form, "e2");
            press(form, Qt::Key_Return);
            cursorTo(form, "e4");
            press(form, Qt::Key_Return);
        } else {
            playMove(form, "e2", "e4");
        }
        said[byKeys] = f.messages;
        boards[byKeys] = form.Image1->canvas().copy();
        kept[byKeys] = fileSize(form.snapshotPath());
        QVERIFY(form.GameState.Board == board);
        QVERIFY(kept[byKeys] <= 0); // no board kept for Undo
        QVERIFY(!form.GameState.SelectionActive);
    }
    QCOMPARE(kept[1], kept[0]);
    QCOMPARE(said[1], QStringList {QStringLiteral("Сейчас не ваш ход.")});
    QCOMPARE(said[1], said[0]);
    QCOMPARE(boards[1], boards[0]);
}

// A new game starts the cursor from the bottom-left square again, and on a
// board turned for Black the bottom-left square is h8.
void TestKeyboard::newGameBringsCursorHome()
{
    FormFixture f;
    TForm1& form = f.form();
    cursorTo(form, "d4");
    form.NewGame->trigger();
    QCOMPARE(form.Image1->cursor(), sq("a1"));
    form.ReverseBoardAction->trigger();
    QCOMPARE(form.Image1->cursor(), sq("h8"));
    press(form, Qt::Key_Up);
    QCOMPARE(form.Image1->cursor(), sq("h7"));
    // Moved once, it stays on its square when the board turns.
    form.ReverseBoardAction->trigger();
    QCOMPARE(form.Image1->cursor(), sq("h7"));
}

// Keys with Ctrl are not the board's: the menu shortcuts still work while
// the board has the focus.
void TestKeyboard::shortcutsStillReachTheMenus()
{
    FormFixture f;
    TForm1& form = f.form();
    QVERIFY(QTest::qWaitForWindowActive(&form));
    QTest::keyClick(&form, Qt::Key_R, Qt::ControlModifier);
    QVERIFY(form.GameState.BoardReversed);
}

// A held Enter repeats; only its first press counts, so a pick is never
// completed (or cancelled) by a key left down. A held arrow goes on.
void TestKeyboard::heldEnterActsOnce()
{
    FormFixture f;
    TForm1& form = f.form();
    auto held = [&form](Qt::Key key) {
        QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, QString(), true);
        QApplication::sendEvent(form.Image1, &press);
    };
    cursorTo(form, "b1");
    press(form, Qt::Key_Return);
    held(Qt::Key_Return);
    held(Qt::Key_Escape);
    QVERIFY(form.GameState.SelectionActive);
    QCOMPARE(form.GameState.SelFrom, sq("b1"));
    held(Qt::Key_Up);
    held(Qt::Key_Up);
    QCOMPARE(form.Image1->cursor(), sq("b3"));
    held(Qt::Key_Return);
    QVERIFY(form.GameState.SelectionActive);
    press(form, Qt::Key_Return);
    QCOMPARE(rowsOf(form.MoveRecord), (QList<QStringList> {{"1", "b1 - b3"}}));
}

void TestKeyboard::overviewKeysOnlySpeak_data()
{
    QTest::addColumn<QChar>("letter");
    QTest::addColumn<QString>("said"); // the whole text, or how it starts (ending in "…")
    const QString rank = QStringLiteral("Горизонталь 2: a2: белый воин типа 1; b2: белый воин типа 2; …");
    const QString file
        = QStringLiteral("Вертикаль c: c1: белая бурмона типа 3; c2: белый воин типа 3; "
                         "от c3 до c6: пусто; c7: чёрный воин типа 3; c8: чёрная бурмона типа 3.");
    QTest::newRow("T") << QChar(u't') << "Ход белых.";
    QTest::newRow("L") << QChar(u'l') << "Последний полуход: чёрные, d7 - d5.";
    QTest::newRow("R") << QChar(u'r') << rank;
    QTest::newRow("F") << QChar(u'f') << file;
    QTest::newRow("W") << QChar(u'w') << "Белые на 16 полях: a1: бурмона типа 1; …";
    QTest::newRow("B") << QChar(u'b') << "Чёрные на 16 полях: d5: воин типа 4; a7: воин типа 1; …";
    QTest::newRow("Shift+B, or Caps Lock")
        << QChar(u'B') << "Чёрные на 16 полях: d5: воин типа 4; a7: воин типа 1; …";
    // The same keys on the Russian layout.
    QTest::newRow("Е") << QChar(u'е') << "Ход белых.";
    QTest::newRow("Д") << QChar(u'д') << "Последний полуход: чёрные, d7 - d5.";
    QTest::newRow("К") << QChar(u'к') << rank;
    QTest::newRow("А") << QChar(u'а') << file;
    QTest::newRow("Ц") << QChar(u'ц') << "Белые на 16 полях: a1: бурмона типа 1; …";
    QTest::newRow("И") << QChar(u'и') << "Чёрные на 16 полях: d5: воин типа 4; a7: воин типа 1; …";
}

// Each letter of the overview says its words once, at once, for the
// cursor's square, with a tower picked; the cursor, the pick, the board,
// the record, the snapshots and both pictures stay as they were, and the
// move goes on from the pick. Held down, the letter says nothing more.
void TestKeyboard::overviewKeysOnlySpeak()
{
    QFETCH(QChar, letter);
    QFETCH(QString, said);
    FormFixture f;
    TForm1& form = f.form();
    playMove(form, "e2", "e4");
    playMove(form, "d7", "d5");
    cursorTo(form, "c2");
    press(form, Qt::Key_Return);
    QVERIFY(form.GameState.SelectionActive);
    const TGameState before = form.GameState;
    const QImage board = form.Image1->grab().toImage();
    const QImage tower = form.ImageWall->canvas().copy();
    const qint64 snapshots = fileSize(form.snapshotPath());
    const QList<QStringList> record = rowsOf(form.MoveRecord);

    saidTexts().clear();
    typeLetter(form.Image1, letter);
    QKeyEvent held(QEvent::KeyPress, letter.toUpper().unicode(), Qt::NoModifier, QString(letter), true);
    QApplication::sendEvent(form.Image1, &held);
    QCOMPARE(saidTexts().size(), 1);
    if (said.endsWith(QChar(u'…')))
        QVERIFY2(saidTexts()[0].startsWith(said.chopped(1)), qPrintable(saidTexts()[0]));
    else
        QCOMPARE(saidTexts()[0], said);

    QCOMPARE(form.Image1->cursor(), sq("c2"));
    QVERIFY(form.GameState.Board == before.Board);
    QCOMPARE(form.GameState.MoveNumber, before.MoveNumber);
    QVERIFY(form.GameState.SelectionActive);
    QCOMPARE(form.GameState.SelFrom, before.SelFrom);
    QCOMPARE(form.GameState.SelCount, before.SelCount);
    QCOMPARE(form.GameState.HoverCell, before.HoverCell);
    QCOMPARE(form.GameState.BoardReversed, before.BoardReversed);
    QCOMPARE(form.Image1->grab().toImage(), board);
    QCOMPARE(form.ImageWall->canvas(), tower);
    QCOMPARE(fileSize(form.snapshotPath()), snapshots);
    QCOMPARE(rowsOf(form.MoveRecord), record);
    QVERIFY(f.messages.isEmpty());

    cursorTo(form, "c4");
    press(form, Qt::Key_Return);
    QCOMPARE(rowsOf(form.MoveRecord).last(), (QStringList {"2", "c2 - c4"}));
}

void TestKeyboard::overviewLettersLeftToOthers_data()
{
    QTest::addColumn<QChar>("letter");
    QTest::addColumn<int>("modifiers");
    QTest::addColumn<bool>("turned");
    QTest::newRow("Ctrl+R turns the board") << QChar(u'r') << int(Qt::ControlModifier) << true;
    QTest::newRow("Ctrl+К") << QChar(u'к') << int(Qt::ControlModifier) << false;
    QTest::newRow("Alt+F") << QChar(u'f') << int(Qt::AltModifier) << false;
    QTest::newRow("a letter of no key") << QChar(u'x') << 0 << false;
    QTest::newRow("a Cyrillic letter of no key") << QChar(u'я') << 0 << false;
}

// Letters with Ctrl or Alt are the window's and the menus', and letters
// the board has no words for are nobody's: none of them says anything.
void TestKeyboard::overviewLettersLeftToOthers()
{
    QFETCH(QChar, letter);
    QFETCH(int, modifiers);
    QFETCH(bool, turned);
    FormFixture f;
    TForm1& form = f.form();
    QVERIFY(QTest::qWaitForWindowActive(&form));
    saidTexts().clear();
    typeLetter(form.Image1, letter, Qt::KeyboardModifiers(modifiers));
    QVERIFY2(saidTexts().isEmpty(), qPrintable(saidTexts().join(QLatin1Char('|'))));
    QCOMPARE(form.GameState.BoardReversed, turned);
}

QTEST_MAIN(TestKeyboard)
#include "tst_keyboard.moc"
