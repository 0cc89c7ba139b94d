// SPDX-License-Identifier: GPL-3.0-or-later

#include "net/netengine.h"

#include "net/peersockets.h"

#include <QTimer>

#include <algorithm>

namespace
{

const char* const kPlainPeerNotice = "Противник пользуется прежней версией программы: сообщения, "
                                     "отправленные подряд, могут слиться в одно.";
const char* const kTooLongNotice = "Сообщение противника длиннее 64 КиБ: соединение разорвано.";
const char* const kCorruptedNotice = "Соединение нарушено: данные искажены в пути.";
const char* const kWrongPasswordNotice = "Неверный пароль партии.";
const char* const kStalledNotice = "Противник не завершил обмен ключами: соединение разорвано.";

QString failureNotice(TLinkFailure failure)
{
    switch (failure) {
    case TLinkFailure::TooLong:
        return QString::fromUtf8(kTooLongNotice);
    case TLinkFailure::Corrupted:
        return QString::fromUtf8(kCorruptedNotice);
    case TLinkFailure::WrongPassword:
        return QString::fromUtf8(kWrongPasswordNotice);
    case TLinkFailure::Stalled:
    case TLinkFailure::NotProven:
        return QString::fromUtf8(kStalledNotice);
    case TLinkFailure::None:
        break;
    }
    return {};
}

} // namespace

TNetEngine::TNetEngine(QObject* parent)
    : QObject(parent)
    , m_server(new TServerSocket(this))
    , m_client(new TClientSocket(this))
    , m_wake(new QTimer(this))
{
    m_clock.start();
    // One single-shot timer serves the seated link and the candidates alike; pump sets it again
    // for the earliest time one of them asks for.
    m_wake->setSingleShot(true);
    m_wake->setTimerType(Qt::PreciseTimer);
    connect(m_wake, &QTimer::timeout, this, &TNetEngine::onWake);
    connect(m_server, &TServerSocket::clientConnected, this, &TNetEngine::onClientConnected);
    connect(m_server, &TServerSocket::clientDisconnected, this, &TNetEngine::onClientDisconnected);
    connect(m_server, &TServerSocket::clientRead, this, &TNetEngine::onClientRead);
    connect(m_server, &TServerSocket::clientError, this,
        [this](TPeerConnection* connection, const QString& text) {
            // A connection sent away, or still proving the password, has
            // nothing more to say.
            if (connection == m_peer)
                emit error(text);
        });
    connect(m_client, &TClientSocket::connected, this, &TNetEngine::onConnected);
    connect(m_client, &TClientSocket::disconnected, this, &TNetEngine::onDisconnected);
    connect(m_client, &TClientSocket::read, this, &TNetEngine::onRead);
    connect(m_client, &TClientSocket::error, this, &TNetEngine::error);
}

TNetEngine::~TNetEngine()
{
    closeQuietly();
}

void TNetEngine::setGamePassword(std::optional<QByteArray> password)
{
    m_password = std::move(password);
}

void TNetEngine::givePassword(const QByteArray& password)
{
    m_password = password;
    if (m_link && m_state == TNetState::Connected) {
        m_link->setPassword(password, now());
        pump();
    }
}

int TNetEngine::clientCount() const
{
    return m_state == TNetState::ServingClient ? 1 : 0;
}

int TNetEngine::listeningPort() const
{
    return m_server->serverPort();
}

// Returns the error text when the port cannot be opened. Nothing comes back both on success and
// when the engine is not Local to begin with, so a caller that must know looks at the state first.
std::optional<QString> TNetEngine::serve(int port)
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

void TNetEngine::connectTo(const QString& host, int port)
{
    if (m_state != TNetState::Local)
        return;
    m_client->Address = host;
    m_client->Port = port;
    endLink();
    setState(TNetState::Connecting);
    m_client->open();
}

void TNetEngine::close()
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

void TNetEngine::closeQuietly()
{
    // The signals are cut first, so that closing the sockets does not come back into the handlers,
    // and m_state is set without stateChanged. Only the constructor connects them, so the engine
    // hears nothing from its sockets after this.
    m_server->disconnect(this);
    m_client->disconnect(this);
    m_server->close();
    m_client->close();
    endLink();
    m_candidates.clear();
    m_state = TNetState::Local;
}

