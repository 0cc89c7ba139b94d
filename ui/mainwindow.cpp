// SPDX-License-Identifier: GPL-3.0-or-later

#include "ui/mainwindow.h"

#include "files/inifile.h"
#include "ui/aboutbox.h"
#include "ui/access/announcer.h"
#include "ui/access/spokenwords.h"
#include "ui/programversion.h"
#include "ui/startscale.h"
#include "ui/attention.h"
#include "ui/access/accessfactory.h"
#include "ui/failure.h"
#include "ui/handbook.h"
#include "ui/keptgames.h"
#include "ui/labels.h"
#include "ui/netsession.h"
#include "ui/netsettingsdialog.h"
#include "ui/programstyle.h"
#include "ui/recordview.h"
#include "ui/timage.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QFileDialog>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QLockFile>
#include <QMenuBar>
#include <QPushButton>
#include <QScreen>
#include <QShortcut>
#include <QTextEdit>
#include <QTimer>

namespace
{

const QString kCaption = QStringLiteral("Бурмоны. ver. ") + QLatin1String(kProgramVersion);
constexpr QSize kOuterSize(kWindowOuterWidth, kWindowOuterHeight);
constexpr int kRecordRowPx = 17;

// The chat line and the log are text fields, which take their undo keys
// before any shortcut of the window can: while the board's command for such
// a key is offered, the key is the board's, wherever the focus is.
class TBoardKeysFirst : public QObject
{
public:
    TBoardKeysFirst(QObject* parent, QList<QAction*> commands)
        : QObject(parent)
        , m_commands(std::move(commands))
    {
    }

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() != QEvent::ShortcutOverride)
            return false;
        const QKeySequence pressed(static_cast<QKeyEvent*>(event)->keyCombination());
        for (const QAction* command : m_commands) {
            if (command->isEnabled() && command->shortcuts().contains(pressed)) {
                // Not taken by the field: the shortcut goes to the command.
                event->ignore();
                return true;
            }
        }
        return false;
    }

private:
    QList<QAction*> m_commands;
};

QAction* makeAction(QObject* parent, const QString& name, const QString& text = {})
{
    auto* action = new QAction(text, parent);
    action->setObjectName(name);
    return action;
}

} // namespace

TForm1::TForm1(const QString& programFolder, const TStartSettings* start)
    : m_programFolder(programFolder)
    , m_start(start)
{
    setObjectName(QStringLiteral("Form1"));
    setWindowTitle(kCaption);
    setFont(ProgramFont());
    setWindowIcon(ProgramWindowIcon());

    const qreal ratio = devicePixelRatioF();
    ImageList1 = makeSquareList(ratio);
    TWImageList = makePieceList(false, ratio);
    TBImageList = makePieceList(true, ratio);
    TowWImageList = makeStripList(false, ratio);
    TowBImageList = makeStripList(true, ratio);

    // Screen readers get the words of the menus' entries, the board and the
    // notes from the start: the interfaces go in before any of them is made.
    InstallAccessibleInterfaces();
    createCommands();
    createMenus();
    createControls();
    createNetPlay();
    createKeptGames();
    createGamePasswordEntry();
    resize(kOuterSize);
    setMinimumSize(kOuterSize);

    runHandler([this] { FormCreate(); });
    m_start = nullptr;
}

TForm1::~TForm1()
{
    FormDestroy();
    // Open sockets are closed at the end without a word to the peer and
    // without their events.
    NetPlay->closeQuietly();
}

void TForm1::attachDialogs(std::function<TAboutBox&()> aboutBox, std::function<TOKBottomDlg&()> netDialog,
    std::function<THandbook&()> handbook)
{
    m_aboutBox = std::move(aboutBox);
    m_netDialog = std::move(netDialog);
    m_handbook = std::move(handbook);
}

void TForm1::connectNetDialog(TOKBottomDlg& dialog)
{
    connect(&dialog, &TOKBottomDlg::okClicked, this, [this] { runHandler([this] { OKBtnClick(); }); });
    connect(
        &dialog, &TOKBottomDlg::cancelClicked, this, [this] { runHandler([this] { CancelBtnClick(); }); });
}

