// SPDX-License-Identifier: GPL-3.0-or-later

// What a screen reader is told: the board as a table of 64 named cells
// with the cursor's cell focused, the tower view in words, the names of the
// controls, and each half-move announced with whose turn follows.
#include "net/protocol.h"
#include "tests/windowhelpers.h"
#include "ui/boardaccess.h"
#include "ui/boardkeys.h"

#include <QAccessible>
#include <QLabel>
#include <QLineEdit>
#include <QTextEdit>

namespace
{

// What was told to screen readers, captured in place of the platform.
struct TToldEvent {
    QAccessible::Event type;
    QObject* object;
    int child;
    QString name;
    QString description;
};

QList<TToldEvent>& told()
{
    static QList<TToldEvent> events;
    return events;
}

void capture(QAccessibleEvent& event)
{
    QAccessibleInterface* iface = event.accessibleInterface();
    told().append(
        {event.type(), event.object(), event.child(), iface ? iface->text(QAccessible::Name) : QString(),
            iface ? iface->text(QAccessible::Description) : QString()});
}

QList<TToldEvent> toldOf(QObject* object, QAccessible::Event type)
{
    QList<TToldEvent> found;
    for (const TToldEvent& e : told())
        if (e.object == object && e.type == type)
            found << e;
    return found;
}

// What was told of the board as a whole, not of one of its cells.
QList<TToldEvent> toldOfBoard(QObject* board, QAccessible::Event type)
{
    QList<TToldEvent> found = toldOf(board, type);
    found.removeIf([](const TToldEvent& e) { return e.child != -1; });
    return found;
}

QString nameOf(QWidget* widget)
{
    return QAccessible::queryAccessibleInterface(widget)->text(QAccessible::Name);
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
    void boardIsATableOf64();
    void cellNames_data();
    void cellNames();
    void focusFollowsTheCursor();
    void halfMovesAreAnnounced();
    void peerMoveIsAnnounced();
    void towerViewInWords();
    void namesOfTheControls();
};

void TestAccess::boardIsATableOf64()
{
    FormFixture f;
    TForm1& form = f.form();
    QAccessibleInterface* board = QAccessible::queryAccessibleInterface(form.Image1);
    QVERIFY(board);
    QCOMPARE(board->role(), QAccessible::Table);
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

// The cursor's cell is the focused one; each arrow tells screen readers so,
// and the cell's name then reads the square.
void TestAccess::focusFollowsTheCursor()
{
    FormFixture f;
    TForm1& form = f.form();
    QVERIFY(QTest::qWaitForWindowActive(&form));
    QAccessibleInterface* board = QAccessible::queryAccessibleInterface(form.Image1);
    QCOMPARE(board->focusChild()->text(QAccessible::Name), QStringLiteral("a1: белая бурмона типа 1"));
    told().clear();
    QTest::keyClick(form.Image1, Qt::Key_Right);
    QTest::keyClick(form.Image1, Qt::Key_Up);
    const QList<TToldEvent> focus = toldOf(form.Image1, QAccessible::Focus);
    QCOMPARE(focus.size(), 2);
    QCOMPARE(focus[0].child, CellIndexOf(sq("b1"), false));
    QCOMPARE(focus[0].name, QStringLiteral("b1: белая бурмона типа 2"));
    QCOMPARE(focus[1].name, QStringLiteral("b2: белый воин типа 2"));
    QAccessibleInterface* cell = board->focusChild();
    QCOMPARE(cell, board->child(CellIndexOf(sq("b2"), false)));
    QVERIFY(cell->state().focused);
    QVERIFY(!board->child(0)->state().focused);
    // The names follow the game.
    QTest::keyClick(form.Image1, Qt::Key_Return);
    QTest::keyClick(form.Image1, Qt::Key_Up);
    QTest::keyClick(form.Image1, Qt::Key_Up);
    QTest::keyClick(form.Image1, Qt::Key_Return);
    QCOMPARE(cell->text(QAccessible::Name), QStringLiteral("b2: пусто"));
    QAccessibleInterface* b4 = board->focusChild();
    QCOMPARE(b4->text(QAccessible::Name), QStringLiteral("b4: белый воин типа 2"));
    // The move is told on the board and on the focused cell, which a screen
    // reader follows; the cell keeps it only while the cursor stays.
    const QList<TToldEvent> said = toldOf(form.Image1, QAccessible::DescriptionChanged);
    QCOMPARE(said.size(), 2);
    QCOMPARE(said[0].child, -1);
    QCOMPARE(said[1].child, CellIndexOf(sq("b4"), false));
    QCOMPARE(said[1].description, QStringLiteral("b2 - b4. Ход чёрных."));
    QCOMPARE(b4->text(QAccessible::Description), said[1].description);
    QTest::keyClick(form.Image1, Qt::Key_Left);
    QCOMPARE(b4->text(QAccessible::Description), QString());
    QCOMPARE(board->text(QAccessible::Description), said[1].description);
}

void TestAccess::halfMovesAreAnnounced()
{
    FormFixture f;
    TForm1& form = f.form();
    QAccessibleInterface* board = QAccessible::queryAccessibleInterface(form.Image1);
    playMove(form, "e2", "e4");
    QList<TToldEvent> said = toldOfBoard(form.Image1, QAccessible::DescriptionChanged);
    QCOMPARE(said.size(), 1);
    QCOMPARE(said[0].description, QStringLiteral("e2 - e4. Ход чёрных."));
    QCOMPARE(board->text(QAccessible::Description), said[0].description);

    // A refusal is the message box's to say; a cancel says nothing.
    playMove(form, "e1", "e4");
    clickSquare(form, "d7");
    clickSquare(form, "d7");
    QCOMPARE(toldOfBoard(form.Image1, QAccessible::DescriptionChanged).size(), 1);
    QCOMPARE(f.messages.size(), 1);

    playMove(form, "d7", "d5");
    said = toldOfBoard(form.Image1, QAccessible::DescriptionChanged);
    QCOMPARE(said.size(), 2);
    QCOMPARE(said[1].description, QStringLiteral("d7 - d5. Ход белых."));
    // The indicator and the status line say whose move it is.
    QCOMPARE(nameOf(form.Image2), QStringLiteral("Ход белых"));
    QCOMPARE(nameOf(form.Label15), QStringLiteral("Статус: ход белых"));
}

void TestAccess::peerMoveIsAnnounced()
{
    FormFixture f;
    TForm1& form = f.form();
    form.NetPlay->assumeState(TNetState::Connected);
    form.GameState.WaitingForPeer = true;
    QByteArray pending;
    clientRead(form, pending, MoveMessage(sq("c2"), sq("c4"), 1));
    const QList<TToldEvent> said = toldOfBoard(form.Image1, QAccessible::DescriptionChanged);
    QCOMPARE(said.size(), 1);
    QCOMPARE(said[0].description, QStringLiteral("c2 - c4. Ход чёрных, ваш ход."));
    QCOMPARE(nameOf(form.Image2), QStringLiteral("Ход чёрных, ваш ход"));
    QCOMPARE(nameOf(form.Label15), QStringLiteral("Статус: ход чёрных, ваш ход"));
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
}

QTEST_MAIN(TestAccess)
#include "tst_access.moc"