void TNetEngine::send(const QByteArray& bytes)
{
    if (!hasPeer() || !m_link || bytes.isEmpty())
        return;
    QList<TOutMessage> messages;
    // The lockstep counts an action as it stamps it, so messages must be stamped in the order they
    // go out: a half-move at game 2, step 5 and an Undo after it get steps 5 and 6.
    for (const QByteArray& plain : SplitMessages(bytes))
        messages.append({plain, m_lockstep->sent(plain)});
    m_link->send(messages, now());
    pump();
}

// Leaves the window's verdict for actOn, which reads it as soon as the messagesReceived handlers
// return; it has to be called from within them, since actOn clears the verdict before it passes a
// message on.
void TNetEngine::settlePeerMove(bool made)
{
    m_moveMade = made;
}

void TNetEngine::setAnswerWait(int ms)
{
    m_answerWaitMs = ms;
}

void TNetEngine::setProofWait(int ms)
{
    m_proofWaitMs = ms;
}

void TNetEngine::writeToPeer(const QByteArray& bytes)
{
    if (bytes.isEmpty())
        return;
    if (m_state == TNetState::ServingClient) {
        if (m_peer)
            m_peer->send(bytes);
    } else if (m_state == TNetState::Connected) {
        m_client->send(bytes);
    }
}

void TNetEngine::assumeState(TNetState state)
{
    setState(state);
}

void TNetEngine::setState(TNetState state)
{
    m_state = state;
    emit stateChanged(state);
}

void TNetEngine::onClientConnected(TPeerConnection* connection)
{
    const QString address = connection->peerAddress();
    // One client at a time: a newcomer is sent away before anything of the
    // game, the status or the chat hears of it.
    if (m_peer || (m_password && m_candidates.size() >= kMaxCandidates)) {
        // A disconnection reported for this connection finds it neither a candidate nor the peer,
        // and onClientDisconnected ignores it.
        closeConnection(connection);
        emit notice(QStringLiteral("Отклонено подключение: ") + address);
        return;
    }
    if (m_password) {
        // Nobody takes the seat before proving the password.
        if (throttled(address)) {
            closeConnection(connection);
            emit notice(QStringLiteral("%1 не знает пароля партии: подключение отклонено").arg(address));
            return;
        }
        // The state stays Serving and clientConnected waits until seat; up to kMaxCandidates
        // connections can be proving the password side by side.
        m_candidates.emplace(
            connection, TPeerLink(TPeerRole::Server, now(), m_answerWaitMs, m_password, m_proofWaitMs));
        pump();
        return;
    }
    m_peer = connection;
    startLink(TPeerRole::Server);
    setState(TNetState::ServingClient);
    emit clientConnected(address);
}

void TNetEngine::onClientDisconnected(TPeerConnection* connection)
{
    // Leaving without having proved the password counts as a failure against the address, so
    // hanging up early is not a free try.
    if (m_candidates.count(connection)) {
        refuseCandidate(connection, TLinkFailure::NotProven);
        return;
    }
    if (connection != m_peer)
        return; // one sent away, closed as it came
    m_peer = nullptr;
    endLink();
    setState(TNetState::Serving);
    emit clientDisconnected(connection->peerAddress());
}

void TNetEngine::onClientRead(TPeerConnection* connection, const QByteArray& bytes)
{
    if (m_candidates.count(connection))
        readCandidate(connection, bytes);
    else if (connection == m_peer && m_state == TNetState::ServingClient)
        receive(bytes);
}

void TNetEngine::readCandidate(TPeerConnection* connection, const QByteArray& bytes)
{
    TPeerLink& link = m_candidates.at(connection);
    const TPeerLink::TRead read = link.read(bytes, now());
    // Sends the link's answer before a refusal can erase the link and close the connection; read
    // is held by value and outlives both.
    pump();
    if (read.Failure != TLinkFailure::None) {
        refuseCandidate(connection, read.Failure);
        return;
    }
    if (link.secured())
        seat(connection, read.Secured, read.Messages);
}

