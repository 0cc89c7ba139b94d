// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "files/chatrtf.h"
#include "files/claimedfile.h"
#include "files/places.h"
#include "files/settingsfile.h"
#include "game/moverecord.h"
#include "game/moves.h"
#include "net/netplay.h"
#include "net/protocol.h"
#include "resources/artwork.h"
#include "ui/boardpicture.h"
#include "ui/gamestate.h"
#include "ui/geometry.h"

#include <QColor>
#include <QMainWindow>
#include <QTime>

#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QAction;
class QFileDialog;
class QLabel;
class QLineEdit;
class QMenu;
class QPushButton;
class QTextEdit;
class QTimer;
class TAboutBox;
class TAnnouncer;
class TFileLetterLabel;
class THandbook;
class TImage;
class TKeptGames;
class TNetSession;
class TOKBottomDlg;
class TRecordView;
class TSpokenWords;
struct TSnapshotResult;
struct TStartScaleChoice;
struct TStartSettings;

// The files a save or open dialog is for: the move record, saved as text,
// or the chat, saved as an RTF document.
enum class TSavedKind { Record, Chat };

// The main window: owns every control, the image lists and the game state,
// and every handler of the game. The handlers read step by step like the
// game's rules; the work is done by the pure pieces in game/ and by small
// helpers beside them. The class is split over several files by concern:
// mainwindow.cpp (controls, menus, start and end), boardview.cpp,
// moveentry.cpp, keyboardentry.cpp, scaleoption.cpp, executemove.cpp,
// turnview.cpp, review.cpp, undo.cpp, continuegame.cpp, network.cpp,
// netsettings.cpp, portforwarding.cpp, gamepassword.cpp, chat.cpp.
class TForm1 : public QMainWindow
{
    Q_OBJECT
public:
    // The settings file is looked for in the program's folder, or, when
    // `programFolder` is given (tests), there, with "config" in it as the
    // user's configuration folder; the program's start hands over what it
    // read of it (`start`), so that it is read once.
    explicit TForm1(const QString& programFolder = {}, const TStartSettings* start = nullptr);
    ~TForm1() override;

    // The other windows of the program. Each is asked for when it is first
    // needed, so that none is built before the first game is up.
    void attachDialogs(std::function<TAboutBox&()> aboutBox, std::function<TOKBottomDlg&()> netDialog,
        std::function<THandbook&()> handbook);
    // Wires a network-settings dialog's buttons to this window; called once,
    // when the dialog is made.
    void connectNetDialog(TOKBottomDlg& dialog);

    TGameState GameState;

    // Image lists, drawn once at start.
    TImageList ImageList1, TWImageList, TBImageList, TowWImageList, TowBImageList;

    // Controls.
    TBoardPicture* Image1 = nullptr;
    TTowerPicture* ImageWall = nullptr;
    TImage* Image2 = nullptr;
    TFileLetterLabel* Label2 = nullptr;
    QLabel* RankLabels[8] = {}; // Label3 (top row) .. Label10 (bottom row)
    QLabel* Label1 = nullptr;
    QLabel* Label11 = nullptr;
    QLabel* Label13 = nullptr;
    QLabel* Label14 = nullptr;
    QLabel* Label15 = nullptr;
    TRecordView* TurnView = nullptr;
    TMoveRecord MoveRecord; // what TurnView shows
    QTextEdit* ChatMemo = nullptr;
    QList<TChatLogLine> ChatLog; // what ChatMemo shows, line by line
    QLineEdit* Edit1 = nullptr;
    QPushButton* btnClear = nullptr;
    QPushButton* btnSend = nullptr;
    // Made on the first copy of a half-move to the clipboard.
    QTextEdit* RichEdit1 = nullptr;
    QTimer* Timer1 = nullptr;
    // Network play: the sockets, the connection and its state. Everything
    // that depends on the connection (menus, chat controls, the turn checks,
    // Undo, the status square) asks it.
    TNetPlay NetPlay;
    // Three of the four network settings; the fourth, ServerSide, is part
    // of the game state.
    QString ServerAddress = QStringLiteral("192.168.0.1");
    std::int32_t ServerPort = 1982;
    std::int32_t ClientPort = 1982;

