// SPDX-License-Identifier: GPL-3.0-or-later

#include "net/netengine.h"

#include "net/icestream.h"
#include "net/invitation.h"
#include "net/invitecode.h"
#include "net/meetingsettings.h"
#include "net/peersockets.h"

#include <QTimer>

#include <algorithm>
#include <utility>

namespace
{

// Runs one two-player connection, as a server, as a client or through a meeting by invitation
// code, and reports to the window through m_events. Incoming bytes, from a TCP socket or from the
// met stream, go through m_link, which yields messages, and m_lockstep, which picks those the
// window sees and the replies to send; outgoing bytes take the reverse way and leave in pump(). On
// a host with a password or a code, a newcomer first waits with m_admission, whose steps follow()
// carries out until one peer is seated. m_state picks the transport and guards the entry points:
// serving, connecting, inviting and joining start only from Local. Window callbacks may call back
// in and end the connection, so code that runs after one checks m_link or the state again.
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
    // The switch has no default label, so a compiler that warns of unhandled enum values can point
    // out a new failure without a text. None falls through to an empty string.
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

// The shortest gap between two rounds of tally lines.
constexpr int kTallyIntervalMs = 1000;

// Calls an event the window may have left out.
template<typename Event, typename... Args>
void tell(const Event& event, const Args&... args)
{
    if (event)
        event(args...);
}

} // namespace

// The sockets and timers are children of this object, so Qt deletes them with it. The lambdas on
// the server's signals pass a TPeerConnection on as a TByteStream, which lets TCP connections and
// the stream met by code share the same handlers.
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
    // Qt's default coarse timer may be off by about 5%; the wake times of the link and the
    // admission are deadlines in milliseconds, so the precise type is used.
    m_wake->setTimerType(Qt::PreciseTimer);
    connect(m_wake, &QTimer::timeout, this, &TNetEngine::onWake);
    connect(m_server, &TServerSocket::clientConnected, this, [this](TPeerConnection* c) { onClientConnected(c); });
    connect(
        m_server, &TServerSocket::clientDisconnected, this, [this](TPeerConnection* c) { onClientDisconnected(c); });
    connect(m_server, &TServerSocket::clientRead, this,
        [this](TPeerConnection* c, const QByteArray& bytes) { onClientRead(c, bytes); });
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
    // Done here, while the members still exist and with the socket signals cut first, so that
    // closing the sockets doesn't call back into a half-destroyed engine.
    closeQuietly();
}

void TNetEngine::setGamePassword(std::optional<QByteArray> password)
{
    // A running server takes the new password at once. An existing admission is given it rather
    // than being rebuilt, which would start its budget of wrong guesses afresh. With no password
    // the admission stays, but onClientConnected looks at m_password first and, unless inviting by
    // code, seats newcomers directly.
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
    // Both values are handed over when a link is set up, in startLink() or seat(), so a change
    // made during a connection applies from the next one.
    m_keepAliveMs = everyMs;
    m_silenceMs = silenceMs;
}

void TNetEngine::setClock(std::function<qint64()> clock)
{
    m_now = std::move(clock);
}