// A peer that did not prove the password is closed, told of once, and
// counted against its address.
void TNetEngine::refuseCandidate(TPeerConnection* connection, TLinkFailure failure)
{
    // Erased before the connection is closed, so that a disconnection reported by the close finds
    // no candidate and the failure is counted and told of once.
    if (!m_candidates.erase(connection))
        return;
    const QString address = connection->peerAddress();
    TFailures& failures = m_failures[address];
    ++failures.Count;
    failures.Last = now();
    closeConnection(connection);
    emit notice(failure == TLinkFailure::NotProven || failure == TLinkFailure::Stalled
            ? QStringLiteral("%1 не знает пароля партии: подключение отклонено").arg(address)
            : failureNotice(failure));
}

bool TNetEngine::throttled(const QString& address) const
{
    // An address is turned away once it has kFreeFailures failures and the last is less than
    // kFailureDelayMs old. An attempt turned away for this is not itself counted, so it does not
    // lengthen the wait. The count does not fade with time, so one more failure after the wait
    // starts it anew.
    const auto it = m_failures.constFind(address);
    return it != m_failures.constEnd() && it->Count >= kFreeFailures && now() - it->Last < kFailureDelayMs;
}

void TNetEngine::seat(TPeerConnection* connection, const QString& code, const QList<TPeerMessage>& messages)
{
    TPeerLink link = std::move(m_candidates.extract(connection).mapped());
    // The others, still trying, are sent away.
    QList<TPeerConnection*> others;
    for (const auto& [other, unused] : m_candidates)
        others.append(other);
    // Cleared before the connections are closed: onClientDisconnected could otherwise find them
    // still candidates and count a failure against addresses that had given no wrong password.
    m_candidates.clear();
    for (TPeerConnection* other : others)
        closeConnection(other);
    m_failures.remove(connection->peerAddress());
    m_peer = connection;
    m_link.emplace(link);
    m_lockstep.emplace(TPeerRole::Server);
    setState(TNetState::ServingClient);
    emit clientConnected(connection->peerAddress());
    // A handler of the two signals above may have closed the connection, and the link with it;
    // actOn checks for the same.
    if (m_link)
        emit notice(QStringLiteral("Код сверки: ") + code);
    actOn(messages);
}

void TNetEngine::closeConnection(TPeerConnection* connection)
{
    for (int i = 0; i < m_server->ActiveConnections(); ++i) {
        if (m_server->Connections(i) == connection) {
            m_server->closeConnection(i);
            return;
        }
    }
}

void TNetEngine::onConnected()
{
    startLink(TPeerRole::Client);
    setState(TNetState::Connected);
    emit connected(m_client->peerAddress());
}

void TNetEngine::onDisconnected()
{
    endLink();
    setState(TNetState::Local);
    emit disconnected(m_client->peerAddress());
}

void TNetEngine::onRead(const QByteArray& bytes)
{
    if (m_state == TNetState::Connected)
        receive(bytes);
}

void TNetEngine::receive(const QByteArray& bytes)
{
    if (!m_link)
        return;
    const TPeerLink::TRead read = m_link->read(bytes, now());
    // The link's own answers go out before the window acts, so that anything it sends in reply
    // follows them.
    pump();
    if (read.PeerIsPlain)
        emit notice(QString::fromUtf8(kPlainPeerNotice));
    if (read.PasswordAsked)
        emit passwordRequested();
    if (!read.Secured.isEmpty())
        emit notice(QStringLiteral("Код сверки: ") + read.Secured);
    // Messages read along with a failure are acted on first; the failure is followed afterwards,
    // if the connection still stands.
    actOn(read.Messages);
    // The window may have ended the connection while it acted.
    if (read.Failure != TLinkFailure::None && hasPeer())
        follow(read);
}

// The end of the connection a link asks for, with its word.
bool TNetEngine::follow(const TPeerLink::TRead& read)
{
    if (read.Failure == TLinkFailure::None)
        return true;
    if (read.Failure == TLinkFailure::WrongPassword)
        m_password.reset(); // the next try asks again
    emit notice(failureNotice(read.Failure));
    dropPeer();
    return false;
}

