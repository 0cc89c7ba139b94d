// SPDX-License-Identifier: GPL-3.0-or-later

#include "net/netengine.h"

#include "net/peersockets.h"

#include <QTimer>

#include <algorithm>
#include <utility>

namespace
{

const char* const kPlainPeerNotice
    = "Соединение не защищено: противник не поддерживает шифрование, ходы и чат идут открытым текстом; "
      "сообщения, отправленные подряд, могут слиться в одно.";
const char* const kSilentPeerNotice
    = "Соединение не защищено: противник не ответил на приветствие, ходы и чат идут открытым текстом.";
const char* const kTooLongNotice = "Сообщение противника длиннее 64 КиБ: соединение разорвано.";
const char* const kCorruptedNotice = "Соединение нарушено: данные искажены в пути.";
const char* const kWrongPasswordNotice = "Неверный пароль партии.";
const char* const kStalledNotice = "Противник не завершил обмен ключами: соединение разорвано.";
const char* const kServerUnprovenNotice = "Сервер не знает пароля партии: соединение прервано.";
const char* const kBusyNotice
    = "Сервер сейчас не проверяет пароль: слишком много неудачных попыток. Попробуйте подключиться позже.";
const char* const kOtherVersionNotice
    = "Противник пользуется другой версией программы: ключи не согласованы, соединение разорвано.";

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
    case TLinkFailure::ServerUnproven:
        return QString::fromUtf8(kServerUnprovenNotice);
    case TLinkFailure::Busy:
        return QString::fromUtf8(kBusyNotice);
    case TLinkFailure::OtherVersion:
        return QString::fromUtf8(kOtherVersionNotice);
    case TLinkFailure::None:
        break;
    }
    return {};
}

constexpr int kTallyIntervalMs = 1000;

// Calls an event the window may have left out.
template<typename Event, typename... Args>
void tell(const Event& event, const Args&... args)
{
    if (event)
        event(args...);
}

} // namespace

TNetEngine::TNetEngine(TNetDriverEvents events, QObject* parent)
    : QObject(parent)
    , m_server(new TServerSocket(this))
    , m_client(new TClientSocket(this))
    , m_tallyTimer(new QTimer(this))
    , m_wake(new QTimer(this))
    , m_events(std::move(events))
{
    m_clock.start();
    m_tallyTimer->setSingleShot(true);
    m_tallyTimer->setInterval(kTallyIntervalMs);
    connect(m_tallyTimer, &QTimer::timeout, this, &TNetEngine::tellTallies);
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
                tell(m_events.Error, text);
        });
    connect(m_client, &TClientSocket::connected, this, &TNetEngine::onConnected);
    connect(m_client, &TClientSocket::disconnected, this, &TNetEngine::onDisconnected);
    connect(m_client, &TClientSocket::read, this, &TNetEngine::onRead);
    connect(m_client, &TClientSocket::error, this, [this](const QString& text) { tell(m_events.Error, text); });
    connect(&m_router, &TRouterPort::opened, this, [this](const QString& a) { tell(m_events.RouterPortOpened, a); });
    connect(&m_router, &TRouterPort::failed, this, [this](const QString& r) { tell(m_events.RouterPortFailed, r); });
}

TNetEngine::~TNetEngine()
{
    closeQuietly();
}

void TNetEngine::setGamePassword(std::optional<QByteArray> password)
{
    m_password = std::move(password);
    if (!serving() || !m_password)
        return;
    if (m_admission)
        m_admission->setPassword(*m_password);
    else
        m_admission.emplace(*m_password, m_answerWaitMs, m_proofWaitMs, m_limits);
}

void TNetEngine::setKeepAlive(int everyMs, int silenceMs)
{
    m_keepAliveMs = everyMs;
    m_silenceMs = silenceMs;
}

void TNetEngine::setClock(std::function<qint64()> clock)
{
    m_now = std::move(clock);
}

void TNetEngine::givePassword(const QByteArray& password)
{
    m_password = password;
    if (m_link && m_state == TNetState::Connected) {
        m_link->setPassword(password, now());
        pump();
    }
}

int TNetEngine::listeningPort() const
{
    return m_server->serverPort();
}