void TNetEngine::givePassword(const QByteArray& password)
{
    // Kept for later as well: startLink() gives it to the next client link, so the user isn't
    // asked again until follow() forgets it after a wrong password. A link already running as
    // client gets it right away, and pump() sends what it has to say in answer.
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

namespace
{

// What a meeting by code that did not come about says to its user.
QString meetingFailureNotice(TInvitationFailure failure)
{
    switch (failure) {
    case TInvitationFailure::UnknownCode:
        return QStringLiteral("Код приглашения не найден или уже использован: попросите у партнёра новый код.");
    case TInvitationFailure::Expired:
        return QStringLiteral("Код приглашения истёк: за 10 минут по нему никто не подключился. Пригласите снова.");
    case TInvitationFailure::MeetingPointUnreachable:
        return QStringLiteral("Точка встречи в интернете не отвечает: проверьте подключение к интернету "
                              "(и настройку Meeting в разделе [Internet] файла настроек).");
    case TInvitationFailure::NoStunAnswer:
        return QStringLiteral("Не ответил ни один сервер STUN, который называет ваш адрес в интернете: "
                              "проверьте подключение к интернету (и настройку Stun).");
    case TInvitationFailure::BothChangePorts:
        return QStringLiteral("Роутеры у обоих игроков меняют порты, напрямую не соединиться, а ретранслятор не "
                              "задан: задайте свой ретранслятор (настройка Turn) или откройте порт на роутере и "
                              "играйте через «Создать сервер».");
    case TInvitationFailure::RelayRefused:
        return QStringLiteral("Ретранслятор отказал или не ответил: проверьте настройку Turn (пользователь, "
                              "пароль, адрес).");
    case TInvitationFailure::NoPath:
        return QStringLiteral("Соединиться не удалось: ни один путь между компьютерами не сработал. Попробуйте "
                              "снова или задайте ретранслятор (настройка Turn).");
    case TInvitationFailure::NoMemory:
        return QStringLiteral("Не хватило памяти, чтобы подготовить код приглашения.");
    }
    return {};
}

} // namespace

// The settings of a meeting by code as the file gives them; nothing, the
// user told why, when one can't be read.
std::optional<TInvitationSettings> TNetEngine::meetingSettings(const TInternetSettings& settings)
{
    TInvitationSettings meeting;
    const std::optional<QList<THostPort>> nodes = ParseHostPortList(settings.Meeting, kDefaultMeetingPort);
    const std::optional<QList<THostPort>> stun = ParseHostPortList(settings.Stun, kDefaultStunPort);
    // A blank Turn means no relay is wanted, while a filled one that can't be parsed also leaves
    // relay empty; the check below tells the two apart by looking at the text again.
    const std::optional<TRelayServer> relay
        = settings.Turn.trimmed().isEmpty() ? std::nullopt : ParseRelayServer(settings.Turn);
    // Names the first bad setting only: with Meeting and Turn both unreadable, the notice speaks
    // of Meeting. Meeting needs at least one node, while Stun may parse to an empty list.
    const QString bad = !nodes || nodes->isEmpty() ? QStringLiteral("Meeting")
        : !stun                                     ? QStringLiteral("Stun")
        : !settings.Turn.trimmed().isEmpty() && !relay ? QStringLiteral("Turn")
                                                       : QString();
    if (!bad.isEmpty()) {
        tell(m_events.Notice,
            QStringLiteral("Настройка %1 в разделе [Internet] файла настроек не читается: встреча по коду "
                           "невозможна.")
                .arg(bad));
        return std::nullopt;
    }
    meeting.MeetingNodes = *nodes;
    meeting.Stun = *stun;
    meeting.Relay = relay;
    return meeting;
}

void TNetEngine::inviteByCode(const TInternetSettings& settings)
{
    if (m_state != TNetState::Local)
        return;
    endLink();
    m_refused = {};
    m_wrongGuesses = {};
    m_invitingWith = settings;
    // Has to come before inviteAgain(), which does nothing unless the state is Serving. If the
    // settings turn out unreadable, inviteAgain() closes again, and the window sees Serving
    // followed by Local.
    setState(TNetState::Serving);
    inviteAgain();
}

// A host serving by code waits for a guest with a code of its own; the
// code serves one meeting, so a guest that left comes back by a new one.
void TNetEngine::inviteAgain()
{
    // These checks let callers ask without looking first: nothing happens when the host isn't
    // inviting by code, when a guest holds the seat, or when a meeting is already under way.
    if (!m_invitingWith || m_state != TNetState::Serving || m_invitation)
        return;
    const std::optional<TInvitationSettings> settings = meetingSettings(*m_invitingWith);
    if (!settings) {
        close();
        return;
    }
    TInvitation* invitation = TInvitation::invite(*settings, this);
    m_code = invitation->code();
    // The code is the game password of that connection.
    m_admission.emplace(m_code.toUtf8(), m_answerWaitMs, m_proofWaitMs, m_limits);
    tell(m_events.InvitationCode, m_code);
    // The admission is in place before the meeting starts, because onMet() hands the stream to
    // onClientConnected(), which makes a guest prove the code only if there is an admission to
    // ask.
    startMeeting(invitation);
}

void TNetEngine::joinByCode(const QString& code, const TInternetSettings& settings)
{
    if (m_state != TNetState::Local)
        return;
    // The code and the settings are both checked before anything changes, so a typing error costs
    // a notice and leaves the engine Local.
    const std::optional<QString> parsed = ParseInviteCode(code);
    if (!parsed) {
        tell(m_events.Notice,
            QStringLiteral("«%1» — не код приглашения: он состоит из числа и двух слов, например "
                           "«4821-береза-маяк».")
                .arg(code.trimmed()));
        return;
    }
    const std::optional<TInvitationSettings> meeting = meetingSettings(settings);
    if (!meeting)
        return;
    endLink();
    // The parsed form is kept, not the text as typed: onMet() makes the link's password from its
    // UTF-8 bytes, and they have to equal the bytes the host gave its admission.
    m_code = *parsed;
    setState(TNetState::Connecting);
    startMeeting(TInvitation::join(*parsed, *meeting, this));
}

void TNetEngine::startMeeting(TInvitation* invitation)
{
    m_invitation = invitation;
    // Connected before start(), so that an outcome reported from inside that call isn't missed.
    connect(invitation, &TInvitation::met, this, &TNetEngine::onMet);
    connect(invitation, &TInvitation::failed, this,
        [this](TInvitationFailure failure) { onMeetingFailed(int(failure)); });
    invitation->start();
}

void TNetEngine::onMet()
{
    // Clearing the member first makes a repeated signal harmless and lets inviteAgain() start
    // another meeting later.
    TInvitation* invitation = std::exchange(m_invitation, nullptr);
    if (!invitation)
        return;
    const bool relayed = invitation->path() == TIcePath::Relayed;
    TIceStream* stream = invitation->takeStream();
    invitation->deleteLater();
    if (!stream)
        return;
    // The stream has to outlive the invitation, which is about to be deleted along with its
    // children, so the engine becomes its parent.
    stream->setParent(this);
    m_stream = stream;
    connect(stream, &TByteStream::bytesRead, this, [this, stream](const QByteArray& bytes) {
        // The same stream serves either role. Connected means this side joined, and the bytes go
        // straight to the link; otherwise this side is the host, and onClientRead() sorts out
        // whether the guest is seated or still proving the code.
        if (m_state == TNetState::Connected)
            receive(bytes);
        else
            onClientRead(stream, bytes);
    });
    connect(stream, &TByteStream::broken, this, [this, stream](const QString& text) {
        if (stream == m_peer || m_state == TNetState::Connected)
            tell(m_events.Error, text);
    });
    connect(stream, &TByteStream::ended, this, [this, stream] { onStreamEnded(stream); });
    tell(m_events.Notice,
        relayed ? QStringLiteral("Партнёр найден по коду: соединение через ретранслятор.")
                : QStringLiteral("Партнёр найден по коду: соединение напрямую."));
    if (m_state == TNetState::Serving) {
        onClientConnected(stream);
        return;
    }
    // The code is passed explicitly so that it serves for this link alone; the game password in
    // m_password is neither used nor overwritten.
    startLink(TPeerRole::Client, m_code.toUtf8());
    setState(TNetState::Connected);
    tell(m_events.Connected, stream->peerAddress());
}

void TNetEngine::onMeetingFailed(int failure)
{
    if (TInvitation* invitation = std::exchange(m_invitation, nullptr))
        invitation->deleteLater();
    tell(m_events.Notice, meetingFailureNotice(TInvitationFailure(failure)));
    // Without a meeting there is nothing to wait for, on either side.
    m_invitingWith.reset();
    if (m_state == TNetState::Connecting || m_state == TNetState::Serving)
        close();
}

// The stream met by code ended by the peer's side or the network's.
void TNetEngine::onStreamEnded(TByteStream* stream)
{
    // A stream that endMeeting() has already let go of no longer matches m_stream, so its end
    // isn't handled twice.
    if (stream != m_stream)
        return;
    m_stream = nullptr;
    // Deletion waits for the event loop, so the stream can still be asked for its address below.
    stream->deleteLater();
    if (m_state == TNetState::Connected) {
        endLink();
        setState(TNetState::Local);
        tell(m_events.Disconnected, stream->peerAddress());
        return;
    }
    // If the guest held the seat, this brings the state back to Serving, which inviteAgain()
    // requires; the other order would leave the host without a new code.
    onClientDisconnected(stream);
    inviteAgain();
}

void TNetEngine::endMeeting()
{
    if (TInvitation* invitation = std::exchange(m_invitation, nullptr))
        invitation->deleteLater();
    if (TByteStream* stream = std::exchange(m_stream, nullptr)) {
        // Cuts the signals so that closing doesn't reach onStreamEnded(); the callers report the
        // end themselves, each in its own way.
        stream->disconnect(this);
        // An ICE stream's end has to reach the peer, which takes a moment.
        if (auto* ice = qobject_cast<TIceStream*>(stream)) {
            ice->close();
            // The stream is the timer's context object: if the engine is destroyed before the time
            // is up, the stream goes with it as its child and the timer does nothing.
            QTimer::singleShot(TIceStream::kLingerMs, ice, &QObject::deleteLater);
        } else {
            stream->deleteLater();
        }
    }
}

std::optional<QString> TNetEngine::serve(int port)
{
    // Nothing is returned both on success and when the engine wasn't Local; a text is returned
    // only when the port couldn't be opened.
    if (m_state != TNetState::Local)
        return std::nullopt;
    m_server->Port = port;
    // Opened before anything is reset, so a failure leaves the state and the tallies as they were.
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
    // Set before open(), because a connected signal sent from inside that call would set
    // Connected, and a later assignment here would overwrite it.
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
        // Cleared first, so that nothing run during the teardown can make inviteAgain() start
        // another meeting.
        m_invitingWith.reset();
        endMeeting();
        m_server->close();
        endLink();
        m_admission.reset();
        m_waiting.clear();
        m_waitingIds.clear();
        setState(TNetState::Local);
        return;
    case TNetState::Connecting:
        endMeeting();
        m_client->close();
        setState(TNetState::Local);
        return;
    case TNetState::Connected:
        if (m_stream) {
            // As a TCP connection's, the end is told inside this call.
            const QString address = m_stream->peerAddress();
            endMeeting();
            endLink();
            setState(TNetState::Local);
            tell(m_events.Disconnected, address);
            return;
        }
        // Ends the connection; disconnected() follows from onDisconnected
        // inside this call.
        m_client->close();
        return;
    }
}

