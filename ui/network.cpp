// SPDX-License-Identifier: GPL-3.0-or-later

// Network play in the window: how each network state shows, the server and
// connect commands, and the window's reactions to what NetPlay reports.
#include "ui/mainwindow.h"

#include "files/codec.h"
#include "files/plural.h"
#include "files/settingsfile.h"
#include "ui/failure.h"
#include "ui/invitecodedialog.h"
#include "ui/keptgames.h"
#include "ui/netsession.h"

#include <QAction>
#include <QLineEdit>
#include <QTimer>

#include <utility>

namespace
{

// What a network state shows.
struct TNetStateView {
    bool ServerFlag; // NewServer reads "Закрыть сервер"
    bool ConnectFlag; // ConnectTo reads "Отключиться"
    bool ConnectToOffered;
    bool ClientSide; // NewServer, New and UndoMove withdrawn
    bool Chat; // a peer to chat with
};

TNetStateView viewOf(TNetState state)
{
    switch (state) {
    case TNetState::Local:
        return {.ServerFlag = false,
            .ConnectFlag = false,
            .ConnectToOffered = true,
            .ClientSide = false,
            .Chat = false};
    case TNetState::Serving:
        return {.ServerFlag = true,
            .ConnectFlag = false,
            .ConnectToOffered = false,
            .ClientSide = false,
            .Chat = false};
    case TNetState::ServingClient:
        return {.ServerFlag = true,
            .ConnectFlag = false,
            .ConnectToOffered = false,
            .ClientSide = false,
            .Chat = true};
    case TNetState::Connecting:
        return {.ServerFlag = false,
            .ConnectFlag = true,
            .ConnectToOffered = true,
            .ClientSide = true,
            .Chat = false};
    case TNetState::Connected:
        return {.ServerFlag = false,
            .ConnectFlag = true,
            .ConnectToOffered = true,
            .ClientSide = true,
            .Chat = true};
    }
    return {};
}

void setFlag(QAction* entry, bool on, const QString& offCaption, const QString& onCaption)
{
    entry->setData(on ? 1 : 0);
    entry->setText(on ? onCaption : offCaption);
}

} // namespace

int TForm1::menuFlag(const QAction* entry)
{
    return entry->data().toInt();
}

void TForm1::showNetState(TNetState state)
{
    const TNetStateView view = viewOf(state);
    setFlag(NewServer, view.ServerFlag, QStringLiteral("Создать &сервер"), QStringLiteral("&Закрыть сервер"));
    setFlag(ConnectTo, view.ConnectFlag, QStringLiteral("&Подключиться"), QStringLiteral("&Отключиться"));
    ConnectTo->setEnabled(view.ConnectToOffered);
    InviteByCode->setEnabled(state == TNetState::Local);
    JoinByCode->setEnabled(state == TNetState::Local);
    // The code shown has served once the partner is in or the meeting is
    // over.
    if (state != TNetState::Serving)
        for (TInviteCodeDialog* shown : findChildren<TInviteCodeDialog*>())
            if (shown->Code->isReadOnly())
                shown->close();
    NewServer->setEnabled(!view.ClientSide);
    New->setEnabled(!view.ClientSide);
    MenuOpenGame->setEnabled(!view.ClientSide);
    // Only the server's user takes moves back; back from the client side,
    // Undo is offered again when there is a half-move to take back.
    const bool wasClientSide = m_session->showClientSide(view.ClientSide);
    if (view.ClientSide)
        UndoMove->setEnabled(false);
    else if (wasClientSide)
        UndoMove->setEnabled(GameState.MoveNumber > 1);
    EnableChat(view.Chat);
    updateRedo();
}

bool TForm1::ClientSocketRead(const TPeerMessage& message)
{
    return actOnMessage(message);
}

bool TForm1::ServerSocketClientRead(const TPeerMessage& message)
{
    return actOnMessage(message);
}