std::optional<QString> TNetEngine::serve(int port)
{
    if (m_state != TNetState::Local)
        return std::nullopt;
    m_server->Port = port;
    if (std::optional<QString> failed = m_server->open())
        return failed;
    endLink();
    m_refused = {};
    m_wrongGuesses = {};
    // The budget of wrong guesses lasts as long as the server.
    m_admission.reset();
    if (m_password)
        m_admission.emplace(*m_password, m_answerWaitMs, m_proofWaitMs, m_limits);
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
        m_admission.reset();
        m_waiting.clear();
        m_waitingIds.clear();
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
    m_server->disconnect(this);
    m_client->disconnect(this);
    m_server->close();
    m_client->close();
    endLink();
    m_admission.reset();
    m_waiting.clear();
    m_waitingIds.clear();
    m_state = TNetState::Local;
}

void TNetEngine::send(const QByteArray& bytes)
{
    if (!hasPeer() || !m_link || bytes.isEmpty())
        return;
    QList<TOutMessage> messages;
    for (const QByteArray& plain : SplitMessages(bytes))
        messages.append({plain, m_lockstep->sent(plain)});
    m_link->send(messages, now());
    pump();
}

QStringList TNetEngine::serverAddresses() const
{
    QStringList hosts = LocalIPv4Addresses() + LocalIPv6Addresses();
    if (hosts.isEmpty())
        hosts << QStringLiteral("127.0.0.1");
    QStringList addresses;
    for (const QString& host : std::as_const(hosts))
        addresses << EndpointText(host, listeningPort());
    return addresses;
}

void TNetEngine::openRouterPort(int port)
{
    m_router.open(port);
}

void TNetEngine::renewRouterPort()
{
    m_router.renew();
}

void TNetEngine::closeRouterPort()
{
    m_router.close();
}

bool TNetEngine::routerPortOpen() const
{
    return m_router.isOpen();
}

bool TNetEngine::routerPortBusy() const
{
    return m_router.busy();
}

bool TNetEngine::routerPortUnderWay() const
{
    return m_router.underWay();
}

void TNetEngine::tellAway(const QString& summary, const QString& body, bool sound)
{
    if (!m_away)
        m_away = std::make_unique<TDesktopNotice>(this);
    m_away->tell(summary, body, sound);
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
    tell(m_events.StateChanged, state);
}

void TNetEngine::onClientConnected(TPeerConnection* connection)
{
    const QString address = connection->peerAddress();
    // One client at a time: a newcomer is sent away before anything of the
    // game, the status or the chat hears of it.
    if (m_peer) {
        turnAway(connection);
        return;
    }
    if (m_password && m_admission) {
        // Nobody takes the seat before proving the password.
        const TAdmission::TId id = m_nextId++;
        m_waiting.insert(id, connection);
        m_waitingIds.insert(connection, id);
        follow(m_admission->arrived(id, address, now()));
        return;
    }
    m_peer = connection;
    startLink(TPeerRole::Server);
    setState(TNetState::ServingClient);
    tell(m_events.ClientConnected, address);
}

void TNetEngine::onClientDisconnected(TPeerConnection* connection)
{
    if (const TAdmission::TId id = m_waitingIds.take(connection)) {
        m_waiting.remove(id);
        if (m_admission)
            follow(m_admission->ended(id, now()));
        return;
    }
    if (connection != m_peer)
        return; // one sent away, closed as it came
    m_peer = nullptr;
    endLink();
    setState(TNetState::Serving);
    tell(m_events.ClientDisconnected, connection->peerAddress());
}

void TNetEngine::onClientRead(TPeerConnection* connection, const QByteArray& bytes)
{
    if (const TAdmission::TId id = m_waitingIds.value(connection)) {
        if (m_admission)
            follow(m_admission->read(id, bytes, now()));
    } else if (connection == m_peer && m_state == TNetState::ServingClient) {
        receive(bytes);
    }
}

void TNetEngine::follow(TAdmission::TStep step)
{
    for (const auto& [id, bytes] : std::as_const(step.Writes))
        if (TPeerConnection* connection = m_waiting.value(id))
            connection->send(bytes);
    std::optional<std::pair<TPeerConnection*, TAdmission::TSeat>> seated;
    if (step.Seat) {
        TPeerConnection* connection = m_waiting.take(step.Seat->Id);
        m_waitingIds.remove(connection);
        if (connection)
            seated.emplace(connection, std::move(*step.Seat));
    }
    for (TAdmission::TId id : std::as_const(step.Closes)) {
        if (TPeerConnection* connection = m_waiting.take(id)) {
            m_waitingIds.remove(connection);
            closeConnection(connection);
        }
    }
    countRefused(step.Refused, step.LastRefused);
    countWrongGuesses(step.WrongGuesses, step.LastGuesser);
    if (seated)
        seat(seated->first, std::move(seated->second));
    pump();
}

