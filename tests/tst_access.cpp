// SPDX-License-Identifier: GPL-3.0-or-later

// What a screen reader is told: the board as 64 named cells with the
// cursor's cell focused, the tower view in words, the names of the
// controls, the menu entries with their state, and what is said at once
// (each half-move, pick and drop, chat line and notice), each once.
#include "tests/spokenscenes.h"
#include "ui/access/announcer.h"
#include "ui/access/screenreaders.h"
#include "ui/boardkeys.h"

#include <QAccessible>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QTextEdit>

namespace
{

// What was told to screen readers, captured in place of the platform.
struct TToldEvent {
    QAccessible::Event type;
    QObject* object;
    int child;
    QString name;
};

QList<TToldEvent>& told()
{
    static QList<TToldEvent> events;
    return events;
}

void capture(QAccessibleEvent& event)
{
    QAccessibleInterface* iface = event.accessibleInterface();
    told().append({event.type(), event.object(), event.child(), iface ? iface->text(QAccessible::Name) : QString()});
}

QList<TToldEvent> toldOf(QObject* object, QAccessible::Event type)
{
    QList<TToldEvent> found;
    for (const TToldEvent& e : told())
        if (e.object == object && e.type == type)
            found << e;
    return found;
}

// What was said at once, in order: the notes shown to screen readers, by
// the name a screen reader reads from them.
QStringList said()
{
    QStringList texts;
    for (const TToldEvent& e : told())
        if (e.type == QAccessible::ObjectShow && qobject_cast<TSpokenNote*>(e.object)
            && QAccessible::queryAccessibleInterface(e.object)->role() == QAccessible::Notification)
            texts << e.name;
    return texts;
}

QString nameOf(QWidget* widget)
{
    return QAccessible::queryAccessibleInterface(widget)->text(QAccessible::Name);
}

void keys(TForm1& form, const QList<Qt::Key>& sequence)
{
    for (Qt::Key key : sequence)
        QTest::keyClick(form.Image1, key);
}

// The interface screen readers get for a menu's entry, through the menu.
QAccessibleInterface* entryInMenu(QMenu* menu, QAction* entry)
{
    QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(menu);
    return iface ? iface->child(int(menu->actions().indexOf(entry))) : nullptr;
}

} // namespace

class TestAccess : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase()
    {
        configureTestApplication();
        setAccessListener(capture);
    }
    void init() { told().clear(); }
    void boardIsAPaneOf64Cells();
    void cellNames_data();
    void cellNames();
    void oneSquarePerStep();
    void noCellFocusedElsewhere_data();
    void noCellFocusedElsewhere();
    void saidAtOnce_data();
    void saidAtOnce();
    void newGameSaysTheNewPosition();
    void menuEntriesSayTheirState();
    void menusKeepTheKeyboard();
    void towerViewInWords();
    void namesOfTheControls();
};

// The board answers as a table of 8 x 8 to whoever asks, but does not call
// itself one: a screen reader reads a table's whole row at each change of
// row, eight squares for one step.
void TestAccess::boardIsAPaneOf64Cells()
{
    FormFixture f;
    TForm1& form = f.form();
    QAccessibleInterface* board = QAccessible::queryAccessibleInterface(form.Image1);
    QVERIFY(board);
    QCOMPARE(board->role(), QAccessible::Pane);
    QCOMPARE(board->text(QAccessible::Name), QStringLiteral("Доска"));
    QCOMPARE(board->childCount(), 64);
    QAccessibleTableInterface* table = board->tableInterface();
    QVERIFY(table);
    QCOMPARE(table->rowCount(), 8);
    QCOMPARE(table->columnCount(), 8);
    QSet<QString> names;
    for (int i = 0; i < 64; ++i) {
        QAccessibleInterface* cell = board->child(i);
        QVERIFY(cell);
        QCOMPARE(cell->role(), QAccessible::Cell);
        QCOMPARE(cell->parent(), board);
        QCOMPARE(board->indexOfChild(cell), i);
        QCOMPARE(table->cellAt(i / 8, i % 8), cell);
        QCOMPARE(cell->tableCellInterface()->rowIndex(), i / 8);
        QCOMPARE(cell->tableCellInterface()->columnIndex(), i % 8);
        // Each cell lies where its square is drawn, and is found there.
        const QRect r = cell->rect();
        QCOMPARE(r.size(), QSize(kSquarePx, kSquarePx));
        QCOMPARE(r.topLeft(), form.Image1->mapToGlobal(QPoint(i % 8 * kSquarePx, i / 8 * kSquarePx)));
        QCOMPARE(board->childAt(r.center().x(), r.center().y()), cell);
        names << cell->text(QAccessible::Name);
        // Nothing rides on a cell's description: it would be read again
        // whenever the cell is reached.
        QCOMPARE(cell->text(QAccessible::Description), QString());
    }
    QCOMPARE(names.size(), 64);
    QCOMPARE(table->columnDescription(0), QStringLiteral("a"));
    QCOMPARE(table->rowDescription(0), QStringLiteral("8"));
}

