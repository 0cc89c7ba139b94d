// Network play: the window's network state and what depends on it.
#include "ui/mainwindow.h"

#include "files/settingsfile.h"
#include "net/peersockets.h"
#include "ui/failure.h"

#include <QAction>
#include <QLineEdit>

namespace
{

// What each network state shows: the flags of NewServer and ConnectTo,
// whether ConnectTo is offered, whether the client's disabled entries
// (NewServer, New, UndoMove) are withdrawn, and the chat controls.
struct TNetStateView {
    bool serverFlag;
    bool connectFlag;
    bool connectToEnabled;
    bool clientSide;
    bool chat;
};

TNetStateView viewOf(TNetState state)
{
    switch (state) {
    case TNetState::Local:
        return {false, false, true, false, false};
    case TNetState::Serving:
        return {true, false, false, false, false};
    case TNetState::ServingClient:
        return {true, false, false, false, true};
    case TNetState::Connecting:
        return {false, true, true, true, false};
    case TNetState::Connected:
        return {false, true, true, true, true};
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

void TForm1::setNetState(TNetState state)
{
    const bool wasClientSide = viewOf(m_netState).clientSide;
    m_netState = state;
    const TNetStateView view = viewOf(state);
    setFlag(NewServer, view.serverFlag, QStringLiteral("Создать сервер"), QStringLiteral("Закрыть сервер"));
    setFlag(ConnectTo, view.connectFlag, QStringLiteral("Подключиться"), QStringLiteral("Отключиться"));
    ConnectTo->setEnabled(view.connectToEnabled);
    NewServer->setEnabled(!view.clientSide);
    New->setEnabled(!view.clientSide);
    // Only the server's user takes moves back; back from the client side,
    // Undo is offered again when there is a half-move to take back.
    if (view.clientSide)
        UndoMove->setEnabled(false);
    else if (wasClientSide)
        UndoMove->setEnabled(GameState.MoveNumber > 1);
    EnableChat(view.chat);
}

bool TForm1::serverSocketActive() const
{
    return m_netState == TNetState::Serving || m_netState == TNetState::ServingClient;
}

int TForm1::serverClientCount() const
{
    return m_netState == TNetState::ServingClient ? 1 : 0;
}

bool TForm1::clientSocketActive() const
{
    return m_netState == TNetState::Connected;
}

void TForm1::ClientSocketRead(QByteArray& carry, const QByteArray& bytes)
{
    carryOut(ParseClientRead(carry, bytes));
}

void TForm1::ServerSocketClientRead(QByteArray& carry, const QByteArray& bytes)
{
    carryOut(ParseServerRead(carry, bytes));
}

// Acts on each message in turn. A failure in one abandons the read: what
// follows it is dropped.
void TForm1::carryOut(const QList<TPeerMessage>& messages)
{
    for (const TPeerMessage& message : messages) {
        switch (message.Kind) {
        case TPeerMessageKind::Chat:
            receiveChatLine(message.Bytes);
            break;
        case TPeerMessageKind::Move:
            ApplyPeerMove(message.Move.From, message.Move.To, message.Move.Taken);
            break;
        case TPeerMessageKind::NewGame:
            NewGameExecute();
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
            throw RuntimeError(
                QStringLiteral("Ход противника «%1» не прочитан: «%2» не является целым числом.")
                    .arg(QString::fromLatin1(message.Bytes), QString::fromLatin1(message.BadText)));
        }
    }
}

void TForm1::takeColour(bool serverWhite)
{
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

void TForm1::createSockets()
{
    ServerSocket = new TServerSocket(this);
    ServerSocket->setObjectName(QStringLiteral("ServerSocket"));
    ClientSocket = new TClientSocket(this);
    ClientSocket->setObjectName(QStringLiteral("ClientSocket"));

    connect(ServerSocket, &TServerSocket::clientConnected, this,
        [this](TPeerConnection* c) { runHandler([=, this] { ServerSocketClientConnect(c); }); });
    connect(ServerSocket, &TServerSocket::clientDisconnected, this,
        [this](TPeerConnection* c) { runHandler([=, this] { ServerSocketClientDisconnect(c); }); });
    connect(
        ServerSocket, &TServerSocket::clientRead, this, [this](TPeerConnection* c, const QByteArray& bytes) {
            // Only the peer is heard; a surplus connection is closed as it comes.
            if (c == ServerSocket->Connections(0))
                runHandler([=, this] { ServerSocketClientRead(c->carry, bytes); });
        });
    connect(ServerSocket, &TServerSocket::clientError, this,
        [](TPeerConnection*, const QString& text) { showMessageBox(MessageKind::Error, text); });
    connect(ClientSocket, &TClientSocket::connected, this,
        [this] { runHandler([this] { ClientSocketConnect(); }); });
    connect(ClientSocket, &TClientSocket::disconnected, this,
        [this] { runHandler([this] { ClientSocketDisconnect(); }); });
    connect(ClientSocket, &TClientSocket::read, this, [this](const QByteArray& bytes) {
        runHandler([=, this] { ClientSocketRead(ClientSocket->carry, bytes); });
    });
    connect(ClientSocket, &TClientSocket::error, this,
        [](const QString& text) { showMessageBox(MessageKind::Error, text); });
}

void TForm1::notice(const QString& text)
{
    AddChatNotice(ChatStamp() + text, QColor(255, 0, 0), true);
}

void TForm1::checkPort(std::int32_t port)
{
    QString error;
    if (!ParsePort(QString::number(port), &error))
        throw RuntimeError(error);
}

void TForm1::SendToPeer(const QByteArray& text)
{
    if (serverSocketActive()) {
        if (TPeerConnection* peer = ServerSocket->Connections(0))
            peer->send(text);
        return;
    }
    ClientSocket->send(text);
}

void TForm1::NewServerClick()
{
    if (menuFlag(NewServer) == 0) {
        ConnectTo->setEnabled(false);
        checkPort(ServerSocket->Port);
        if (const std::optional<QString> failed = ServerSocket->open()) {
            // Nothing has changed: the user may serve again or connect.
            ConnectTo->setEnabled(true);
            throw RuntimeError(*failed);
        }
        Edit1->clear();
        btnClearClick();
        notice(QStringLiteral("] --- Сервер создан ---"));
        notice(QStringLiteral("] Адреса сервера: ") + serverAddressList());
        setNetState(TNetState::Serving);
        NewGameExecute();
        if (GameState.ServerSide == 0) {
            GameState.WaitingForPeer = true;
            ShowStatus();
        }
        return;
    }
    // Closing the server ends network play as the end of a client's
    // connection does: nobody is waited for, and the chat is closed.
    ServerSocket->close();
    notice(QStringLiteral("] --- Сервер закрыт ---"));
    setNetState(TNetState::Local);
    GameState.WaitingForPeer = false;
    ShowStatus();
}

// Where the guest may connect: this machine's addresses with the port.
QString TForm1::serverAddressList() const
{
    QStringList addresses = LocalIPv4Addresses();
    if (addresses.isEmpty())
        addresses << QStringLiteral("127.0.0.1");
    for (QString& address : addresses)
        address += QLatin1Char(':') + QString::number(ServerSocket->serverPort());
    return addresses.join(QStringLiteral(", "));
}

void TForm1::ConnectToClick()
{
    if (menuFlag(ConnectTo) == 0) {
        checkPort(ClientSocket->Port);
        setNetState(TNetState::Connecting);
        ClientSocket->open();
        return;
    }
    // A connection that is up ends here, and ClientSocketDisconnect runs
    // inside close(); an attempt still under way is cancelled.
    setNetState(TNetState::Local);
    ClientSocket->close();
    GameState.WaitingForPeer = false;
}

void TForm1::ServerSocketClientConnect(TPeerConnection* socket)
{
    // A server serves one client. A second one is sent away before it
    // touches anything: the game, the status and the chat of the first go on.
    if (ServerSocket->ActiveConnections() > 1) {
        notice(QStringLiteral("] Отклонено подключение: ") + socket->peerAddress());
        ServerSocket->closeConnection(static_cast<int>(ServerSocket->ActiveConnections()) - 1);
        return;
    }
    setNetState(TNetState::ServingClient);
    NewGameExecute();
    notice(QStringLiteral("] К вам подключился: ") + socket->peerAddress());
}

void TForm1::ServerSocketClientDisconnect(TPeerConnection* socket)
{
    if (socket != ServerSocket->Connections(0))
        return; // a surplus connection, already accounted for
    notice(QStringLiteral("] Игрок ") + socket->peerAddress() + QStringLiteral(" отключился."));
    setNetState(TNetState::Serving);
    ShowStatus();
}

void TForm1::ClientSocketConnect()
{
    notice(QStringLiteral("] Вы подключились к: ") + ClientSocket->peerAddress());
    setNetState(TNetState::Connected);
}

void TForm1::ClientSocketDisconnect()
{
    notice(QStringLiteral("] Вы отключились от: ") + ClientSocket->peerAddress());
    setNetState(TNetState::Local);
    GameState.WaitingForPeer = false;
    ShowStatus();
}

void TForm1::AnnounceNewGame()
{
    if (m_netState != TNetState::ServingClient || ServerSocket->ActiveConnections() != 1)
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
}

// Open sockets are closed at the end without a word to the peer and without
// their events.
void TForm1::closeSocketsQuietly()
{
    ServerSocket->disconnect(this);
    ClientSocket->disconnect(this);
    ServerSocket->close();
    ClientSocket->close();
}