// Acts on one message of the peer's. What the peer got wrong is told in
// the chat, never in a box: a peer could otherwise hold the window with one
// box after another.
bool TForm1::actOnMessage(const TPeerMessage& message)
{
    // Half-moves that come with a new game, in the same read or right
    // behind it, are a game in progress handed over by the server.
    const bool handingOver = m_session->handingOver();
    switch (message.Kind) {
    case TPeerMessageKind::Chat:
        receiveChatLine(message.Bytes);
        break;
    case TPeerMessageKind::Move: {
        const std::int32_t before = GameState.MoveNumber;
        m_session->makingPeerHalfMove(handingOver);
        try {
            ApplyPeerMove(message.Move.From, message.Move.To, message.Move.Taken);
        } catch (...) {
            m_session->makingPeerHalfMove(false);
            throw;
        }
        m_session->makingPeerHalfMove(false);
        const bool made = GameState.MoveNumber != before;
        if (handingOver && made)
            m_session->peerHalfMoveMade();
        return made;
    }
    case TPeerMessageKind::NewGame:
        // Half-moves right behind it are a game handed over, until the
        // stream of them pauses.
        m_session->newGameCame(clientSocketActive());
        if (clientSocketActive())
            m_keptGames->serversGameBegins(NetPlay->secured());
        NewGameExecute();
        // A client moves only once it knows its colour, which comes right
        // behind.
        if (clientSocketActive()) {
            GameState.WaitingForPeer = true;
            ShowStatus();
        }
        break;
    case TPeerMessageKind::ServerWhite:
        takeColour(true);
        break;
    case TPeerMessageKind::ServerBlack:
        takeColour(false);
        break;
    case TPeerMessageKind::Undo:
        UndoMoveActionExecute();
        break;
    case TPeerMessageKind::BadNumber:
        refusalNotice(QStringLiteral("Ход противника «%1» не прочитан: «%2» не является целым числом.")
                          .arg(fromCp1251(message.Bytes), fromCp1251(message.BadText)));
        break;
    case TPeerMessageKind::TakeBack:
        takeBackOwnMove(message.Reason);
        break;
    case TPeerMessageKind::Reject:
        break; // settled by the network part before it reaches the window
    }
    return false;
}

void TForm1::takeColour(bool serverWhite)
{
    colourNotice(!serverWhite);
    if (serverWhite) {
        GameState.ServerSide = 1;
        GameState.WaitingForPeer = true;
        ShowStatus();
        setStatusLine(QStringLiteral("Статус: ожидание хода противника"));
        ReverseBoardActionExecute();
    } else {
        GameState.ServerSide = 0;
        GameState.WaitingForPeer = false;
        ShowStatus();
        setStatusLine(QStringLiteral("Ваш ход"));
    }
}

void TForm1::takeBackOwnMove(TTakeBackReason reason)
{
    QString notation;
    if (!MoveRecord.empty()) {
        const TRecordRow& last = MoveRecord.back();
        notation = QString::fromStdString(last.Black ? *last.Black : last.White);
    }
    UndoMoveActionExecute();
    QString why;
    switch (reason) {
    case TTakeBackReason::PeerUndid:
        why = QStringLiteral("противник отменил свой ход.");
        break;
    case TTakeBackReason::PeerNewGame:
        why = QStringLiteral("противник начал новую игру.");
        break;
    case TTakeBackReason::PeerMoved:
        why = QStringLiteral("противник сделал ход раньше.");
        break;
    case TTakeBackReason::Refused:
        why = QStringLiteral("противник его отклонил.");
        break;
    }
    chatNotice(QStringLiteral("] Ход %1 не принят: %2").arg(notation, why));
}

bool TForm1::localPlaysWhite() const
{
    return clientSocketActive() ? GameState.ServerSide == 0 : GameState.ServerSide != 0;
}

