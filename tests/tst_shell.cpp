// SPDX-License-Identifier: GPL-3.0-or-later

#include "tests/windowhelpers.h"
#include "ui/labels.h"
#include "ui/timage.h"

#include <QAction>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSet>
#include <QTableWidget>
#include <QTest>
#include <QTextEdit>
#include <QTimer>

// Drives the main window and its companion windows through menu actions, shortcuts and the event
// loop, then compares widgets and GameState with what is expected. Qt Test runs each slot as a
// test; a slot ending in _data fills a table first, and its partner then runs once per row and
// fetches the columns by name. The tests that need the window start with their own FormFixture,
// which also collects message and error texts, so a row does not build on the one before.
// TNetState is declared as a metatype because a data column stores its values in a QVariant.
Q_DECLARE_METATYPE(TNetState)

class TestShell : public QObject
{
    Q_OBJECT
private slots:
    // Qt Test calls this slot once, before the first test and after QTEST_MAIN has made the
    // application object.
    void initTestCase() { configureTestApplication(); }
    void windowAtStart();
    void controls_data();
    void controls();
    void menus_data();
    void menus();
    void keys_data();
    void keys();
    void optionToggles();
    void ctrlRTurnsBoard();
    void newGameResetsOrientationKeepsOptions();
    void aboutBox();
    void handlerErrorShowsBoxAndGoesOn();
    void exitEndsEventLoop();
    void boxShowsTextAsItIs();
};

void TestShell::windowAtStart()
{
    FormFixture f;
    TForm1& form = f.form();
    QCOMPARE(form.windowTitle(), QStringLiteral("Бурмоны. ver. 0.67"));
    // The outer size, frame included, is 875 x 640 and cannot shrink.
    const QSize frame = form.frameGeometry().size() - form.size();
    QCOMPARE(form.frameGeometry().size(), QSize(875, 640));
    // The minimum is set on the client area, so the frame is added before comparing. With a frame
    // of 10 x 30 the client minimum would have to be 865 x 610.
    QCOMPARE(form.minimumSize() + frame, QSize(875, 640));
    // Qt clamps a resize to the minimum size, so asking for 600 x 400 must end at the smallest
    // size allowed.
    form.resize(600, 400);
    QCOMPARE(form.size() + frame, QSize(875, 640));
    QCOMPARE(form.GameState.MoveNumber, 1);
    QCOMPARE(form.Label14->text(), QStringLiteral("белых"));
    QCOMPARE(form.Label13->text(), QStringLiteral("Ход:"));
    QCOMPARE(form.Label15->text(), QString());
    QCOMPARE(form.TurnView->rowCount(), 0);
    QVERIFY(!form.GameState.BoardReversed);
    QVERIFY(!form.UndoMove->isEnabled());
    // Nothing to send without a peer; the log and "Очистить чат" stay usable.
    QVERIFY(!form.btnSend->isEnabled() && !form.Edit1->isEnabled());
    QVERIFY(form.btnClear->isEnabled() && form.ChatMemo->isEnabled());
    // RichEdit1 may be null, so the pointer is tested before it is asked for its visibility.
    QVERIFY(!form.RichEdit1 || !form.RichEdit1->isVisible());
    QVERIFY(!f.windows->AboutBox().isVisible());
    QVERIFY(!f.windows->OKBottomDlg().isVisible());
    QCOMPARE(f.windows->OKBottomDlg().windowTitle(), QStringLiteral("Настройки сети..."));
    QVERIFY(!form.windowIcon().isNull());
    QVERIFY(f.messages.isEmpty() && f.errors.isEmpty());
    // Showing the window again (restoring it) starts no new game.
    form.GameState.MoveNumber = 5;
    // The second show sends another show event. The 5 set by hand would fall back to 1 if that
    // event started a game.
    form.hide();
    form.show();
    QCOMPARE(form.GameState.MoveNumber, 5);
}