void TNetEngine::seat(TPeerConnection* connection, TAdmission::TSeat seat)
{
    m_peer = connection;
    m_link.emplace(std::move(seat.Link));
    m_link->setKeepAlive(m_keepAliveMs, m_silenceMs);
    m_lockstep.emplace(TPeerRole::Server);
    setState(TNetState::ServingClient);
    tell(m_events.ClientConnected, connection->peerAddress());
    if (m_link)
        tell(m_events.Notice, QStringLiteral("Код сверки: ") + seat.Code);
    actOn(seat.Messages);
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

void TNetEngine::turnAway(TPeerConnection* connection)
{
    const QString address = connection->peerAddress();
    closeConnection(connection);
    countRefused(1, address);
}

void TNetEngine::countRefused(int count, const QString& address)
{
    if (count <= 0)
        return;
    m_refused.Count += count;
    m_refused.Last = address;
    m_refused.Due = true;
    if (!m_tallyTimer->isActive())
        tellTallies();
}

void TNetEngine::countWrongGuesses(int count, const QString& address)
{
    if (count <= 0)
        return;
    m_wrongGuesses.Count += count;
    m_wrongGuesses.Last = address;
    m_wrongGuesses.Due = true;
    if (!m_tallyTimer->isActive())
        tellTallies();
}

// Each tally's line as it reads now, when it has changed; a flood of peers
// changes it often, and the window hears of it once a second at the most.
void TNetEngine::tellTallies()
{
    bool told = false;
    if (std::exchange(m_refused.Due, false)) {
        told = true;
        tell(m_events.Tally, TTally::Refused,
            m_refused.Count == 1
                ? QStringLiteral("Отклонено подключение: ") + m_refused.Last
                : QStringLiteral("Отклонено подключений: %1 (последнее: %2)").arg(m_refused.Count).arg(m_refused.Last));
    }
    if (std::exchange(m_wrongGuesses.Due, false)) {
        told = true;
        tell(m_events.Tally, TTally::WrongGuesses,
            QStringLiteral("Неудачных попыток подобрать пароль: %1 (последняя: %2)")
                .arg(m_wrongGuesses.Count)
                .arg(m_wrongGuesses.Last));
    }
    if (told)
        m_tallyTimer->start();
}

void TNetEngine::onConnected()
{
    startLink(TPeerRole::Client);
    setState(TNetState::Connected);
    tell(m_events.Connected, m_client->peerAddress());
}

void TNetEngine::onDisconnected()
{
    endLink();
    setState(TNetState::Local);
    tell(m_events.Disconnected, m_client->peerAddress());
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
    pump();
    tellUnprotected(read);
    if (read.PasswordAsked)
        tell(m_events.PasswordRequested);
    if (!read.Secured.isEmpty())
        tell(m_events.Notice, QStringLiteral("Код сверки: ") + read.Secured);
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
    tell(m_events.Notice, failureNotice(read.Failure));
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
            const bool made = m_events.MessageReceived && m_events.MessageReceived(action);
            if (!m_link)
                return;
            if (server && action.Kind == TPeerMessageKind::Move) {
                m_lockstep->settled(action, made, m_link->peerIsCopy(), replies);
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
    if (m_state == TNetState::ServingClient && m_peer)
        closeConnection(m_peer);
    else if (m_state == TNetState::Connected)
        m_client->close();
}

void TNetEngine::startLink(TPeerRole role)
{
    m_link.emplace(role, now(), m_answerWaitMs, role == TPeerRole::Server ? std::nullopt : m_password,
        m_proofWaitMs);
    m_link->setKeepAlive(m_keepAliveMs, m_silenceMs);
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
    if (m_admission)
        soonest(m_admission->wakeAt());
    if (!wake)
        m_wake->stop();
    else
        m_wake->start(int(std::clamp<qint64>(*wake - at, 0, 1 << 30)));
}

void TNetEngine::onWake()
{
    const qint64 at = now();
    if (m_admission) {
        follow(m_admission->tick(at));
        if (m_state == TNetState::Local)
            return;
    }
    if (m_link) {
        const TPeerLink::TRead read = m_link->tick(at);
        tellUnprotected(read);
        if (!follow(read))
            return;
    }
    pump();
}

void TNetEngine::tellUnprotected(const TPeerLink::TRead& read)
{
    if (read.PeerIsPlain)
        tell(m_events.Notice, QString::fromUtf8(kPlainPeerNotice));
    if (read.SilentPeer)
        tell(m_events.Notice, QString::fromUtf8(kSilentPeerNotice));
}