void TForm1::createNetPlay()
{
    m_session = std::make_unique<TNetSession>([this](int replayed) {
        // A new game with nothing behind it hands nothing over.
        if (replayed > 0)
            chatNotice(QStringLiteral("] Партия продолжена: ") + HalfMoves(replayed) + QLatin1Char('.'));
        runHandler([this, replayed] { settleJoin(replayed); });
    });
    TNetDriverEvents events;
    events.StateChanged = [this](TNetState state) { showNetState(state); };
    events.ClientConnected = [this](const QString& address) {
        runHandler([=, this] { ServerSocketClientConnect(address); });
    };
    events.ClientDisconnected = [this](const QString& address) {
        runHandler([=, this] { ServerSocketClientDisconnect(address); });
    };
    events.Connected = [this](const QString& address) { runHandler([=, this] { ClientSocketConnect(address); }); };
    events.Disconnected = [this](const QString& address) {
        runHandler([=, this] { ClientSocketDisconnect(address); });
    };
    // A half-move that a failure abandoned was not made.
    events.MessageReceived = [this](const TPeerMessage& message) {
        bool made = false;
        runHandler([&, this] { made = NetPlay->serving() ? ServerSocketClientRead(message) : ClientSocketRead(message); });
        return made;
    };
    events.Notice = [this](const QString& text) { refusalNotice(text); };
    events.Tally = [this](TTally kind, const QString& text) { tallyNotice(kind, text); };
    events.Error = [](const QString& text) { showMessageBox(MessageKind::Error, text); };
    events.PasswordRequested = [this] { askServerPassword(); };
    events.RouterPortOpened = [this](const QString& address) { routerPortOpened(address); };
    events.RouterPortFailed = [this](const QString& reason) { routerPortFailed(reason); };
    events.InvitationCode = [this](const QString& code) { invitationCode(code); };
    NetPlay.setEvents(std::move(events));
}

void TForm1::chatNotice(const QString& text)
{
    AddChatNotice(ChatStamp() + text, QColor(255, 0, 0), true);
}

void TForm1::refusalNotice(const QString& text)
{
    const TNetSession::TRefusalLine line = m_session->refusal(
        text, ChatStamp(), chatClock(), ChatLog.isEmpty() ? QString() : ChatLog.constLast().Text);
    if (line.Again)
        replaceLastChatLine(line.Text, QColor(255, 0, 0), true);
    else
        AddChatNotice(line.Text, QColor(255, 0, 0), true);
}

// A flood of peers changes a tally's line, never the length of the log;
// only its first appearance is spoken.
void TForm1::tallyNotice(TTally kind, const QString& text)
{
    qsizetype& line = m_session->tallyLine(kind);
    const QString shown = ChatStamp() + QStringLiteral("] ") + text;
    if (line >= 0 && line < ChatLog.size()) {
        replaceChatLine(line, shown, QColor(255, 0, 0), true);
        return;
    }
    AddChatNotice(shown, QColor(255, 0, 0), true);
    line = ChatLog.size() - 1;
}

std::optional<QString> TForm1::portProblem(std::int32_t port)
{
    QString error;
    if (!ParsePort(QString::number(port), &error))
        return error;
    return std::nullopt;
}

void TForm1::SendToPeer(const QByteArray& text)
{
    NetPlay->send(text);
}

void TForm1::NewServerClick()
{
    if (menuFlag(NewServer) == 0) {
        ConnectTo->setEnabled(false);
        std::optional<QString> failed = portProblem(ServerPort);
        if (!failed)
            failed = NetPlay->serve(ServerPort);
        if (failed) {
            // A start that fails leaves the window as it was: the user may
            // serve again or connect.
            ConnectTo->setEnabled(true);
            throw RuntimeError(*failed);
        }
        beginServing(QStringLiteral("] --- Сервер создан ---"), true);
        return;
    }
    // Closing the server ends network play as the end of a client's
    // connection does: nobody is waited for, and the chat is closed.
    NetPlay->close();
    followRouterPortOption();
    chatNotice(QStringLiteral("] --- Сервер закрыт ---"));
    GameState.WaitingForPeer = false;
    ShowStatus();
}

// A server begins: the chat emptied, headed with how it serves (and, for
// one that listens, where the guest may connect), and the game it plays.
void TForm1::beginServing(const QString& heading, bool listening)
{
    Edit1->clear();
    btnClearClick();
    chatNotice(heading);
    if (listening) {
        chatNotice(QStringLiteral("] Адреса сервера: ") + serverAddressList());
        followRouterPortOption();
    }
    // A server that comes back after its copy ended takes up the game that
    // copy left, the newest of those left behind, rather than starting
    // another one on an empty board; a game this copy ended itself stays
    // ended.
    if (PlayedMoves.empty() && continueLeftGame(false)) {
        chatNotice(QStringLiteral("] Продолжена прерванная партия: ") + HalfMoves(qint64(PlayedMoves.size()))
            + QLatin1Char('.'));
        return;
    }
    NewGameExecute();
    waitIfBlack();
}