void TestAccess::cellNames_data()
{
    QTest::addColumn<QString>("position"); // empty: the opening position
    QTest::addColumn<bool>("turned");
    QTest::addColumn<int>("row");
    QTest::addColumn<int>("column");
    QTest::addColumn<QString>("name");
    QTest::newRow("a1 bottom left") << QString() << false << 7 << 0 << "a1: белая бурмона типа 1";
    QTest::newRow("e2") << QString() << false << 6 << 4 << "e2: белый воин типа 5";
    QTest::newRow("e8") << QString() << false << 0 << 4 << "e8: чёрный волхв";
    QTest::newRow("empty d4") << QString() << false << 4 << 3 << "d4: пусто";
    QTest::newRow("turned: h8 bottom left") << QString() << true << 7 << 0 << "h8: чёрная бурмона типа 1";
    QTest::newRow("turned: d7") << QString() << true << 6 << 4 << "d7: чёрный воин типа 4";
    QTest::newRow("tower") << "e5:24,5,35 e1:15" << false << 3 << 4
                           << "e5: башня из 3: чёрный волхв, белый воин типа 5, чёрный воин типа 4";
}

void TestAccess::cellNames()
{
    QFETCH(QString, position);
    QFETCH(bool, turned);
    QFETCH(int, row);
    QFETCH(int, column);
    QFETCH(QString, name);
    FormFixture f;
    TForm1& form = f.form();
    if (!position.isEmpty())
        setPosition(form, position);
    if (turned)
        form.ReverseBoardAction->trigger();
    QAccessibleInterface* board = QAccessible::queryAccessibleInterface(form.Image1);
    QCOMPARE(board->tableInterface()->cellAt(row, column)->text(QAccessible::Name), name);
}

// Each arrow tells screen readers of the one cell it lands on, and that
// cell then reads its square; up and down as much as left and right.
void TestAccess::oneSquarePerStep()
{
    FormFixture f;
    TForm1& form = f.form();
    QVERIFY(QTest::qWaitForWindowActive(&form));
    QAccessibleInterface* board = QAccessible::queryAccessibleInterface(form.Image1);
    QCOMPARE(board->focusChild()->text(QAccessible::Name), QStringLiteral("a1: белая бурмона типа 1"));
    for (int i = 0; i < kArrowSteps.size(); ++i) {
        told().clear();
        QTest::keyClick(form.Image1, kArrowSteps[i]);
        const QList<TToldEvent> focus = toldOf(form.Image1, QAccessible::Focus);
        QCOMPARE(focus.size(), 1);
        QCOMPARE(focus[0].name, kArrowLandings[i]);
        QCOMPARE(focus[0].child, board->indexOfChild(board->focusChild()));
    }
    QAccessibleInterface* cell = board->focusChild();
    QVERIFY(cell->state().focused);
    QVERIFY(!board->child(CellIndexOf(sq("a1"), false))->state().focused);
    // The names follow the game.
    keys(form, {Qt::Key_Return, Qt::Key_Up, Qt::Key_Up, Qt::Key_Return});
    QCOMPARE(cell->text(QAccessible::Name), QStringLiteral("a2: пусто"));
    QCOMPARE(board->focusChild()->text(QAccessible::Name), QStringLiteral("a4: белый воин типа 1"));
}

// While the focus is elsewhere in the window, no cell of the board says it
// has it: a screen reader would take the board for the focused control.
void TestAccess::noCellFocusedElsewhere_data()
{
    QTest::addColumn<QString>("control");
    QTest::newRow("move record") << "TurnView";
    QTest::newRow("chat input") << "Edit1";
    QTest::newRow("chat log") << "ChatMemo";
}