void TNetEngine::actOn(const QList<TPeerMessage>& messages)
{
    const bool server = m_state == TNetState::ServingClient;
    for (const TPeerMessage& message : messages) {
        // The window may end the connection while it acts.
        if (!m_link)
            return;
        QList<TOutMessage> replies;
        const QList<TPeerMessage> forWindow = m_lockstep->received(message, m_link->peerIsCopy(), replies);
        sendReplies(replies);
        for (const TPeerMessage& action : forWindow) {
            // Cleared so that the verdict on one half-move is not taken for the next one's.
            m_moveMade.reset();
            emit messagesReceived({action});
            if (!m_link)
                return;
            if (server && action.Kind == TPeerMessageKind::Move) {
                // A half-move the window gave no verdict on counts as refused. replies is still
                // empty here, since the lockstep either passes a half-move on or rejects it, so no
                // rejection is sent twice. For a copy's half-move stamped game 1, step 4, being
                // made takes the count to step 5; being refused sends the rejection back with that
                // stamp.
                m_lockstep->settled(action, m_moveMade.value_or(false), m_link->peerIsCopy(), replies);
                sendReplies(replies);
            }
        }
    }
}

void TNetEngine::sendReplies(const QList<TOutMessage>& replies)
{
    if (replies.isEmpty() || !m_link)
        return;
    m_link->send(replies, now());
    pump();
}

void TNetEngine::dropPeer()
{
    // Only closes the socket; the link, m_peer and the state are left to onClientDisconnected or
    // onDisconnected.
    if (m_state == TNetState::ServingClient && m_peer)
        closeConnection(m_peer);
    else if (m_state == TNetState::Connected)
        m_client->close();
}

void TNetEngine::startLink(TPeerRole role)
{
    // A server link made here has no password: with one set, onClientConnected makes a candidate's
    // link itself. The client's may still be empty, and passwordRequested can then ask the window
    // for it.
    m_link.emplace(role, now(), m_answerWaitMs, role == TPeerRole::Server ? std::nullopt : m_password,
        m_proofWaitMs);
    m_lockstep.emplace(role);
    pump();
}

void TNetEngine::endLink()
{
    m_link.reset();
    m_lockstep.reset();
    m_peer = nullptr;
    pump();
}

// Has to run after whatever may give a link something to write or a new time to wake, since
// nothing else here takes a link's writes or sets the timer. It sends what is due and then aims
// the timer at the earliest wake: at 1000, with wakes at 1500 and 1200, it is set to 200 ms.
void TNetEngine::pump()
{
    const qint64 at = now();
    std::optional<qint64> wake;
    const auto soonest = [&wake](std::optional<qint64> when) {
        if (when)
            wake = wake ? std::min(*wake, *when) : *when;
    };
    if (m_link) {
        for (const QByteArray& bytes : m_link->takeWrites(at))
            writeToPeer(bytes);
        soonest(m_link->wakeAt());
    }
    for (auto& [connection, link] : m_candidates) {
        for (const QByteArray& bytes : link.takeWrites(at))
            connection->send(bytes);
        soonest(link.wakeAt());
    }
    // A time already past gives 0, which fires as soon as the event loop runs. The cap of 1 << 30
    // ms, some 12 days, keeps the value within int; a wake that comes early just leads to another
    // pump.
    if (!wake)
        m_wake->stop();
    else
        m_wake->start(int(std::clamp<qint64>(*wake - at, 0, 1 << 30)));
}

void TNetEngine::onWake()
{
    const qint64 at = now();
    // Candidates whose time is up are sent away.
    QList<QPair<TPeerConnection*, TLinkFailure>> refused;
    // Refusals are gathered first, because refuseCandidate erases from the map this loop walks.
    for (auto& [connection, link] : m_candidates) {
        const TPeerLink::TRead read = link.tick(at);
        if (read.Failure != TLinkFailure::None)
            refused.append({connection, read.Failure});
    }
    for (const auto& [connection, failure] : std::as_const(refused))
        refuseCandidate(connection, failure);
    if (m_link) {
        const TPeerLink::TRead read = m_link->tick(at);
        if (read.PeerIsPlain)
            emit notice(QString::fromUtf8(kPlainPeerNotice));
        if (!follow(read))
            return;
    }
    // The timer has fired and will not repeat by itself, so it must be armed again here.
    pump();
}