void TestShell::controls_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QRect>("geometry"); // an empty size: the label sizes itself
    QTest::newRow("Image1") << "Image1" << QRect(25, 8, 528, 528);
    QTest::newRow("ImageWall") << "ImageWall" << QRect(568, 24, 100, 315);
    QTest::newRow("TurnView") << "TurnView" << QRect(680, 24, 177, 313);
    QTest::newRow("ChatMemo") << "ChatMemo" << QRect(568, 344, 289, 169);
    QTest::newRow("Edit1") << "Edit1" << QRect(568, 520, 289, 21);
    QTest::newRow("btnClear") << "btnClear" << QRect(648, 552, 81, 17);
    QTest::newRow("btnSend") << "btnSend" << QRect(736, 552, 81, 17);
    QTest::newRow("Image2") << "Image2" << QRect(824, 552, 33, 33);
    // The label rows carry a size of 0 x 0, which QSize counts as empty, so controls() compares
    // just their position. The size of a label follows its font and text and may differ between
    // systems.
    QTest::newRow("Label1") << "Label1" << QRect(584, 0, 0, 0);
    QTest::newRow("Label11") << "Label11" << QRect(728, 0, 0, 0);
    QTest::newRow("Label2") << "Label2" << QRect(24, 544, 0, 0);
    QTest::newRow("Label13") << "Label13" << QRect(568, 552, 0, 0);
    QTest::newRow("Label14") << "Label14" << QRect(600, 552, 0, 0);
    // Its text stands at (568, 568); the label itself begins under the chat
    // buttons.
    QTest::newRow("Label15") << "Label15" << QRect(568, 569, 0, 0);
}

void TestShell::controls()
{
    QFETCH(QString, name);
    QFETCH(QRect, geometry);
    FormFixture f;
    // The lookup goes by object name through the whole child tree, so renaming a widget breaks its
    // row. QVERIFY leaves the function on failure, which keeps a null pointer from being used
    // below.
    auto* control = f.form().findChild<QWidget*>(name);
    QVERIFY(control);
    QCOMPARE(control->pos(), geometry.topLeft());
    if (!geometry.size().isEmpty())
        QCOMPARE(control->size(), geometry.size());
}

void TestShell::menus_data()
{
    QTest::addColumn<QString>("menu");
    // name=caption=key; the caption marks its mnemonic with "&"; "-" for a
    // separator.
    QTest::addColumn<QStringList>("entries");
    // "New=&Новая игра=Ctrl+N" splits into name, caption and key. An entry without a shortcut
    // still ends in "=", which gives an empty third part, while a separator such as "N2=-" has
    // just two parts.
    QTest::newRow("file") << "&Файл"
                          << QStringList {"New=&Новая игра=Ctrl+N",
                                 "NewServer=Создать &сервер=", "ConnectTo=&Подключиться=",
                                 "InviteByCode=При&гласить по коду...=", "JoinByCode=Подключиться по &коду...=",
                                 "ContinueGame=Продолжить п&рерванную партию=", "N2=-",
                                 "MenuExit=&Выход=Ctrl+Q"};
    QTest::newRow("options")
        << "&Настройки"
        << QStringList {"UndoMove=&Отмена хода=Ctrl+Z", "RedoMove=&Вернуть ход=Ctrl+Shift+Z", "N1=-",
               "MoveToClipboard=&Копировать ходы в буфер=", "ReverseBoard=&Развернуть доску=Ctrl+R",
               "ReverseAfterTurn=Разворачивать &после каждого хода=",
               "ShowLastMove=Показывать последний &ход=", "Scale=&Масштаб=",
               "PeerMoveSound=Зв&ук хода противника=", "OpenRouterPort=О&ткрывать порт на роутере (UPnP)=",
               "NetSettings=Настройки &сети...=", "GamePassword=Пароль п&артии...="};
    QTest::newRow("history") << "&История"
                             << QStringList {"MenuSaveChat=Сохранить историю &чата...=",
                                    "MenuSaveGame=Сохранить историю &ходов...=Ctrl+S",
                                    "MenuOpenGame=&Открыть историю ходов...=Ctrl+O"};
    QTest::newRow("help") << "&Помощь" << QStringList {"Manual=&Руководство=F1", "About=&O...="};
}