void TForm1::onSignal(QAction* sender, std::function<void()> handler)
{
    connect(sender, &QAction::triggered, this, [handler = std::move(handler)] { runHandler(handler); });
}

void TForm1::createCommands()
{
    ActionList = new QObject(this);
    ActionList->setObjectName(QStringLiteral("ActionList"));
    NewGame = makeAction(ActionList, QStringLiteral("NewGame"));
    UndoMoveAction = makeAction(ActionList, QStringLiteral("UndoMoveAction"));
    RedoMoveAction = makeAction(ActionList, QStringLiteral("RedoMoveAction"));
    ReverseBoardAction = makeAction(ActionList, QStringLiteral("ReverseBoardAction"));
    MoveToClipAction = makeAction(ActionList, QStringLiteral("MoveToClipAction"));
    ReverseAfterTurnAction = makeAction(ActionList, QStringLiteral("ReverseAfterTurnAction"));
    FileExit1 = makeAction(ActionList, QStringLiteral("FileExit1"));

    onSignal(NewGame, [this] { NewGameExecute(); });
    onSignal(UndoMoveAction, [this] { UndoMoveActionExecute(); });
    onSignal(RedoMoveAction, [this] { RedoMoveActionExecute(); });
    onSignal(ReverseBoardAction, [this] { ReverseBoardActionExecute(); });
    onSignal(MoveToClipAction, [this] { MoveToClipActionExecute(); });
    onSignal(ReverseAfterTurnAction, [this] { ReverseAfterTurnActionExecute(); });
    onSignal(FileExit1, [this] { close(); });
}

void TForm1::bindEntry(QAction* entry, QAction* command)
{
    connect(entry, &QAction::triggered, this, [entry, command](bool checked) {
        // Qt has already flipped a checkable entry; the command flips it itself.
        if (entry->isCheckable())
            entry->setChecked(!checked);
        command->trigger();
    });
}