void TNetEngine::closeQuietly()
{
    // Unlike close(), this cuts the socket signals first and sets m_state directly, so the window
    // gets neither StateChanged nor a word of the disconnection.
    m_server->disconnect(this);
    m_client->disconnect(this);
    m_server->close();
    m_client->close();
    m_invitingWith.reset();
    endMeeting();
    endLink();
    m_admission.reset();
    m_waiting.clear();
    m_waitingIds.clear();
    m_state = TNetState::Local;
}

void TNetEngine::send(const QByteArray& bytes)
{
    // m_lockstep needs no check of its own: startLink() and seat() create it together with m_link,
    // and endLink() drops both. Code that sets one must set the other.
    if (!hasPeer() || !m_link || bytes.isEmpty())
        return;
    QList<TOutMessage> messages;
    // One call may carry several messages. Each is passed through m_lockstep in order, and they
    // then go to the link as one batch, so the lockstep has counted them before any is written.
    for (const QByteArray& plain : SplitMessages(bytes))
        messages.append({plain, m_lockstep->sent(plain)});
    m_link->send(messages, now());
    pump();
}

QStringList TNetEngine::serverAddresses() const
{
    QStringList hosts = LocalIPv4Addresses() + LocalIPv6Addresses();
    // With no network address the loopback one is listed, so the result is never empty.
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
    // Read when a link or an admission is created, so it doesn't change one already running; the
    // proof wait below works the same way.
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
        if (m_stream)
            m_stream->send(bytes);
        else
            m_client->send(bytes);
    }
}