    // Menus and their entries.
    QMenu *MenuFile = nullptr, *Options = nullptr, *MenuHistory = nullptr, *Help = nullptr;
    QAction *InviteByCode = nullptr, *JoinByCode = nullptr;
    QAction *New = nullptr, *NewServer = nullptr, *ConnectTo = nullptr, *ContinueGame = nullptr,
            *N2 = nullptr, *MenuExit = nullptr;
    QAction *UndoMove = nullptr, *RedoMove = nullptr, *N1 = nullptr, *MoveToClipboard = nullptr,
            *ReverseBoard = nullptr, *ReverseAfterTurn = nullptr, *NetSettings = nullptr;
    // "Открывать порт на роутере (UPnP)": a server asks the router to
    // forward its port, through NetPlay.
    QAction* OpenRouterPort = nullptr;
    QAction* PeerMoveSound = nullptr;
    // "Показывать последний ход": the last half-move's squares are marked.
    QAction* ShowLastMove = nullptr;
    // "Масштаб": the scale of the windows and their texts, one entry per
    // scale, applied at the next start.
    QMenu* ScaleMenu = nullptr;
    // "Пароль партии...": the game password of this run.
    QAction* GamePassword = nullptr;
    QAction *MenuSaveChat = nullptr, *MenuSaveGame = nullptr, *MenuOpenGame = nullptr, *About = nullptr;
    // "Руководство": the handbook.
    QAction* Manual = nullptr;

    // Commands (ActionList). Their handlers run through runHandler.
    QObject* ActionList = nullptr;
    QAction *NewGame = nullptr, *UndoMoveAction = nullptr, *RedoMoveAction = nullptr,
            *ReverseBoardAction = nullptr, *MoveToClipAction = nullptr, *ReverseAfterTurnAction = nullptr,
            *FileExit1 = nullptr;

    // Start-up and shut-down.
    void FormCreate();
    void FormDestroy();

    // Application shell.
    void NewGameExecute();
    void MoveToClipActionExecute();
    void ReverseAfterTurnActionExecute();
    void AboutClick();
    void ManualClick();

    // Board view.
    void DrawCell(int file, int rank, bool reversed);
    void RedrawBoard();
    void ShowCoordinates(bool reversed);
    void ShowStatus();
    void ReverseBoardActionExecute();

    // Moves. Returns Refused: true when the move was refused and nothing changed.
    bool ExecuteMove(TSquare From, TSquare To, std::int32_t Taken, bool FromPeer);
    // What the rules need to know of the turn, for a move of this window's
    // or of the peer's.
    TTurnState turnState(bool fromPeer) const;
    // Tells why a move was refused: in a box for this window's, in the chat
    // for the peer's; nothing for a malformed one or None.
    void reportRefusal(const TMove& move, TRefusal refusal, bool fromPeer);
    // The steps after a half-move has been chosen, at this window or by the
    // peer: snapshot, execution (the snapshot dropped again on refusal),
    // redraws, status, tower view, end of the move entry; a half-move
    // chosen here also turns the board when the option says so, and one
    // chosen here on its own source square is only a cancel.
    void completeHalfMove(const TMove& move, bool fromPeer);
    // A half-move received from the peer.
    void ApplyPeerMove(TSquare From, TSquare To, std::int32_t Taken);

    // Move entry and the tower view.
    void Image1MouseMove(int x, int y);
    void Image1MouseUp(int x, int y);
    void ShowTower(TCell cell);
    void ImageWallMouseUp(int y);
    // What a click on the n-th strip from the top does: n pieces from the
    // top of the picked tower are taken, and the tower view frames them.
    void takeTopPieces(int n);

    // The keyboard on the board: the cursor, and the keys that stand for
    // the mouse on the board and on the strips.
    void BoardKeyPress(TBoardKey key);
    // Says a text to screen readers at once, once: every word the game
    // speaks (moves, picks, chat lines, notices) goes this way.
    void speak(const QString& text);
    void ShowLastMoveClick();
    void LoadViewSettings(const TIniFile& file);
    void ScaleClick(int percent);
    // The scale the menu shows as chosen, in percent.
    int chosenScale() const;

    // Move record.
    void AddWhiteMove(const QString& notation);
    void AddBlackMove(const QString& notation);
    void CopyMoveToClipboard(const QString& notation);
    void clearMoveRecord();
    // Shows a whole record at once, its last row in view.
    void showMoveRecord(const TMoveRecord& record);
    // Takes the last half-move out of the record: Black's entry, or White's
    // row with its number.
    void takeBackRecordedMove();
    void MenuSaveGameClick();