void TForm1::createMenus()
{
    QMenuBar* bar = menuBar();
    bar->setObjectName(QStringLiteral("MainMenu"));

    MenuFile = bar->addMenu(QStringLiteral("&Файл"));
    MenuFile->setObjectName(QStringLiteral("MenuFile"));
    New = makeAction(MenuFile, QStringLiteral("New"), QStringLiteral("&Новая игра"));
    NewServer = makeAction(MenuFile, QStringLiteral("NewServer"), QStringLiteral("Создать &сервер"));
    ConnectTo = makeAction(MenuFile, QStringLiteral("ConnectTo"), QStringLiteral("&Подключиться"));
    InviteByCode = makeAction(MenuFile, QStringLiteral("InviteByCode"), QStringLiteral("При&гласить по коду..."));
    JoinByCode = makeAction(MenuFile, QStringLiteral("JoinByCode"), QStringLiteral("Подключиться по &коду..."));
    ContinueGame = makeAction(
        MenuFile, QStringLiteral("ContinueGame"), QStringLiteral("Продолжить п&рерванную партию"));
    ContinueGame->setEnabled(false);
    N2 = makeAction(MenuFile, QStringLiteral("N2"));
    N2->setSeparator(true);
    MenuExit = makeAction(MenuFile, QStringLiteral("MenuExit"), QStringLiteral("&Выход"));
    MenuFile->addActions({New, NewServer, ConnectTo, InviteByCode, JoinByCode, ContinueGame, N2, MenuExit});

    Options = bar->addMenu(QStringLiteral("&Настройки"));
    Options->setObjectName(QStringLiteral("Options"));
    UndoMove = makeAction(Options, QStringLiteral("UndoMove"), QStringLiteral("&Отмена хода"));
    UndoMove->setEnabled(false);
    RedoMove = makeAction(Options, QStringLiteral("RedoMove"), QStringLiteral("&Вернуть ход"));
    RedoMove->setEnabled(false);
    N1 = makeAction(Options, QStringLiteral("N1"));
    N1->setSeparator(true);
    MoveToClipboard
        = makeAction(Options, QStringLiteral("MoveToClipboard"), QStringLiteral("&Копировать ходы в буфер"));
    ReverseBoard = makeAction(Options, QStringLiteral("ReverseBoard"), QStringLiteral("&Развернуть доску"));
    ReverseBoard->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_R));
    ReverseAfterTurn = makeAction(
        Options, QStringLiteral("ReverseAfterTurn"), QStringLiteral("Разворачивать &после каждого хода"));
    for (QAction* option : {MoveToClipboard, ReverseBoard, ReverseAfterTurn})
        option->setCheckable(true);
    NetSettings = makeAction(Options, QStringLiteral("NetSettings"), QStringLiteral("Настройки &сети..."));
    Options->addActions(
        {UndoMove, RedoMove, N1, MoveToClipboard, ReverseBoard, ReverseAfterTurn, NetSettings});
    ShowLastMove
        = makeAction(Options, QStringLiteral("ShowLastMove"), QStringLiteral("Показывать последний &ход"));
    ShowLastMove->setCheckable(true);
    Options->insertAction(NetSettings, ShowLastMove);
    onSignal(ShowLastMove, [this] { ShowLastMoveClick(); });
    createScaleOption();
    createRouterPortOption();
    createPeerMoveSoundOption();

    MenuHistory = bar->addMenu(QStringLiteral("&История"));
    MenuHistory->setObjectName(QStringLiteral("MenuHistory"));
    MenuSaveChat = makeAction(
        MenuHistory, QStringLiteral("MenuSaveChat"), QStringLiteral("Сохранить историю &чата..."));
    MenuSaveGame = makeAction(
        MenuHistory, QStringLiteral("MenuSaveGame"), QStringLiteral("Сохранить историю &ходов..."));
    MenuOpenGame = makeAction(
        MenuHistory, QStringLiteral("MenuOpenGame"), QStringLiteral("&Открыть историю ходов..."));
    MenuHistory->addActions({MenuSaveChat, MenuSaveGame, MenuOpenGame});

    Help = bar->addMenu(QStringLiteral("&Помощь"));
    Help->setObjectName(QStringLiteral("Help"));
    Manual = makeAction(Help, QStringLiteral("Manual"), QStringLiteral("&Руководство"));
    About = makeAction(Help, QStringLiteral("About"), QStringLiteral("&O..."));
    Help->addActions({Manual, About});
    // The usual keys, shown in the menus. Each belongs to its entry, so it
    // is withdrawn with it (a client can't start a new game).
    New->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_N));
    UndoMove->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Z));
    RedoMove->setShortcuts(
        {QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Z), QKeySequence(Qt::CTRL | Qt::Key_Y)});
    MenuSaveGame->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_S));
    MenuOpenGame->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_O));
    MenuExit->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Q));
    Manual->setShortcut(QKeySequence(Qt::Key_F1));
    // F10 opens the first menu, as on every desktop.
    auto* menuKey = new QShortcut(QKeySequence(Qt::Key_F10), this);
    connect(menuKey, &QShortcut::activated, this, [this] { openFirstMenu(); });

    // The menus open as windows of their own, which take no face from the
    // window: each gets the program's. Screen readers name an open menu by
    // its title as they go into it.
    for (QMenu* menu : {MenuFile, Options, MenuHistory, Help, ScaleMenu}) {
        menu->setFont(font());
        menu->setAccessibleName(QString(menu->title()).remove(QLatin1Char('&')));
    }

    bindEntry(New, NewGame);
    bindEntry(MenuExit, FileExit1);
    bindEntry(UndoMove, UndoMoveAction);
    bindEntry(RedoMove, RedoMoveAction);
    bindEntry(MoveToClipboard, MoveToClipAction);
    bindEntry(ReverseBoard, ReverseBoardAction);
    bindEntry(ReverseAfterTurn, ReverseAfterTurnAction);
    onSignal(NewServer, [this] { NewServerClick(); });
    onSignal(ConnectTo, [this] { ConnectToClick(); });
    onSignal(InviteByCode, [this] { InviteByCodeClick(); });
    onSignal(JoinByCode, [this] { JoinByCodeClick(); });
    onSignal(NetSettings, [this] { NetSettingsClick(); });
    onSignal(MenuSaveChat, [this] { MenuSaveChatClick(); });
    onSignal(MenuSaveGame, [this] { MenuSaveGameClick(); });
    onSignal(MenuOpenGame, [this] { MenuOpenGameClick(); });
    onSignal(ContinueGame, [this] { ContinueGameClick(); });
    // Whether a game left behind waits is looked at each time the menu opens.
    connect(MenuFile, &QMenu::aboutToShow, this, [this] { offerInterruptedGame(); });
    onSignal(About, [this] { AboutClick(); });
    onSignal(Manual, [this] { ManualClick(); });
}