void TNetEngine::assumeState(TNetState state)
{
    // Sets and announces a state without opening or closing anything.
    setState(state);
}

void TNetEngine::setState(TNetState state)
{
    // Stored before the event, so a handler that asks for the state or calls close() meets the new
    // one.
    m_state = state;
    tell(m_events.StateChanged, state);
}

void TNetEngine::onClientConnected(TByteStream* connection)
{
    const QString address = connection->peerAddress();
    // One client at a time: a newcomer is sent away before anything of the
    // game, the status or the chat hears of it.
    if (m_peer) {
        turnAway(connection);
        return;
    }
    // Inviting counts as having a password, since the code is one.
    if ((m_password || m_invitingWith) && m_admission) {
        // Nobody takes the seat before proving the password.
        const TAdmission::TId id = m_nextId++;
        // Entered in both maps before the admission hears of it, because the step it returns names
        // connections by id and may already write to this one or close it.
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

void TNetEngine::onClientDisconnected(TByteStream* connection)
{
    // A lookup that finds nothing gives 0, so 0 means "not waiting" here and in onClientRead(),
    // and must not be given out as an id. A connection that leaves while waiting causes no
    // ClientDisconnected, as the window never heard of it.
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

void TNetEngine::onClientRead(TByteStream* connection, const QByteArray& bytes)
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
    // The order of the steps matters. Writes go first, so that a last word is sent before its
    // connection is closed. The seated connection leaves the maps before the closes, and seating
    // comes last because it calls the window, which may close the engine.
    for (const auto& [id, bytes] : std::as_const(step.Writes))
        if (TByteStream* connection = m_waiting.value(id))
            connection->send(bytes);
    std::optional<std::pair<TByteStream*, TAdmission::TSeat>> seated;
    if (step.Seat) {
        TByteStream* connection = m_waiting.take(step.Seat->Id);
        m_waitingIds.remove(connection);
        if (connection)
            seated.emplace(connection, std::move(*step.Seat));
    }
    for (TAdmission::TId id : std::as_const(step.Closes)) {
        if (TByteStream* connection = m_waiting.take(id)) {
            // Forgotten before the close, so that an onClientDisconnected() coming from inside it
            // finds no id and doesn't report the end to the admission again.
            m_waitingIds.remove(connection);
            closeConnection(connection);
        }
    }
    countRefused(step.Refused, step.LastRefused);
    countWrongGuesses(step.WrongGuesses, step.LastGuesser);
    if (seated)
        seat(seated->first, std::move(seated->second));
    // The admission's next deadline may have moved, so the wake timer is set anew.
    pump();
}

void TNetEngine::seat(TByteStream* connection, TAdmission::TSeat seat)
{
    m_peer = connection;
    m_link.emplace(std::move(seat.Link));
    m_link->setKeepAlive(m_keepAliveMs, m_silenceMs);
    m_lockstep.emplace(TPeerRole::Server);
    setState(TNetState::ServingClient);
    tell(m_events.ClientConnected, connection->peerAddress());
    // The window may have closed the connection on hearing of it; then there is no check code to
    // show.
    if (m_link)
        tell(m_events.Notice, QStringLiteral("Код сверки: ") + seat.Code);
    // Messages the admission read along with the proof are played last, once the window knows it
    // has an opponent.
    actOn(seat.Messages);
}

void TNetEngine::closeConnection(TByteStream* connection)
{
    if (connection && connection == m_stream) {
        // The stream met by code ends as a connection of the server's does:
        // its end is told inside the close.
        endMeeting();
        // endMeeting() has cut the stream's signals, so the end is reported by hand. The pointer
        // is still good, since the stream is deleted later.
        onClientDisconnected(connection);
        inviteAgain();
        return;
    }
    // The server closes by index, so the connection is looked up; one it no longer holds is left
    // alone.
    for (int i = 0; i < m_server->ActiveConnections(); ++i) {
        if (m_server->Connections(i) == connection) {
            m_server->closeConnection(i);
            return;
        }
    }
}

void TNetEngine::turnAway(TByteStream* connection)
{
    // Read before the close, after which the connection may no longer be there.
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
    // The first refusal is told at once and later ones wait for the timer. Refusals at 0, 200 and
    // 900 ms give a line with count 1 at 0 ms and a single line with count 3 at 1000 ms.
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
    // The mark is cleared before the event, so a refusal counted while the window handles it is
    // marked anew and told next time.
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
    // Restarted only after telling something. A quiet second lets the timer lapse, and the next
    // change is then told without delay.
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
    // The engine is Local before Disconnected is told, so a handler may connect or serve again
    // straight away.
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
    // The result is a copy, so it stays valid even if a handler below ends the link it came from.
    const TPeerLink::TRead read = m_link->read(bytes, now());
    pump();
    tellUnprotected(read);
    if (read.PasswordAsked)
        tell(m_events.PasswordRequested);
    if (!read.Secured.isEmpty())
        tell(m_events.Notice, QStringLiteral("Код сверки: ") + read.Secured);
    // Messages are acted on before a failure is handled, so those that were read ahead of it still
    // reach the window.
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
    // Told before the drop, so the window knows the reason by the time it hears of the
    // disconnection.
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
            // A missing handler counts as a move not made.
            const bool made = m_events.MessageReceived && m_events.MessageReceived(action);
            if (!m_link)
                return;
            // The serving side has the say on moves: whether its window made the move goes back to
            // the lockstep, which may answer the client. A client skips this step.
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
    // Dropping a client leaves the server running and free for the next one, while on the joining
    // side the whole connection ends and the engine goes back to Local.
    if (m_state == TNetState::ServingClient && m_peer)
        closeConnection(m_peer);
    else if (m_state == TNetState::Connected && m_stream)
        close();
    else if (m_state == TNetState::Connected)
        m_client->close();
}

void TNetEngine::startLink(TPeerRole role, std::optional<QByteArray> password)
{
    if (!password && role == TPeerRole::Client)
        password = m_password;
    // A serving link started here gets no password: where one is required, the admission has built
    // the link already and seat() takes it over.
    m_link.emplace(role, now(), m_answerWaitMs, role == TPeerRole::Server ? std::nullopt : password, m_proofWaitMs);
    m_link->setKeepAlive(m_keepAliveMs, m_silenceMs);
    m_lockstep.emplace(role);
    pump();
}

void TNetEngine::endLink()
{
    // Leaves the connection itself open; closing it is the caller's part. With no link present
    // this does no harm, which is why new sessions call it first to start clean.
    m_link.reset();
    m_lockstep.reset();
    m_peer = nullptr;
    pump();
}

void TNetEngine::pump()
{
    // Sends what the link has ready, then sets the single wake timer to the earlier deadline of
    // link and admission. Call it after anything that may change either, or bytes and timeouts
    // wait for the next event.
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
        // Following the step calls the window, which may have closed the engine.
        if (m_state == TNetState::Local)
            return;
    }
    if (m_link) {
        const TPeerLink::TRead read = m_link->tick(at);
        tellUnprotected(read);
        // No pump is needed after a drop, since ending the peer goes through endLink(), which
        // pumps.
        if (!follow(read))
            return;
    }
    pump();
}

void TNetEngine::tellUnprotected(const TPeerLink::TRead& read)
{
    // Neither case ends the connection: play goes on in plain text, and the user is told so.
    if (read.PeerIsPlain)
        tell(m_events.Notice, QString::fromUtf8(kPlainPeerNotice));
    if (read.SilentPeer)
        tell(m_events.Notice, QString::fromUtf8(kSilentPeerNotice));
}