// A server that plays Black waits for its guest's first half-move.
void TForm1::waitIfBlack()
{
    if (GameState.ServerSide == 0 && NetPlay->serving()) {
        GameState.WaitingForPeer = true;
        ShowStatus();
    }
}

// Where the guest may connect: this machine's addresses with the port.
QString TForm1::serverAddressList() const
{
    return NetPlay->serverAddresses().join(QStringLiteral(", "));
}

void TForm1::ConnectToClick()
{
    if (menuFlag(ConnectTo) == 0) {
        if (const std::optional<QString> failed = portProblem(ClientPort))
            throw RuntimeError(*failed);
        NetPlay->connectTo(ServerAddress, ClientPort);
        return;
    }
    // A connection that is up ends here, and ClientSocketDisconnect runs
    // inside close(); an attempt still under way is cancelled.
    NetPlay->close();
    GameState.WaitingForPeer = false;
}

void TForm1::ServerSocketClientConnect(const QString& address)
{
    // A game under way goes on with the newcomer; otherwise both start a
    // new one.
    if (PlayedMoves.empty()) {
        m_greeting = true;
        NewGameExecute();
        m_greeting = false;
        chatNotice(QStringLiteral("] К вам подключился: ") + address);
        colourNotice(GameState.ServerSide != 0);
        return;
    }
    sendGameInProgress();
    chatNotice(QStringLiteral("] К вам подключился: ") + address);
    colourNotice(GameState.ServerSide != 0);
    chatNotice(QStringLiteral("] Партия продолжена: ") + HalfMoves(qint64(PlayedMoves.size())) + QLatin1Char('.'));
}

// Which colour this side plays, after every game dealt in network play.
void TForm1::colourNotice(bool white)
{
    chatNotice(white ? QStringLiteral("] Вы играете белыми.") : QStringLiteral("] Вы играете чёрными."));
}

void TForm1::sendGameInProgress()
{
    if (!serverSocketActive() || serverClientCount() != 1)
        return;
    QByteArray game = NewGameCode;
    game += GameState.ServerSide != 0 ? ServerWhiteCode : ServerBlackCode;
    for (const TMove& move : PlayedMoves)
        game += MoveMessage(move.From, move.To, move.Taken);
    SendToPeer(game);
    const bool whiteToMove = GameState.MoveNumber % 2 != 0;
    GameState.WaitingForPeer = whiteToMove != localPlaysWhite();
    ShowStatus();
}

void TForm1::ServerSocketClientDisconnect(const QString& address)
{
    chatNotice(QStringLiteral("] Игрок ") + address + QStringLiteral(" отключился."));
    ShowStatus();
}

void TForm1::ClientSocketConnect(const QString& address)
{
    chatNotice(QStringLiteral("] Вы подключились к: ") + address);
    // The game on the board until the server's comes: whether it goes on
    // in the server's, or stays behind, is settled once that has come.
    m_keptGames->joining(PlayedMoves);
    // The server's game and the colour come right after; until then a
    // half-move here would be made on a board about to be replaced.
    GameState.WaitingForPeer = true;
    ShowStatus();
}

void TForm1::ClientSocketDisconnect(const QString& address)
{
    chatNotice(QStringLiteral("] Вы отключились от: ") + address);
    // No game came: the board's is as it was.
    m_keptGames->joinEnded();
    GameState.WaitingForPeer = false;
    ShowStatus();
}

void TForm1::AnnounceNewGame()
{
    if (!serverSocketActive() || serverClientCount() != 1)
        return;
    SendToPeer(NewGameCode);
    // Any value but 0 is taken as White, as when the server starts.
    if (GameState.ServerSide != 0) {
        SendToPeer(ServerWhiteCode);
        GameState.WaitingForPeer = false;
        ShowStatus();
        setStatusLine(QStringLiteral("Статус: Ваш ход"));
    } else {
        SendToPeer(ServerBlackCode);
        ReverseBoardActionExecute();
        GameState.WaitingForPeer = true;
        ShowStatus();
        setStatusLine(QStringLiteral("Статус: ожидание хода противника"));
    }
    // A newcomer is told of its colour after it is greeted.
    if (!m_greeting)
        colourNotice(GameState.ServerSide != 0);
}