void TestShell::menus()
{
    QFETCH(QString, menu);
    QFETCH(QStringList, entries);
    FormFixture f;
    TForm1& form = f.form();
    QMenu* found = nullptr;
    for (QAction* top : form.menuBar()->actions())
        if (top->text() == menu)
            found = top->menu();
    QVERIFY(found);
    const QList<QAction*> actions = found->actions();
    // Comparing the sizes first keeps actions[i] in range and also catches an entry added to the
    // menu but not to the table. The order counts too, since the entries are matched by index.
    QCOMPARE(actions.size(), entries.size());
    QSet<QChar> mnemonics;
    for (int i = 0; i < entries.size(); ++i) {
        const QStringList parts = entries[i].split(QLatin1Char('='));
        QAction* a = actions[i];
        QCOMPARE(a->objectName(), parts[0]);
        if (parts[1] == "-") {
            // The loop must go on to the next entry here, because a separator has no parts[2] to
            // read.
            QVERIFY(a->isSeparator());
            continue;
        }
        QCOMPARE(a->text(), parts[1]);
        // Within a menu each mnemonic leads to one entry.
        const QChar mnemonic = parts[1].at(parts[1].indexOf(QLatin1Char('&')) + 1).toLower();
        QVERIFY2(!mnemonics.contains(mnemonic), qPrintable(parts[1]));
        mnemonics.insert(mnemonic);
        // Nothing to take back or step forward to, and no game left behind.
        QCOMPARE(
            a->isEnabled(), parts[0] != "UndoMove" && parts[0] != "RedoMove" && parts[0] != "ContinueGame");
        QVERIFY(!a->isChecked());
        // For an empty third part this checks that the action has no shortcut at all.
        QCOMPARE(a->shortcut(), QKeySequence(parts[2]));
    }
    QCOMPARE(form.menuBar()->actions().size(), 4);
}

// Each key runs its entry's command, and only while the entry is offered.
void TestShell::keys_data()
{
    // The effect column holds a word that keys() works out from the window afterwards; an empty
    // one means that the key must change nothing the test looks at. The Connected rows show which
    // commands a client loses (new game, taking back) and that turning the board stays open to it.
    QTest::addColumn<QKeySequence>("key");
    QTest::addColumn<TNetState>("state");
    QTest::addColumn<QString>("effect");
    QTest::newRow("Ctrl+N: new game") << QKeySequence("Ctrl+N") << TNetState::Local << "new game";
    QTest::newRow("Ctrl+N on a client: nothing") << QKeySequence("Ctrl+N") << TNetState::Connected << "";
    QTest::newRow("Ctrl+Z: take back") << QKeySequence("Ctrl+Z") << TNetState::Local << "undo";
    QTest::newRow("Ctrl+Z on a client: nothing") << QKeySequence("Ctrl+Z") << TNetState::Connected << "";
    QTest::newRow("Ctrl+S: save the record") << QKeySequence("Ctrl+S") << TNetState::Local << "save";
    QTest::newRow("F1: the handbook") << QKeySequence("F1") << TNetState::Local << "handbook";
    QTest::newRow("Ctrl+R: turn the board") << QKeySequence("Ctrl+R") << TNetState::Connected << "turned";
    QTest::newRow("F10: the first menu") << QKeySequence("F10") << TNetState::Local << "menu";
}

void TestShell::keys()
{
    QFETCH(QKeySequence, key);
    QFETCH(TNetState, state);
    QFETCH(QString, effect);
    FormFixture f;
    TForm1& form = f.form();
    // Shortcuts belong to the active window, so the key would go nowhere if it were sent before
    // the window is active.
    form.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&form));
    playMove(form, "e2", "e4");
    playMove(form, "e7", "e5");
    // The state changes after the two moves are played, so in the Connected rows just the key
    // itself meets it.
    form.NetPlay->assumeState(state);
    bool saveAsked = false;
    // This stands in for the real dialog, which would wait for a user. It notes that it was asked
    // and hands back no file name.
    form.execSaveDialog = [&](QFileDialog&) {
        saveAsked = true;
        return QString();
    };
    QTest::keySequence(&form, key);
    // The menu may open a little later, so this row waits for it while events are processed. The
    // other effects are read right after the key.
    if (effect == "menu")
        QTRY_VERIFY(form.MenuFile->isVisible());
    QString seen;
    // The first match wins. A new game puts MoveNumber back to 1 and taking back one of the two
    // moves leaves 2, so the moves played above must bring it past 2 for the other effects to be
    // told apart.
    if (form.GameState.MoveNumber == 1)
        seen = QStringLiteral("new game");
    else if (form.GameState.MoveNumber == 2)
        seen = QStringLiteral("undo");
    else if (saveAsked)
        seen = QStringLiteral("save");
    else if (f.windows->hasHandbook() && f.windows->Handbook().isVisible())
        seen = QStringLiteral("handbook");
    else if (f.windows->AboutBox().isVisible())
        seen = QStringLiteral("about");
    else if (form.GameState.BoardReversed)
        seen = QStringLiteral("turned");
    else if (form.MenuFile->isVisible())
        seen = QStringLiteral("menu");
    QCOMPARE(seen, effect);
    // An open popup menu takes keyboard and mouse input, so it is closed, with the other windows,
    // before the row ends.
    form.MenuFile->hide();
    f.windows->AboutBox().hide();
    if (f.windows->hasHandbook())
        f.windows->Handbook().hide();
}