    // Looking back over the game: the position after one of the record's
    // half-moves on the board and in the tower view, marked in the status
    // line, while the game, the record, the snapshot file, the kept game
    // and the peer stay as they are. The position after the first
    // `halfMoves` half-moves of the record is shown; after all of them it
    // is the game's own, which ends a review.
    void reviewHalfMove(int halfMoves);
    // The game's own position is shown again; `told`: the user asked for
    // it, and hears so.
    void endReview(bool told);
    bool reviewing() const { return m_review.has_value(); }
    // How many of the record's half-moves lead to the position shown.
    int shownHalfMoves() const;
    // The board the board picture and the tower view show.
    const TBoard& shownBoard() const { return m_review ? m_review->Board : GameState.Board; }
    // A cell of the record chosen by the user: the position after its
    // half-move, or after its row's last for the row's number.
    void TurnViewCellChosen(int row, int column);
    // The keys of a review while the record has the focus: ← and → a
    // half-move back and on, Home the first, End the game's position,
    // Escape back to the game. True when the key was taken.
    bool TurnViewKeyPress(int key);

    // Opens a saved record: the game is replayed from the opening position
    // through the rules, all of it or nothing, and play goes on from there.
    void MenuOpenGameClick();
    // The same for a record named without the dialog (the command line, a
    // file manager): a refusal, or a file that can't be read, is shown in
    // the same box.
    void openRecordFile(const QString& path);
    // Puts the game of a record's bytes on the board; false, with the
    // reason shown, when it is refused and nothing has changed.
    bool openRecord(const QByteArray& bytes);
    // The same without a word: the reason, when it is refused.
    std::optional<QString> putRecordOnBoard(const QByteArray& bytes);
    // A record file's bytes, no more of them than a record can have; throws
    // the I/O error in the user's words.
    static QByteArray readRecordFile(const QString& path);

    // The game in progress, kept after every half-move, and the games left
    // behind: the window's side of the kept games.
    void ContinueGameClick();
    void offerInterruptedGame();
    // Waits until the kept file holds the game (tests read it then); false
    // when this copy keeps no game or the last write failed.
    bool flushKeptGame();
    // The file this copy keeps its game in; empty while it keeps none.
    QString keptGamePath() const;

    // Undo snapshots.
    void SaveSnapshot();
    void DropLastSnapshot();
    // The snapshot file of this instance, in the working folder.
    QString snapshotPath() const;

    // Shows the file dialog of a save or open command, made and prepared
    // for that one use, and returns the chosen file, or an empty name when
    // cancelled; tests replace it to choose without a dialog.
    std::function<QString(QFileDialog&)> execSaveDialog;

    // Undo, and stepping forward again over what was taken back.
    void UndoMoveActionExecute();
    void RedoMoveActionExecute();
    // The half-moves of the game on the board, in order, as they were
    // carried out.
    std::vector<TMove> PlayedMoves;

    // Network play and its settings.
    // Shows a network state: the captions and flags of the server and
    // connect entries, which menu entries are offered, and the chat
    // controls. Runs whenever NetPlay's state changes.
    void showNetState(TNetState state);
    // The on/off flag of NewServer and ConnectTo.
    static int menuFlag(const QAction* entry);
    void NewServerClick();
    // The connection events, each with the peer's address.
    void ServerSocketClientConnect(const QString& address);
    void ServerSocketClientDisconnect(const QString& address);
    void ClientSocketConnect(const QString& address);
    void ClientSocketDisconnect(const QString& address);
    void OKBtnClick();
    void CancelBtnClick();
    void ConnectToClick();
    // Meeting by an invitation code: the host serves by a code, the guest
    // joins by one. From the command line the host prints its code too.
    void InviteByCodeClick();
    void JoinByCodeClick();
    void joinByCode(const QString& code);
    void inviteFromTheCommandLine();
    void NetSettingsClick();
    // Chat.
    QString ChatStamp() const;
    void btnSendClick();
    // A chat line received from the peer, as its bytes.
    void receiveChatLine(const QByteArray& bytes);
    void AddChatNotice(const QString& text, const QColor& colour, bool bold);
    void btnClearClick();
    void MenuSaveChatClick();
    void Timer1Timer();
    void FlashMainWindow(QWidget* window);
    // The clock the stamps read, and the platform's flash request: tests
    // replace them.
    std::function<QTime()> chatClock;
    std::function<void(QWidget*)> flashRequest;