// The menu bar takes the keyboard as a press and release of Alt would give
// it, and opens the first menu. Only then do the arrows that go from menu to
// menu leave the focus with the menu bar: opened without it, each step
// handed the focus back to the board for a moment, and screen readers read
// the board in place of the next menu.
void TForm1::openFirstMenu()
{
    // The event of a modifier key carries the modifiers as they were before
    // it: none, as the press of Alt alone comes.
    QKeyEvent altDown(QEvent::ShortcutOverride, Qt::Key_Alt, Qt::NoModifier);
    QCoreApplication::sendEvent(this, &altDown);
    QKeyEvent altUp(QEvent::KeyRelease, Qt::Key_Alt, Qt::AltModifier);
    QCoreApplication::sendEvent(this, &altUp);
    menuBar()->setActiveAction(MenuFile->menuAction());
}

void TForm1::createControls()
{
    auto* client = new QWidget(this);
    client->setObjectName(QStringLiteral("ClientArea"));
    setCentralWidget(client);

    Image1 = new TBoardPicture(client, QStringLiteral("Image1"), QRect(25, 8, kBoardPx, kBoardPx));
    connect(Image1, &TImage::mouseMoved, this,
        [this](Qt::KeyboardModifiers, int x, int y) { runHandler([=, this] { Image1MouseMove(x, y); }); });
    connect(
        Image1, &TImage::mouseReleased, this, [this](Qt::MouseButton, Qt::KeyboardModifiers, int x, int y) {
            runHandler([=, this] { Image1MouseUp(x, y); });
        });

    const QFont boardFont = ProgramFont(13, true);
    // The middle of the first column lies 34 pixels right of the label's left edge.
    Label2 = new TFileLetterLabel(client, 25 + kSquarePx / 2 - 24, kSquarePx);
    Label2->setObjectName(QStringLiteral("Label2"));
    Label2->setFont(boardFont);
    Label2->move(24, 544);
    for (int k = 0; k < 8; ++k) {
        RankLabels[k] = makeLabel(client, QStringLiteral("Label%1").arg(k + 3), {}, 8, 32 + kSquarePx * k);
        RankLabels[k]->setFont(boardFont);
    }

    Label1 = makeLabel(client, QStringLiteral("Label1"), QStringLiteral("Состав башни:"), 584, 0);
    ImageWall = new TTowerPicture(client, QStringLiteral("ImageWall"), QRect(568, 24, 100, 315));
    connect(
        ImageWall, &TImage::mouseReleased, this, [this](Qt::MouseButton, Qt::KeyboardModifiers, int, int y) {
            runHandler([=, this] { ImageWallMouseUp(y); });
        });
    Label11 = makeLabel(client, QStringLiteral("Label11"), QStringLiteral("История ходов:"), 728, 0);

    TurnView = new TRecordView(client,
        {{QStringLiteral("#"), 20, Qt::AlignLeft | Qt::AlignVCenter},
            {QStringLiteral("Белые"), 65, Qt::AlignCenter}, {QStringLiteral("Черные"), 65, Qt::AlignCenter}},
        kRecordRowPx);
    TurnView->setObjectName(QStringLiteral("TurnView"));
    TurnView->setGeometry(680, 24, 177, 313);

    ChatMemo = new QTextEdit(client);
    ChatMemo->setObjectName(QStringLiteral("ChatMemo"));
    ChatMemo->setGeometry(568, 344, 289, 169);
    ChatMemo->setReadOnly(true);
    ChatMemo->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);

    Edit1 = new QLineEdit(client);
    Edit1->setObjectName(QStringLiteral("Edit1"));
    Edit1->setGeometry(568, 520, 289, 21);
    // A line this long still leaves in one segment on an ordinary network.
    Edit1->setMaxLength(1000);

    Label13 = makeLabel(client, QStringLiteral("Label13"), QStringLiteral("Ход:"), 568, 552);
    Label14 = makeLabel(client, QStringLiteral("Label14"), {}, 600, 552);

    btnClear = new QPushButton(QStringLiteral("Очистить чат"), client);
    btnClear->setObjectName(QStringLiteral("btnClear"));
    btnClear->setGeometry(648, 552, 81, 17);
    btnSend = new QPushButton(QStringLiteral("Отправить"), client);
    btnSend->setObjectName(QStringLiteral("btnSend"));
    btnSend->setGeometry(736, 552, 81, 17);
    btnSend->setDefault(true);

    Image2 = new TImage(client, QStringLiteral("Image2"), QRect(824, 552, 33, 33));
    // The status line's text stands at (568, 568), but its first row, which
    // no glyph reaches, is the chat buttons' last: the label begins a row
    // lower and draws its text a row higher, so that a change of the
    // status repaints neither button.
    Label15 = new TTextLabel(client);
    Label15->setObjectName(QStringLiteral("Label15"));
    Label15->setContentsMargins(0, -1, 0, 0);
    Label15->move(568, 569);
    setAutoText(Label15, {});

    // A file dialog is made for each use and goes when it closes.
    execSaveDialog = [](QFileDialog& dialog) {
        return dialog.exec() == QDialog::Accepted ? dialog.selectedFiles().value(0) : QString();
    };

    Timer1 = new QTimer(this);
    Timer1->setObjectName(QStringLiteral("Timer1"));
    Timer1->setInterval(1000);
    connect(Timer1, &QTimer::timeout, this, [this] { runHandler([this] { Timer1Timer(); }); });
    connect(btnSend, &QPushButton::clicked, this, [this] { runHandler([this] { btnSendClick(); }); });
    connect(btnClear, &QPushButton::clicked, this, [this] { runHandler([this] { btnClearClick(); }); });
    // "Отправить" is the window's default button: Enter in the input sends.
    connect(Edit1, &QLineEdit::returnPressed, this, [this] {
        if (btnSend->isEnabled())
            btnSend->click();
    });
    chatClock = [] { return QTime::currentTime(); };
    flashRequest = [this](QWidget* window) { m_attentionMarked |= RequestAttention(window); };

    auto* boardKeys = new TBoardKeysFirst(this, {UndoMove, RedoMove});
    Edit1->installEventFilter(boardKeys);
    ChatMemo->installEventFilter(boardKeys);

    setTabOrder(TurnView, btnSend);
    setTabOrder(btnSend, Edit1);
    setTabOrder(Edit1, btnClear);
    setTabOrder(btnClear, ChatMemo);
    setUpBoardAccess();
    createReview();
}