void TestShell::optionToggles()
{
    FormFixture f;
    TForm1& form = f.form();
    // Triggering a checkable action flips it, so two triggers cover both ways and leave the option
    // as it was.
    for (QAction* entry : {form.MoveToClipboard, form.ReverseAfterTurn}) {
        entry->trigger();
        QVERIFY(entry->isChecked());
        entry->trigger();
        QVERIFY(!entry->isChecked());
    }
    // The commands themselves stay unchecked and enabled.
    QVERIFY(!form.MoveToClipAction->isChecked() && form.MoveToClipAction->isEnabled());
}

void TestShell::ctrlRTurnsBoard()
{
    FormFixture f;
    TForm1& form = f.form();
    form.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&form));
    // The copy is deep, so later painting on the canvas cannot change the picture kept for
    // comparison.
    const QImage before = form.Image1->canvas().copy();
    // The selection of e2 (file 5, rank 2) is written straight into the state, without a click, to
    // see that turning the board drops it.
    form.GameState.SelectionActive = true;
    form.GameState.SelFrom = {5, 2};
    form.GameState.SelCount = 1;

    QTest::keyClick(&form, Qt::Key_R, Qt::ControlModifier);
    QVERIFY(form.GameState.BoardReversed);
    QVERIFY(form.ReverseBoard->isChecked());
    // RankLabels[0] reads "8" with the board upright and "1" when it is turned.
    QCOMPARE(form.RankLabels[0]->text(), QStringLiteral("1"));
    QVERIFY(!form.GameState.SelectionActive); // a picked square is dropped
    QCOMPARE(form.GameState.SelFrom, TSquare {});
    QVERIFY(form.Image1->canvas() != before);

    form.ReverseBoard->trigger(); // the menu entry does the same
    QVERIFY(!form.GameState.BoardReversed);
    QVERIFY(!form.ReverseBoard->isChecked());
    // Two turns must give back the same picture pixel by pixel. A leftover mark from the selection
    // would show up here as well.
    QCOMPARE(form.Image1->canvas(), before);
    QCOMPARE(form.RankLabels[0]->text(), QStringLiteral("8"));
}

void TestShell::newGameResetsOrientationKeepsOptions()
{
    FormFixture f;
    TForm1& form = f.form();
    // Two kinds of settings are switched on: the first two are options and must outlive a new
    // game, while the turned board belongs to the game and must not.
    form.MoveToClipboard->trigger();
    form.ReverseAfterTurn->trigger();
    form.ReverseBoard->trigger();
    // The state is spoiled by hand instead of by playing, so each value differs from its opening
    // one and a field that New forgets to reset fails its check below.
    form.GameState.MoveNumber = 7;
    form.GameState.BlackToMove = true;
    form.UndoMove->setEnabled(true);
    form.TurnView->setRows({{"1", "e2 - e4"}, {"2"}, {"3"}});
    form.GameState.Board = {};

    form.New->trigger();
    QVERIFY(!form.GameState.BoardReversed);
    QVERIFY(!form.ReverseBoard->isChecked());
    QVERIFY(form.MoveToClipboard->isChecked());
    QVERIFY(form.ReverseAfterTurn->isChecked());
    QVERIFY(!form.UndoMove->isEnabled());
    QCOMPARE(form.GameState.MoveNumber, 1);
    QVERIFY(!form.GameState.BlackToMove);
    QCOMPARE(form.TurnView->rowCount(), 0);
    QCOMPARE(form.Label2->text().trimmed().left(1), QStringLiteral("A"));
    // The expected position comes from InitBoard itself, so this checks that New sets up the
    // opening, not what the opening looks like.
    TBoard opening;
    InitBoard(opening);
    QVERIFY(form.GameState.Board == opening);
    QCOMPARE(form.Image2->canvas().pixel(5, 5), qRgb(255, 255, 255));
}

