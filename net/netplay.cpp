// SPDX-License-Identifier: GPL-3.0-or-later

#include "net/netplay.h"

#include "net/peersockets.h"

#include <QTimer>

#include <algorithm>

namespace
{

const char* const kPlainPeerNotice = "Противник пользуется прежней версией программы: сообщения, "
                                     "отправленные подряд, могут слиться в одно.";
const char* const kTooLongNotice = "Сообщение противника длиннее 64 КиБ: соединение разорвано.";

} // namespace

TNetPlay::TNetPlay(QObject* parent)
    : QObject(parent)
    , m_server(new TServerSocket(this))
    , m_client(new TClientSocket(this))
    , m_wake(new QTimer(this))
{
    m_clock.start();
    m_wake->setSingleShot(true);
    m_wake->setTimerType(Qt::PreciseTimer);
    connect(m_wake, &QTimer::timeout, this, &TNetPlay::onWake);
    connect(m_server, &TServerSocket::clientConnected, this, &TNetPlay::onClientConnected);
    connect(m_server, &TServerSocket::clientDisconnected, this, &TNetPlay::onClientDisconnected);
    connect(m_server, &TServerSocket::clientRead, this, &TNetPlay::onClientRead);
    connect(m_server, &TServerSocket::clientError, this,
        [this](TPeerConnection* connection, const QString& text) {
            // A connection sent away has nothing more to say.
            if (connection == m_server->Connections(0))
                emit error(text);
        });
    connect(m_client, &TClientSocket::connected, this, &TNetPlay::onConnected);
    connect(m_client, &TClientSocket::disconnected, this, &TNetPlay::onDisconnected);
    connect(m_client, &TClientSocket::read, this, &TNetPlay::onRead);
    connect(m_client, &TClientSocket::error, this, &TNetPlay::error);
}

TNetPlay::~TNetPlay()
{
    closeQuietly();
}

int TNetPlay::clientCount() const
{
    return m_state == TNetState::ServingClient ? 1 : 0;
}

int TNetPlay::listeningPort() const
{
    return m_server->serverPort();
}

std::optional<QString> TNetPlay::serve(int port)
{
    if (m_state != TNetState::Local)
        return std::nullopt;
    m_server->Port = port;
    if (std::optional<QString> failed = m_server->open())
        return failed;
    endLink();
    setState(TNetState::Serving);
    return std::nullopt;
}

void TNetPlay::connectTo(const QString& host, int port)
{
    if (m_state != TNetState::Local)
        return;
    m_client->Address = host;
    m_client->Port = port;
    endLink();
    setState(TNetState::Connecting);
    m_client->open();
}

void TNetPlay::close()
{
    switch (m_state) {
    case TNetState::Local:
        return;
    case TNetState::Serving:
    case TNetState::ServingClient:
        m_server->close();
        endLink();
        setState(TNetState::Local);
        return;
    case TNetState::Connecting:
        m_client->close();
        setState(TNetState::Local);
        return;
    case TNetState::Connected:
        // Ends the connection; disconnected() follows from onDisconnected
        // inside this call.
        m_client->close();
        return;
    }
}

void TNetPlay::closeQuietly()
{
    m_server->disconnect(this);
    m_client->disconnect(this);
    m_server->close();
    m_client->close();
    endLink();
    m_state = TNetState::Local;
}

void TNetPlay::send(const QByteArray& bytes)
{
    if (!hasPeer() || !m_link || bytes.isEmpty())
        return;
    QList<TOutMessage> messages;
    for (const QByteArray& plain : SplitMessages(bytes))
        messages.append({plain, m_lockstep->sent(plain)});
    m_link->send(messages, now());
    pump();
}

void TNetPlay::settlePeerMove(bool made)
{
    m_moveMade = made;
}

void TNetPlay::setAnswerWait(int ms)
{
    m_answerWaitMs = ms;
}

void TNetPlay::writeToPeer(const QByteArray& bytes)
{
    if (bytes.isEmpty())
        return;
    if (m_state == TNetState::ServingClient) {
        if (TPeerConnection* peer = m_server->Connections(0))
            peer->send(bytes);
    } else if (m_state == TNetState::Connected) {
        m_client->send(bytes);
    }
}