    // What one message from the peer asks for: on the client (moves, new
    // game, colours, undo, chat) and on the server (a move or a chat
    // line). For a half-move, whether it was made.
    bool ClientSocketRead(const TPeerMessage& message);
    bool ServerSocketClientRead(const TPeerMessage& message);
    // The client takes its colour from the server's code.
    void takeColour(bool serverWhite);
    // Tells this side's user which colour it plays.
    void colourNotice(bool white);
    // The client's own last half-move, which the server never made, is
    // taken back, with a word to the user why.
    void takeBackOwnMove(TTakeBackReason reason);
    void LoadNetSettings(const TIniFile& file);
    // Writes the settings file: the network settings and the view's option.
    void SaveNetSettings();
    void AnnounceNewGame();
    // A server whose board holds a game in progress hands it to a client
    // that joins: a new game, the colours, then every half-move in order,
    // which the client carries out as the server's own.
    void sendGameInProgress();
    void EnableChat(bool on);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void moveEvent(QMoveEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void createControls();
    // The board's keyboard, its screen-reader words and those of the
    // controls around it.
    void setUpBoardAccess();
    // Whose move it is, in words: the names of the indicator and the status
    // line say it, and after each half-move it is announced with the move.
    void nameTurn();
    void announceHalfMove(const QString& notation);
    bool actOnMessage(const TPeerMessage& message);
    // Appends one line to the chat log and its view, and scrolls to it.
    void appendChatLine(const QString& text, QRgb colour, bool bold);
    // Puts a new text in place of the log's last line; the log holds one.
    void replaceLastChatLine(const QString& text, const QColor& colour, bool bold);
    // The line at `index` of the log reads `text` from now on; neither
    // scrolled to nor spoken.
    void replaceChatLine(qsizetype index, const QString& text, const QColor& colour, bool bold);
    void scrollChatToEnd();
    // The chat line this window sends now: stamp, marker and the input.
    QByteArray ownChatLine() const;
    void createMenus();
    void createScaleOption();
    void showScale(int percent);
    // The scale the start settled on: shown in the menu, and told in the
    // chat when it is less than the one wanted.
    void takeStartScale(const TStartScaleChoice& scale);
    void openFirstMenu();
    void createCommands();
    // Runs `handler` through runHandler whenever `signal` fires.
    void onSignal(QAction* sender, std::function<void()> handler);
    // A menu entry runs its command; the check mark is the command's to flip.
    void bindEntry(QAction* entry, QAction* command);
    void resetMoveEntry();
    // "Вернуть ход" is offered in local play while a taken-back half-move
    // waits to be replayed.
    void updateRedo();
    // The turn label ("белых" or "чёрных" by MoveNumber) and the status line.
    void showTurn();
    void setStatusLine(const QString& text);
    void drawPiece(QPainter& painter, int x, int y, std::int32_t code) const;
    void fitOuterSize();
    void claimSnapshotFile();
    // The kept game: started once the window is up, then handed every
    // change of the move record.
    void createKeptGames();
    void startKeptGameAfterFirstFrame();
    void keepRecordedHalfMove(bool black);
    void dropKeptHalfMove();
    void keepWholeRecord();
    // Takes up the newest game left behind that can be read, of those this
    // copy let go itself too when `leftByThisCopy` says so.
    bool continueLeftGame(bool leftByThisCopy = true);
    // A client: once the server's game has come whole, what becomes of the
    // game the board held before.
    void settleJoin(int replayed);
    // A new game leaves nothing of the last one to undo into.
    void emptySnapshotFile();
    void shutdownSnapshots();
    void holdSnapshotClaim();
    void snapshotTrouble(const QString& lead, const QString& reason);
    void snapshotsNotSaved(const QString& reason);
    // The record's half-moves in order, White's first.
    std::vector<std::string> recordedHalfMoves() const;
    std::optional<QString> rewriteSnapshots();
    TBoard boardBeforeLastHalfMove();

    // Connection questions, asked of NetPlay.
    bool serverSocketActive() const { return NetPlay->serving(); }
    int serverClientCount() const { return NetPlay->clientCount(); }
    bool clientSocketActive() const { return NetPlay->isConnected(); }
    bool anySocketActive() const { return serverSocketActive() || clientSocketActive(); }
    // In network play, whether this window's player has White: a server
    // plays White unless its setting says 0, a client the other colour.
    bool localPlaysWhite() const;

public:
    // Sends to the server's first client, or on the client socket; nothing
    // while no peer is connected.
    void SendToPeer(const QByteArray& text);

private:
    void createNetPlay();
    // The game password's entry, the last of the Настройки menu, and the
    // question a server with a password asks.
    void createGamePasswordEntry();
    void askServerPassword();

public:
    void GamePasswordClick();

private:
    // The router option's entry, and the notices of its forwarding.
    void createRouterPortOption();
    // The option that has the peer's half-move sound while away, and the
    // desktop's notification of what the peer did while the window is not
    // the active one.
    void createPeerMoveSoundOption();
    void tellWhenAway(const QString& summary, const QString& body, bool sound);
    // A server begins; a server that plays Black waits.
    void beginServing(const QString& heading, bool listening);
    void waitIfBlack();
    void invitationCode(const QString& code);
    // What the router said of the server's port, in the chat.
    void routerPortOpened(const QString& address);
    void routerPortFailed(const QString& reason);
    // Asks for the server's port while serving with the option on;
    // withdraws it otherwise.
    void followRouterPortOption();
    QString serverAddressList() const;
    // A red bold notice in the chat, after the time stamp.
    void chatNotice(const QString& text);
    // A notice of something the peer sent or tried that was refused. The
    // same refusal again within a few seconds counts up on its line rather
    // than adding one, so a flood of them keeps the log readable.
    void refusalNotice(const QString& text);
    // A notice that counts something up: one line for each kind, changed
    // in place wherever it stands in the log.
    void tallyNotice(TTally kind, const QString& text);
    // A port setting from the file or the dialog, checked before use: the
    // reason when it is outside 1..65535.
    static std::optional<QString> portProblem(std::int32_t port);
    // Makes a file dialog for one use, proposing the last choice for that
    // kind of file, shows it, and remembers the choice; a name saved without
    // an extension gets the kind's.
    QString chooseSaveFile(const QString& title, TSavedKind kind, bool forOpening = false);
    // Asks for a file and writes the content to it, telling the user when
    // it is done.
    void saveToChosenFile(const QString& title, TSavedKind kind, const std::function<QByteArray()>& content);

    std::function<TAboutBox&()> m_aboutBox;
    std::function<TOKBottomDlg&()> m_netDialog;
    std::function<THandbook&()> m_handbook;
    TClaimedFile m_snapshotClaim;
    // A snapshot step failed and was told; told again only after one that
    // succeeded.
    bool m_snapshotTrouble = false;
    // The game this copy keeps on the disk and the games left behind.
    std::unique_ptr<TKeptGames> m_keptGames;
    QString m_snapshotPath;
    // The last file chosen for each kind, and the filter it was chosen with.
    struct TLastFileChoice {
        QString Name;
        QString Filter;
    };
    TLastFileChoice m_lastRecordFile;
    TLastFileChoice m_lastChatFile;
    // A client is being greeted: its colour is told once the greeting is.
    bool m_greeting = false;
    // How two homes meet by code, as the settings file gives it; whether the
    // next code is shown in a dialog, and whether each is printed.
    TInternetSettings m_internet;
    bool m_showCode = false;
    bool m_printCode = false;
    QString m_programFolder;
    // What the start read of the settings, while the window is made.
    const TStartSettings* m_start = nullptr;
    // Where this copy keeps its settings, its snapshot file and its saves.
    TPlaces m_places;
    // The settings as this copy last read or wrote them: at the end only
    // what changed since goes into the file.
    TNetSettings m_loadedSettings;
    bool m_shownOnce = false;
    // Half-moves taken back, the last one first to come back; forgotten
    // when another move is made or a new game starts.
    std::vector<TMove> m_undone;
    bool m_redoing = false;
    // The network session's window side: the game being handed over, the
    // refusal notices, the tallies' lines.
    std::unique_ptr<TNetSession> m_session;
    // Which copy of the program this is among those running in the same
    // place (1 for the first), as its snapshot file tells.
    int m_instance = 1;
    // The active window was marked for attention and is to be unmarked when
    // the flashing ends.
    bool m_attentionMarked = false;
    bool m_outerSizeFitted = false;
    // The last-move option as the settings file had it when read.
    bool m_loadedShowLastMove = false;
    // The scale as the settings file had it when last read or written (with
    // none chosen, the one the start settled on, so that it is written only
    // once the user chooses one), and as it was when the program started
    // (the one on the screen).
    int m_loadedScale = 100;
    int m_startScale = 100;
    // What screen readers are told at once; made when first needed. The
    // words they are told and the names they read.
    std::unique_ptr<TAnnouncer> m_announcer;
    std::unique_ptr<TSpokenWords> m_words;
    // The position looked back at, while a review lasts: after how many of
    // the record's half-moves, the board, the half-move that led to it, and
    // what the status line says of it, in two lines, and in words.
    struct TReview {
        int HalfMoves = 0;
        TBoard Board {};
        TMove Move {};
        QString Status;
        QString Words;
    };
    std::optional<TReview> m_review;
    // The status line as the game has it; shown again when a review ends.
    QString m_gameStatus;
    void createReview();
    // Puts the record's current cell on the half-move's, its row in view.
    void showRecordCell(int halfMoves);
};