void TestShell::aboutBox()
{
    FormFixture f;
    TForm1& form = f.form();
    // The same window object is kept through both openings, so the checks at the end see what a
    // second opening does to it.
    TAboutBox& about = f.windows->AboutBox();
    form.About->trigger();
    QVERIFY(about.isVisible());
    QCOMPARE(about.windowTitle(), QStringLiteral("О программе..."));
    QCOMPARE(about.size(), QSize(298, 254));
    QVERIFY(about.windowFlags() & Qt::WindowStaysOnTopHint);
    QCOMPARE(about.ProductName->text(), QStringLiteral("Бурмоны"));
    QCOMPARE(about.Version->text(), QStringLiteral("Версия: 0.6"));
    const QStringList lines = about.Memo1->toPlainText().split(QLatin1Char('\n'));
    // The count is checked first so that the indexes 0 and 3 used below exist.
    QCOMPARE(lines.size(), 6);
    QCOMPARE(lines[0], QStringLiteral("Программа представляет из себя электронную "));
    QCOMPARE(lines[3], QStringLiteral("адресам:"));
    QVERIFY(!about.isModal());
    QVERIFY(form.isEnabled());

    form.About->trigger(); // already open: nothing changes
    QVERIFY(about.isVisible());
    QTest::mouseClick(about.OKButton, Qt::LeftButton);
    QVERIFY(!about.isVisible());
    // Opening the window again after closing it must show the same lines; text added on each
    // opening would make the list longer.
    form.About->trigger();
    QVERIFY(about.isVisible());
    QCOMPARE(about.Memo1->toPlainText().split(QLatin1Char('\n')), lines);
}

// Whatever a handler throws, the program's own error or one from the
// standard library, ends up in the error box and the window goes on.
void TestShell::handlerErrorShowsBoxAndGoesOn()
{
    FormFixture f;
    TForm1& form = f.form();
    runHandler([] { throw RuntimeError(QStringLiteral("Ошибка ввода-вывода")); });
    // at(3) on an empty vector throws std::out_of_range. Its wording depends on the standard
    // library, so the test asks just for some text.
    runHandler([] { (void)std::vector<int>().at(3); });
    QCOMPARE(f.errors.size(), 2);
    QCOMPARE(f.errors[0], QStringLiteral("Ошибка ввода-вывода"));
    QVERIFY(!f.errors[1].isEmpty());
    QVERIFY(f.messages.isEmpty());
    // The window lives on and takes commands.
    form.ReverseBoard->trigger();
    QVERIFY(form.GameState.BoardReversed);
    QCOMPARE(messageBoxTitle(), QStringLiteral("tst_shell"));
}

void TestShell::exitEndsEventLoop()
{
    FormFixture f;
    TForm1& form = f.form();
    // A zero timer fires once exec() below is running. Triggering the entry directly would come
    // too early, since a quit request before the loop starts has no effect.
    QTimer::singleShot(0, &form, [&] { form.MenuExit->trigger(); });
    QTimer guard;
    guard.setSingleShot(true);
    // If the entry does not end the loop, the guard does so after 5 seconds with code 99. The
    // comparison with 0 then fails instead of the test hanging.
    connect(&guard, &QTimer::timeout, qApp, [] { QCoreApplication::exit(99); });
    guard.start(5000);
    QCOMPARE(QCoreApplication::exec(), 0);
    QVERIFY(!form.isVisible());
}

// A box may quote what came from outside; it shows it as the text it is.
void TestShell::boxShowsTextAsItIs()
{
    // With an empty sink a real message box opens, which this test needs to look at. The earlier
    // sink is kept and put back before the comparisons, because a failing QCOMPARE returns at
    // once.
    const MessageSink previous = setMessageSink({});
    const QString text = QStringLiteral("Не удалось записать файл <b>x</b>.txt.");
    QString shown;
    Qt::TextFormat format = Qt::AutoText;
    // showMessageBox does not return until the box is closed, so the code that reads and closes it
    // must be queued beforehand. It runs inside the event loop of the box.
    QTimer::singleShot(0, this, [&] {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* box = qobject_cast<QMessageBox*>(w); box && box->isVisible()) {
                shown = box->text();
                format = box->textFormat();
                box->accept();
            }
    });
    showMessageBox(MessageKind::Error, text);
    setMessageSink(previous);
    QCOMPARE(shown, text);
    // Under Qt::AutoText the <b> in the text could be taken for markup and vanish from view.
    // AutoText is also the starting value, so the test fails if no box was found.
    QCOMPARE(format, Qt::PlainText);
}

QTEST_MAIN(TestShell)
#include "tst_shell.moc"