void TestAccess::noCellFocusedElsewhere()
{
    QFETCH(QString, control);
    FormFixture f;
    TForm1& form = f.form();
    form.NetPlay->assumeState(TNetState::Connected); // the chat is offered
    QVERIFY(QTest::qWaitForWindowActive(&form));
    keys(form, {Qt::Key_Right, Qt::Key_Up});
    auto* target = form.findChild<QWidget*>(control);
    target->setFocus(Qt::TabFocusReason);
    QTRY_VERIFY(target->hasFocus());
    told().clear();
    // A half-move of the peer's meanwhile moves nothing into focus either.
    form.GameState.WaitingForPeer = true;
    QByteArray pending;
    clientRead(form, pending, MoveMessage(sq("c7"), sq("c5"), 1));
    QAccessibleInterface* board = QAccessible::queryAccessibleInterface(form.Image1);
    QCOMPARE(board->focusChild(), nullptr);
    for (int i = 0; i < 64; ++i)
        QVERIFY2(!board->child(i)->state().focused, qPrintable(board->child(i)->text(QAccessible::Name)));
    QVERIFY(!board->state().focused);
    QVERIFY(toldOf(form.Image1, QAccessible::Focus).isEmpty());
}

// What is said at once, in order, each once: the whole list is compared, so
// a text said twice fails as much as one not said.
void TestAccess::saidAtOnce_data()
{
    addSpokenSceneRows();
}

void TestAccess::saidAtOnce()
{
    QFETCH(QString, scene);
    QFETCH(QStringList, words);
    FormFixture f;
    TForm1& form = f.form();
    QVERIFY(readyForScene(form));
    told().clear();
    playSpokenScene(form, scene);
    QCOMPARE(said(), words);
    // The only refusal said by a box is the one of the half-move out of turn.
    QCOMPARE(f.messages.size(), scene == "d7-d5 out of turn" ? 1 : 0);
}

// After a new game the words are those of the new position: the cursor's
// square is told again, and nothing of the last game is left to be read.
void TestAccess::newGameSaysTheNewPosition()
{
    FormFixture f;
    TForm1& form = f.form();
    QVERIFY(QTest::qWaitForWindowActive(&form));
    keys(form, {Qt::Key_Right, Qt::Key_Right, Qt::Key_Right, Qt::Key_Right, Qt::Key_Up, Qt::Key_Return,
                   Qt::Key_Up, Qt::Key_Up, Qt::Key_Return});
    told().clear();
    form.NewGame->trigger();
    const QList<TToldEvent> focus = toldOf(form.Image1, QAccessible::Focus);
    QCOMPARE(focus.size(), 1);
    QCOMPARE(focus[0].name, QStringLiteral("a1: белая бурмона типа 1"));
    QAccessibleInterface* board = QAccessible::queryAccessibleInterface(form.Image1);
    QCOMPARE(board->text(QAccessible::Description), QString());
    QCOMPARE(board->child(CellIndexOf(sq("e4"), false))->text(QAccessible::Name), QStringLiteral("e4: пусто"));
    QCOMPARE(nameOf(form.Image2), QStringLiteral("Ход белых"));
    QVERIFY(said().isEmpty());
}

// An entry with a check mark says whether it is on, and is found in its
// menu (a screen reader drops an entry its menu does not know); a plain
// command keeps Qt's words.
void TestAccess::menuEntriesSayTheirState()
{
    FormFixture f;
    TForm1& form = f.form();
    QAccessibleInterface* clipboard = entryInMenu(form.Options, form.MoveToClipboard);
    QVERIFY(clipboard);
    QCOMPARE(clipboard->role(), QAccessible::MenuItem);
    QCOMPARE(clipboard->text(QAccessible::Name), QStringLiteral("Копировать ходы в буфер: выключено"));
    QCOMPARE(clipboard->parent()->indexOfChild(clipboard), form.Options->actions().indexOf(form.MoveToClipboard));
    form.MoveToClipboard->trigger();
    QCOMPARE(clipboard->text(QAccessible::Name), QStringLiteral("Копировать ходы в буфер: включено"));
    QCOMPARE(entryInMenu(form.Options, form.ReverseBoard)->text(QAccessible::Name),
        QStringLiteral("Развернуть доску: выключено"));
    QCOMPARE(entryInMenu(form.Options, form.NetSettings)->text(QAccessible::Name),
        QStringLiteral("Настройки сети..."));
    QCOMPARE(entryInMenu(form.MenuFile, form.New)->text(QAccessible::Name), QStringLiteral("Новая игра"));
    // Every checkable entry of every menu says its state.
    for (QMenu* menu : form.menuBar()->findChildren<QMenu*>())
        for (QAction* entry : menu->actions())
            if (entry->isCheckable() && !entry->menu()) {
                const QString name = entryInMenu(menu, entry)->text(QAccessible::Name);
                QVERIFY2(name.endsWith(QStringLiteral("выключено")) || name.endsWith(QStringLiteral("включено"))
                        || name.endsWith(QStringLiteral("выбрано")),
                    qPrintable(name));
            }
}

