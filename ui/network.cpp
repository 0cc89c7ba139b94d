// Network play: the window's network state and what depends on it.
#include "ui/mainwindow.h"

#include "ui/failure.h"

#include <QAction>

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

// The handlers of network play that are still to come do nothing yet.
// clang-format off
void TForm1::NewServerClick() {}
void TForm1::ConnectToClick() {}
void TForm1::NetSettingsClick() {}
void TForm1::LoadNetSettings() {}
void TForm1::SaveNetSettings() {}
void TForm1::AnnounceNewGame() {}
void TForm1::SendToPeer(const QByteArray&) {}
// clang-format on