void TForm1::FormCreate()
{
    const TStartSettings start
        = m_start ? *m_start : ReadStartSettings(m_programFolder, QCoreApplication::applicationName());
    m_places = start.Places;
    m_keptGames->setFolder(m_places.KeptGameFolder);
    LoadNetSettings(start.File);
    m_internet = ReadInternetSettings(start.File);
    LoadViewSettings(start.File);
    takeStartScale(start.Scale);
    showNetState(NetPlay->state()); // local: the chat controls disabled
    GameState.FileLetters = MakeFileLetters();
    // The tower view and the indicator rectangles are fixed by the sizes of
    // ImageWall (100 x 315) and of the indicator square (32 x 32).
    GameState.FlashTicks = 0;
    claimSnapshotFile();
    startKeptGameAfterFirstFrame();
}

void TForm1::FormDestroy()
{
    // A settings file that cannot be written is reported, and the snapshot
    // file still goes.
    runHandler([this] { SaveNetSettings(); });
    runHandler([this] { shutdownSnapshots(); });
    runHandler([this] { m_keptGames->release(); });
}

void TForm1::showEvent(QShowEvent* event)
{
    QMainWindow::showEvent(event);
    if (m_shownOnce)
        return;
    m_shownOnce = true;
    if (const QScreen* s = screen()) {
        const QRect free = s->availableGeometry();
        const TPixel at = WindowTopLeft(
            {free.left(), free.top(), free.right() + 1, free.bottom() + 1}, width(), height(), m_instance);
        move(at.x, at.y);
    }
    runHandler([this] { NewGameExecute(); });
    // The board has the keyboard from the start; its cursor shows once a
    // key is used on it.
    Image1->setFocus(Qt::OtherFocusReason);
}