// F10 gives the menu bar the keyboard, so that stepping from menu to menu
// never hands the focus back to the board on the way: screen readers read
// the board in place of the next menu when it did.
void TestAccess::menusKeepTheKeyboard()
{
    FormFixture f;
    TForm1& form = f.form();
    QVERIFY(QTest::qWaitForWindowActive(&form));
    told().clear();
    QTest::keyClick(&form, Qt::Key_F10);
    QTRY_VERIFY(form.MenuFile->isVisible());
    QVERIFY(form.menuBar()->hasFocus());
    QTest::keyClick(form.MenuFile, Qt::Key_Right);
    QTRY_VERIFY(form.Options->isVisible());
    QVERIFY(!form.MenuFile->isVisible());
    QVERIFY(toldOf(form.Image1, QAccessible::Focus).isEmpty());
    QTest::keyClick(form.Options, Qt::Key_Escape);
    QTRY_VERIFY(!form.Options->isVisible());
    QTest::keyClick(form.menuBar(), Qt::Key_Escape);
    QTRY_VERIFY(form.Image1->hasFocus());
}

void TestAccess::towerViewInWords()
{
    FormFixture f;
    TForm1& form = f.form();
    // Blank at first, as the view is.
    QCOMPARE(nameOf(form.ImageWall), QStringLiteral("Состав башни"));
    setPosition(form, "c3:1,22,3 e1:15 e8:35");
    QTest::mouseMove(form.Image1, squareCentre(form, "c3"));
    const QString tower = QStringLiteral(
        "Состав башни: башня из 3: белый воин типа 3, чёрный воин типа 2, белый воин типа 1");
    QCOMPARE(nameOf(form.ImageWall), tower);
    QCOMPARE(QAccessible::queryAccessibleInterface(form.ImageWall)->role(), QAccessible::Graphic);
    clickSquare(form, "c3");
    QCOMPARE(nameOf(form.ImageWall), tower + QStringLiteral("; взято сверху: 3 из 3"));
    told().clear();
    clickStrip(form, 30);
    QCOMPARE(nameOf(form.ImageWall), tower + QStringLiteral("; взято сверху: 2 из 3"));
    QVERIFY(!toldOf(form.ImageWall, QAccessible::NameChanged).isEmpty());
    clickSquare(form, "c3"); // cancel
    const QPoint d4 = squareCentre(form, "d4");
    form.Image1MouseMove(d4.x(), d4.y());
    QCOMPARE(nameOf(form.ImageWall), QStringLiteral("Состав башни: пусто"));
}

void TestAccess::namesOfTheControls()
{
    FormFixture f;
    TForm1& form = f.form();
    QCOMPARE(nameOf(form.TurnView), QStringLiteral("История ходов"));
    QCOMPARE(nameOf(form.ChatMemo), QStringLiteral("Чат"));
    QCOMPARE(nameOf(form.Edit1), QStringLiteral("Сообщение"));
    QCOMPARE(nameOf(form.Image2), QStringLiteral("Ход белых"));
    QCOMPARE(nameOf(form.Label15), QStringLiteral("Статус: ход белых"));
    playMove(form, "e2", "e4");
    QCOMPARE(nameOf(form.Image2), QStringLiteral("Ход чёрных"));
    QCOMPARE(nameOf(form.Options), QStringLiteral("Настройки"));
}

QTEST_MAIN(TestAccess)
#include "tst_access.moc"