void TNetPlay::assumeState(TNetState state)
{
    setState(state);
}

void TNetPlay::setState(TNetState state)
{
    m_state = state;
    emit stateChanged(state);
}

void TNetPlay::onClientConnected(TPeerConnection* connection)
{
    // One client at a time: a newcomer is sent away before anything of the
    // game, the status or the chat hears of it.
    if (m_server->ActiveConnections() > 1) {
        const QString address = connection->peerAddress();
        m_server->closeConnection(m_server->ActiveConnections() - 1);
        emit notice(QStringLiteral("Отклонено подключение: ") + address);
        return;
    }
    startLink(TPeerRole::Server);
    setState(TNetState::ServingClient);
    emit clientConnected(connection->peerAddress());
}

void TNetPlay::onClientDisconnected(TPeerConnection* connection)
{
    if (connection != m_server->Connections(0))
        return; // one sent away, closed as it came
    endLink();
    setState(TNetState::Serving);
    emit clientDisconnected(connection->peerAddress());
}

void TNetPlay::onClientRead(TPeerConnection* connection, const QByteArray& bytes)
{
    if (connection == m_server->Connections(0) && m_state == TNetState::ServingClient)
        receive(bytes);
}

void TNetPlay::onConnected()
{
    startLink(TPeerRole::Client);
    setState(TNetState::Connected);
    emit connected(m_client->peerAddress());
}

void TNetPlay::onDisconnected()
{
    endLink();
    setState(TNetState::Local);
    emit disconnected(m_client->peerAddress());
}

void TNetPlay::onRead(const QByteArray& bytes)
{
    if (m_state == TNetState::Connected)
        receive(bytes);
}

void TNetPlay::receive(const QByteArray& bytes)
{
    if (!m_link)
        return;
    const TPeerLink::TRead read = m_link->read(bytes, now());
    pump();
    if (read.PeerIsPlain)
        emit notice(QString::fromUtf8(kPlainPeerNotice));
    const bool server = m_state == TNetState::ServingClient;
    for (const TPeerMessage& message : read.Messages) {
        // The window may end the connection while it acts.
        if (!m_link)
            return;
        QList<TOutMessage> replies;
        const QList<TPeerMessage> forWindow = m_lockstep->received(message, m_link->peerIsCopy(), replies);
        sendReplies(replies);
        for (const TPeerMessage& action : forWindow) {
            m_moveMade.reset();
            emit messagesReceived({action});
            if (!m_link)
                return;
            if (server && action.Kind == TPeerMessageKind::Move) {
                m_lockstep->settled(action, m_moveMade.value_or(false), m_link->peerIsCopy(), replies);
                sendReplies(replies);
            }
        }
    }
    if (read.TooLong && hasPeer()) {
        emit notice(QString::fromUtf8(kTooLongNotice));
        dropPeer();
    }
}

void TNetPlay::sendReplies(const QList<TOutMessage>& replies)
{
    if (replies.isEmpty() || !m_link)
        return;
    m_link->send(replies, now());
    pump();
}

void TNetPlay::dropPeer()
{
    if (m_state == TNetState::ServingClient)
        m_server->closeConnection(0);
    else if (m_state == TNetState::Connected)
        m_client->close();
}

void TNetPlay::startLink(TPeerRole role)
{
    m_link.emplace(role, now(), m_answerWaitMs);
    m_lockstep.emplace(role);
    pump();
}

void TNetPlay::endLink()
{
    m_link.reset();
    m_lockstep.reset();
    m_wake->stop();
}

void TNetPlay::pump()
{
    if (!m_link)
        return;
    const qint64 at = now();
    for (const QByteArray& bytes : m_link->takeWrites(at))
        writeToPeer(bytes);
    const std::optional<qint64> wake = m_link->wakeAt();
    if (!wake)
        m_wake->stop();
    else
        m_wake->start(int(std::max<qint64>(0, *wake - at)));
}

void TNetPlay::onWake()
{
    if (!m_link)
        return;
    const bool plain = m_link->tick(now());
    pump();
    if (plain)
        emit notice(QString::fromUtf8(kPlainPeerNotice));
}