void TForm1::moveEvent(QMoveEvent* event)
{
    QMainWindow::moveEvent(event);
    fitOuterSize();
}

// The window's outer size, frame included, is 875 x 640 and is also its
// least size. The frame is known only once a window manager has framed the
// window; without one the frame is empty and the window itself is that size.
void TForm1::fitOuterSize()
{
    if (m_outerSizeFitted || !isVisible())
        return;
    const QSize frame = frameGeometry().size() - geometry().size();
    if (frame.isEmpty())
        return;
    m_outerSizeFitted = true;
    const QSize inner = kOuterSize - frame;
    setMinimumSize(inner);
    if (width() == kOuterSize.width() && height() == kOuterSize.height())
        resize(inner);
}

void TForm1::closeEvent(QCloseEvent* event)
{
    // Closing the main window ends the program at once, with no question.
    event->accept();
    QCoreApplication::quit();
}

void TForm1::NewGameExecute()
{
    // The game a new one ends stays among the games left behind; a
    // client's is the server's, which keeps it.
    if (!clientSocketActive())
        m_keptGames->leaveGameBehind({});
    endReview(false);
    InitBoard(GameState.Board);
    Image1->forgetCursor();
    resetMoveEntry(); // MoveText included
    GameState.MoveNumber = 1;
    showTurn();
    GameState.WaitingForPeer = false;
    clearMoveRecord();
    GameState.BoardReversed = false;
    GameState.BlackToMove = false;
    ShowStatus();
    ReverseBoard->setChecked(false);
    UndoMove->setEnabled(false);
    PlayedMoves.clear();
    m_undone.clear();
    updateRedo();
    RedrawBoard();
    ShowCoordinates(false);
    AnnounceNewGame();
    emptySnapshotFile();
}

void TForm1::MoveToClipActionExecute()
{
    MoveToClipboard->setChecked(!MoveToClipboard->isChecked());
}

void TForm1::ReverseAfterTurnActionExecute()
{
    ReverseAfterTurn->setChecked(!ReverseAfterTurn->isChecked());
}

void TForm1::AboutClick()
{
    if (!m_aboutBox)
        return;
    TAboutBox& about = m_aboutBox();
    if (!about.isVisible())
        about.show();
}

void TForm1::ManualClick()
{
    if (!m_handbook)
        return;
    THandbook& handbook = m_handbook();
    // The first time over the middle of the board's window, later where the
    // user left it.
    if (!handbook.isVisible() && !handbook.testAttribute(Qt::WA_Moved))
        handbook.move(geometry().center() - handbook.rect().center());
    handbook.show();
    handbook.raise();
    handbook.activateWindow();
}

// Without a peer there is nothing to send; the log stays readable,
// scrollable and clearable.
void TForm1::EnableChat(bool on)
{
    btnSend->setEnabled(on);
    Edit1->setEnabled(on);
}
