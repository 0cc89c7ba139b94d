// SPDX-License-Identifier: GPL-3.0-or-later

// GLib's headers come before Qt's, whose "signals" keyword would clash with
// their fields of that name.
#include <nice/agent.h>
#include <nice/pseudotcp.h>

#include "net/icestream.h"

#include <QAbstractEventDispatcher>
#include <QHostInfo>
#include <QPointer>
#include <QThread>
#include <QTimer>
#include <QtEndian>

#include <sodium.h>

#include <cstring>
#include <utility>

namespace
{

// The peer's description is read only this far, and so many of its
// addresses at most.
constexpr qsizetype kDescriptionBytes = 16 * 1024;
constexpr int kMostPeerCandidates = 40;
// One read of the peer's bytes hands over at most this much at a time.
constexpr int kReadChunk = 64 * 1024;
constexpr int kPumpMs = 5;
// The pseudo-TCP stream's segments fit a path through a relay. Its windows
// stay libnice's own (60 KiB), as its reliable agent keeps them.
constexpr guint16 kTcpMtu = 1400;

constexpr char kDescriptionHead[] = "burmony-ice 1";

QString addressText(const NiceAddress& address)
{
    gchar text[NICE_ADDRESS_STRING_LEN];
    nice_address_to_string(&address, text);
    return QString::fromLatin1(text);
}

QByteArray portsWord(TStunAnswers::TPorts ports)
{
    switch (ports) {
    case TStunAnswers::TPorts::Kept:
        return "kept";
    case TStunAnswers::TPorts::Changed:
        return "changed";
    case TStunAnswers::TPorts::Unknown:
        break;
    }
    return "unknown";
}

// The first address of a name of the given family, or of any family.
std::optional<QHostAddress> firstAddress(const QList<QHostAddress>& addresses, bool ipv4Only)
{
    for (const QHostAddress& address : addresses) {
        if (address.protocol() == QAbstractSocket::IPv4Protocol)
            return address;
    }
    if (!ipv4Only && !addresses.isEmpty())
        return addresses.first();
    return std::nullopt;
}

} // namespace

TIceStream::TIceStream(const TIceSettings& settings, QObject* parent)
    : TByteStream(parent)
    , m_settings(settings)
    , m_connectWait(new QTimer(this))
    , m_openingWait(new QTimer(this))
{
    if (sodium_init() < 0)
        qFatal("libsodium cannot start");
    // Debian's Qt runs its event loop on GLib's: the agent's sockets and
    // timers then sit on the very context the thread's loop iterates.
    const QAbstractEventDispatcher* dispatcher = QAbstractEventDispatcher::instance(thread());
    if (dispatcher && dispatcher->inherits("QEventDispatcherGlib")) {
        m_context = g_main_context_ref_thread_default();
    } else {
        m_context = g_main_context_new();
        m_ownContext = true;
        m_pump = new QTimer(this);
        m_pump->setInterval(kPumpMs);
        connect(m_pump, &QTimer::timeout, this, [this] {
            // A bounded number of rounds, so that a busy agent cannot hold
            // Qt's loop.
            for (int round = 0; round < 64 && g_main_context_iteration(m_context, FALSE); ++round) {
            }
        });
    }
    m_connectWait->setSingleShot(true);
    connect(m_connectWait, &QTimer::timeout, this, [this] {
        if (m_state == TState::Checking)
            fail(reasonForNoPair());
    });
    m_openingWait->setSingleShot(true);
    connect(m_openingWait, &QTimer::timeout, this, [this] { setOpeningTtl(false); });
    m_clock = new QTimer(this);
    m_clock->setSingleShot(true);
    m_clock->setTimerType(Qt::PreciseTimer);
    connect(m_clock, &QTimer::timeout, this, [this] {
        if (!m_tcp)
            return;
        pseudo_tcp_socket_notify_clock(m_tcp);
        scheduleClock();
    });
}

TIceStream::~TIceStream()
{
    stopAgent();
    g_main_context_unref(m_context);
}

void TIceStream::gather()
{
    if (m_state != TState::Idle)
        return;
    m_state = TState::Resolving;
    resolveServers();
}

// Names are looked up before anything else: the agent takes addresses
// only. STUN is asked over IPv4, where routers translate.
void TIceStream::resolveServers()
{
    m_lookedUp = QList<std::optional<TStunServer>>(m_settings.Stun.size());
    m_pendingLookups = int(m_settings.Stun.size()) + (m_settings.Relay ? 1 : 0);
    if (m_pendingLookups == 0) {
        QMetaObject::invokeMethod(this, &TIceStream::onResolved, Qt::QueuedConnection);
        return;
    }
    for (qsizetype i = 0; i < m_settings.Stun.size(); ++i) {
        const THostPort server = m_settings.Stun[i];
        lookUp(server.Host, [this, i, server](const QList<QHostAddress>& addresses) {
            if (const auto address = firstAddress(addresses, true))
                m_lookedUp[i] = TStunServer {*address, quint16(server.Port)};
            lookedUp();
        });
    }
    if (m_settings.Relay) {
        const THostPort relay = m_settings.Relay->Server;
        lookUp(relay.Host, [this, relay](const QList<QHostAddress>& addresses) {
            if (const auto address = firstAddress(addresses, false))
                m_relayAddress = TStunServer {*address, quint16(relay.Port)};
            lookedUp();
        });
    }
}

// An address is taken as it is: Qt would look up its name instead.
void TIceStream::lookUp(const QString& host, std::function<void(const QList<QHostAddress>&)> found)
{
    const QHostAddress literal(host);
    if (!literal.isNull()) {
        QMetaObject::invokeMethod(this, [found, literal] { found({literal}); }, Qt::QueuedConnection);
        return;
    }
    QHostInfo::lookupHost(host, this, [found](const QHostInfo& info) { found(info.addresses()); });
}

void TIceStream::lookedUp()
{
    if (--m_pendingLookups > 0)
        return;
    m_stunServers.clear();
    for (const auto& server : std::as_const(m_lookedUp)) {
        if (server)
            m_stunServers.append(*server);
    }
    onResolved();
}

void TIceStream::onResolved()
{
    if (m_state != TState::Resolving)
        return;
    m_probe = new TStunProbe(this);
    connect(m_probe, &TStunProbe::finished, this, &TIceStream::onStunAnswers);
    m_probe->start(m_stunServers);
}

void TIceStream::onStunAnswers(const TStunAnswers& answers)
{
    m_probe->deleteLater();
    m_probe = nullptr;
    m_stun = answers;
    if (m_state != TState::Resolving)
        return;
    startAgent();
}

void TIceStream::startAgent()
{
    m_state = TState::Gathering;
    if (m_pump)
        m_pump->start();
    m_agent = nice_agent_new_full(m_context, NICE_COMPATIBILITY_RFC5245, NICE_AGENT_OPTION_CONSENT_FRESHNESS);
    // UDP only; the router's port is the program's own business, not the
    // agent's.
    g_object_set(G_OBJECT(m_agent), "ice-tcp", FALSE, "upnp", FALSE, "controlling-mode",
        gboolean(m_settings.Controlling), nullptr);
    if (!m_stun.Answered.isEmpty()) {
        const QByteArray address = m_stun.Answered.first().Address.toString().toLatin1();
        g_object_set(G_OBJECT(m_agent), "stun-server", address.constData(), "stun-server-port",
            guint(m_stun.Answered.first().Port), nullptr);
    }
    for (const QHostAddress& local : std::as_const(m_settings.LocalAddresses)) {
        NiceAddress address;
        nice_address_init(&address);
        if (nice_address_set_from_string(&address, local.toString().toLatin1().constData()))
            nice_agent_add_local_address(m_agent, &address);
    }
    g_signal_connect(G_OBJECT(m_agent), "candidate-gathering-done", G_CALLBACK(gatheringDoneThunk), this);
    g_signal_connect(G_OBJECT(m_agent), "component-state-changed", G_CALLBACK(stateChangedThunk), this);
    g_signal_connect(G_OBJECT(m_agent), "initial-binding-request-received", G_CALLBACK(peerCheckThunk), this);
    m_streamId = nice_agent_add_stream(m_agent, 1);
    if (m_streamId == 0) {
        fail(TIceFailure::NoNetwork);
        return;
    }
    if (m_settings.Relay && m_relayAddress) {
        const QByteArray address = m_relayAddress->Address.toString().toLatin1();
        nice_agent_set_relay_info(m_agent, m_streamId, 1, address.constData(), m_relayAddress->Port,
            m_settings.Relay->User.toUtf8().constData(), m_settings.Relay->Password.toUtf8().constData(),
            NICE_RELAY_TYPE_TURN_UDP);
    }
    // The sockets go on the context the loop runs; the peer's datagrams
    // come to receiveThunk, its checks are the agent's.
    nice_agent_attach_recv(m_agent, m_streamId, 1, m_context, &receiveThunk, this);
    if (!nice_agent_gather_candidates(m_agent, m_streamId))
        fail(TIceFailure::NoNetwork);
}

void TIceStream::gatheringDoneThunk(NiceAgent*, unsigned, void* self)
{
    // Signals of the agent may come from inside its own calls: act from
    // the event loop.
    QMetaObject::invokeMethod(static_cast<TIceStream*>(self), &TIceStream::onGatheringDone, Qt::QueuedConnection);
}

void TIceStream::stateChangedThunk(NiceAgent*, unsigned, unsigned, unsigned state, void* self)
{
    auto* stream = static_cast<TIceStream*>(self);
    QMetaObject::invokeMethod(stream, [stream, state] { stream->onStateChanged(state); }, Qt::QueuedConnection);
}

void TIceStream::peerCheckThunk(NiceAgent*, unsigned, void* self)
{
    // At once: the answer to the peer's check is what should reach it.
    static_cast<TIceStream*>(self)->onPeerCheck();
}

void TIceStream::receiveThunk(NiceAgent*, unsigned, unsigned, unsigned size, char* bytes, void* self)
{
    static_cast<TIceStream*>(self)->onPacket(bytes, size);
}

void TIceStream::onGatheringDone()
{
    if (m_state != TState::Gathering)
        return;
    GSList* candidates = nice_agent_get_local_candidates(m_agent, m_streamId, 1);
    int count = 0;
    for (GSList* item = candidates; item; item = item->next) {
        const auto* candidate = static_cast<const NiceCandidate*>(item->data);
        ++count;
        if (candidate->type == NICE_CANDIDATE_TYPE_SERVER_REFLEXIVE)
            m_gotReflexive = true;
        if (candidate->type == NICE_CANDIDATE_TYPE_RELAYED)
            m_gotRelayed = true;
    }
    g_slist_free_full(candidates, reinterpret_cast<GDestroyNotify>(&nice_candidate_free));
    if (count == 0) {
        fail(TIceFailure::NoNetwork);
        return;
    }
    gchar* sdp = nice_agent_generate_local_stream_sdp(m_agent, m_streamId, FALSE);
    const QByteArray stun = m_settings.Stun.isEmpty() ? "off" : m_gotReflexive ? "answered" : "silent";
    const QByteArray relay = !m_settings.Relay ? "off" : m_gotRelayed ? "given" : "refused";
    m_localDescription = QByteArray(kDescriptionHead) + "\nports " + portsWord(m_stun.Ports) + "\nstun " + stun
        + "\nrelay " + relay + "\n" + QByteArray(sdp);
    g_free(sdp);
    m_state = TState::Gathered;
    emit gathered();
}

void TIceStream::connectTo(const QByteArray& peerDescription)
{
    if (m_state != TState::Gathered)
        return;
    m_state = TState::Checking;
    QList<QByteArray> lines = peerDescription.left(kDescriptionBytes).split('\n');
    if (lines.size() < 5 || lines[0] != kDescriptionHead || !lines[1].startsWith("ports ")
        || !lines[2].startsWith("stun ") || !lines[3].startsWith("relay ")) {
        fail(TIceFailure::BadDescription);
        return;
    }
    m_peerPorts = QString::fromLatin1(lines[1].mid(6));
    m_peerStun = QString::fromLatin1(lines[2].mid(5));
    m_peerRelay = QString::fromLatin1(lines[3].mid(6));
    const QByteArray sdp = lines.mid(4).join('\n');
    gchar* ufrag = nullptr;
    gchar* password = nullptr;
    GSList* candidates = nice_agent_parse_remote_stream_sdp(m_agent, m_streamId, sdp.constData(), &ufrag, &password);
    const bool usable = ufrag && password && candidates && g_slist_length(candidates) <= guint(kMostPeerCandidates)
        && nice_agent_set_remote_credentials(m_agent, m_streamId, ufrag, password);
    const quint32 conversation = usable ? conversationOf(ufrag) : 0;
    g_free(ufrag);
    g_free(password);
    if (!usable) {
        g_slist_free_full(candidates, reinterpret_cast<GDestroyNotify>(&nice_candidate_free));
        fail(TIceFailure::BadDescription);
        return;
    }
    // The byte stream is ready before the first datagram can come: the
    // leading side opens it once a pair works, the other listens.
    PseudoTcpCallbacks callbacks {this, &tcpOpenedThunk, &tcpReadableThunk, &tcpWritableThunk, &tcpClosedThunk,
        reinterpret_cast<PseudoTcpWriteResult (*)(PseudoTcpSocket*, const gchar*, guint32, gpointer)>(&tcpWriteThunk)};
    m_tcp = pseudo_tcp_socket_new(conversation, &callbacks);
    g_object_set(G_OBJECT(m_tcp), "no-delay", TRUE, nullptr);
    pseudo_tcp_socket_notify_mtu(m_tcp, kTcpMtu);
    // Not with a relay: what goes to it would die on the way as well.
    if (m_settings.OpeningTtl > 0 && !m_settings.Relay) {
        setOpeningTtl(true);
        m_openingWait->start(m_settings.OpeningMs);
    }
    m_connectWait->start(m_settings.ConnectWaitMs);
    const int added = nice_agent_set_remote_candidates(m_agent, m_streamId, 1, candidates);
    g_slist_free_full(candidates, reinterpret_cast<GDestroyNotify>(&nice_candidate_free));
    if (added <= 0)
        fail(TIceFailure::BadDescription);
}

// The stream's conversation number, the same on both sides and another for
// every meeting: segments of any other stream that reach the socket are
// dropped rather than taken for this one's.
quint32 TIceStream::conversationOf(const char* peerUfrag) const
{
    gchar* ufrag = nullptr;
    gchar* password = nullptr;
    nice_agent_get_local_credentials(m_agent, m_streamId, &ufrag, &password);
    const QByteArray mine(ufrag ? ufrag : "");
    const QByteArray theirs(peerUfrag);
    g_free(ufrag);
    g_free(password);
    const QByteArray both = m_settings.Controlling ? mine + ':' + theirs : theirs + ':' + mine;
    unsigned char hash[crypto_generichash_BYTES_MIN];
    crypto_generichash(hash, sizeof hash, reinterpret_cast<const unsigned char*>(both.constData()),
        size_t(both.size()), nullptr, 0);
    return qFromBigEndian<quint32>(hash);
}

void TIceStream::onPeerCheck()
{
    setOpeningTtl(false);
}

// The agent's own sockets, found through it: their TTL is lowered for the
// opening moments and put back as it was.
void TIceStream::setOpeningTtl(bool low)
{
    if (!m_agent || low == m_lowTtl)
        return;
    m_lowTtl = low;
    GPtrArray* sockets = nice_agent_get_sockets(m_agent, m_streamId, 1);
    if (!sockets)
        return;
    if (low)
        m_savedTtls.clear();
    for (guint i = 0; i < sockets->len; ++i) {
        auto* socket = static_cast<GSocket*>(g_ptr_array_index(sockets, i));
        if (g_socket_get_socket_type(socket) != G_SOCKET_TYPE_DATAGRAM)
            continue;
        const int descriptor = g_socket_get_fd(socket);
        if (low) {
            m_savedTtls.append({descriptor, int(g_socket_get_ttl(socket))});
            g_socket_set_ttl(socket, guint(m_settings.OpeningTtl));
        } else {
            for (const auto& [fd, ttl] : std::as_const(m_savedTtls)) {
                if (fd == descriptor)
                    g_socket_set_ttl(socket, guint(ttl));
            }
        }
    }
    g_ptr_array_unref(sockets);
}

void TIceStream::onStateChanged(unsigned state)
{
    if (state == NICE_COMPONENT_STATE_FAILED) {
        if (m_state == TState::Checking)
            fail(reasonForNoPair());
        else if (m_state == TState::Open)
            breakWith(QStringLiteral("Связь с %1 потеряна: другой компьютер не отвечает.").arg(m_peerAddress));
        return;
    }
    if ((state != NICE_COMPONENT_STATE_READY && state != NICE_COMPONENT_STATE_CONNECTED)
        || m_state != TState::Checking || m_ready)
        return;
    m_ready = true;
    setOpeningTtl(false);
    takeSelectedPair();
    if (m_settings.Controlling) {
        pseudo_tcp_socket_connect(m_tcp);
        scheduleClock();
    }
}

// How the pair met: the leading side's stream may open the other's before
// the other has heard of the pair, so both ask when they get there.
void TIceStream::takeSelectedPair()
{
    NiceCandidate* local = nullptr;
    NiceCandidate* remote = nullptr;
    if (!m_agent || !nice_agent_get_selected_pair(m_agent, m_streamId, 1, &local, &remote))
        return;
    m_path = local->type == NICE_CANDIDATE_TYPE_RELAYED || remote->type == NICE_CANDIDATE_TYPE_RELAYED
        ? TIcePath::Relayed
        : TIcePath::Direct;
    m_peerAddress = addressText(remote->addr);
}

TIceFailure TIceStream::reasonForNoPair() const
{
    if (m_settings.Relay && !m_gotRelayed)
        return TIceFailure::RelayRefused;
    if ((!m_settings.Stun.isEmpty() && !m_gotReflexive) || m_peerStun == QLatin1String("silent"))
        return TIceFailure::NoStunAnswer;
    if (!m_settings.Relay && m_peerRelay != QLatin1String("given") && m_stun.Ports == TStunAnswers::TPorts::Changed
        && m_peerPorts == QLatin1String("changed"))
        return TIceFailure::BothChangePorts;
    return TIceFailure::NoPath;
}

void TIceStream::fail(TIceFailure failure)
{
    if (m_state == TState::Ended || m_state == TState::Open)
        return;
    m_state = TState::Ended;
    stopAgent();
    QMetaObject::invokeMethod(this, [this, failure] { emit failed(failure); }, Qt::QueuedConnection);
}

// A datagram of the peer's that is no check: a segment of the stream.
void TIceStream::onPacket(const char* bytes, unsigned size)
{
    if (!m_tcp)
        return;
    pseudo_tcp_socket_notify_packet(m_tcp, bytes, size);
    scheduleClock();
    // A segment that only ends the stream makes the socket tell nothing:
    // the end is read as any other, once what came before it is.
    if (m_tcp && m_state == TState::Open && pseudo_tcp_socket_is_closed_remotely(m_tcp))
        QMetaObject::invokeMethod(this, &TIceStream::readTcp, Qt::QueuedConnection);
}

void TIceStream::scheduleClock()
{
    if (!m_tcp)
        return;
    guint64 due = 0;
    if (!pseudo_tcp_socket_get_next_clock(m_tcp, &due)) {
        m_clock->stop();
        return;
    }
    const qint64 now = g_get_monotonic_time() / 1000;
    m_clock->start(int(qBound(qint64(0), qint64(due) - now, qint64(60000))));
}

void TIceStream::tcpOpenedThunk(PseudoTcpSocket*, void* self)
{
    auto* stream = static_cast<TIceStream*>(self);
    QMetaObject::invokeMethod(stream, &TIceStream::onTcpOpened, Qt::QueuedConnection);
}

void TIceStream::tcpReadableThunk(PseudoTcpSocket*, void* self)
{
    auto* stream = static_cast<TIceStream*>(self);
    QMetaObject::invokeMethod(stream, &TIceStream::readTcp, Qt::QueuedConnection);
}

void TIceStream::tcpWritableThunk(PseudoTcpSocket*, void* self)
{
    auto* stream = static_cast<TIceStream*>(self);
    QMetaObject::invokeMethod(stream, &TIceStream::writeTcp, Qt::QueuedConnection);
}

void TIceStream::tcpClosedThunk(PseudoTcpSocket*, unsigned error, void* self)
{
    auto* stream = static_cast<TIceStream*>(self);
    QMetaObject::invokeMethod(stream, [stream, error] { stream->onTcpClosed(error); }, Qt::QueuedConnection);
}

int TIceStream::tcpWriteThunk(PseudoTcpSocket*, const char* bytes, unsigned size, void* self)
{
    auto* stream = static_cast<TIceStream*>(self);
    if (!stream->m_agent)
        return WR_FAIL;
    // A segment with no pair to go over yet is lost as on a network: the
    // stream sends it again.
    nice_agent_send(stream->m_agent, stream->m_streamId, 1, size, bytes);
    return WR_SUCCESS;
}

void TIceStream::onTcpOpened()
{
    if (m_state != TState::Checking)
        return;
    m_connectWait->stop();
    m_state = TState::Open;
    setOpeningTtl(false);
    takeSelectedPair();
    emit connected();
    if (m_state == TState::Open) {
        writeTcp();
        readTcp();
    }
}

void TIceStream::onTcpClosed(unsigned error)
{
    // Closed here: the peer has taken the end, and nothing more is told.
    if (std::exchange(m_lingering, false)) {
        stopAgent();
        return;
    }
    if (m_state == TState::Checking) {
        fail(reasonForNoPair());
        return;
    }
    if (error == 0)
        finish();
    else if (error == ECONNRESET)
        breakWith(QStringLiteral("Соединение с %1 разорвано.").arg(m_peerAddress));
    else
        breakWith(QStringLiteral("Связь с %1 потеряна: другой компьютер не отвечает (%2).")
                      .arg(m_peerAddress, QString::fromLocal8Bit(std::strerror(int(error)))));
}

// Hands the peer's bytes over, never from inside its own handler: what
// comes meanwhile waits in the window, and the peer with it.
void TIceStream::readTcp()
{
    if (m_state != TState::Open || m_failing || m_delivering || !m_tcp)
        return;
    QPointer<TIceStream> alive(this);
    m_delivering = true;
    bool ended = false;
    while (m_state == TState::Open && !m_failing) {
        char chunk[kReadChunk];
        const int read = pseudo_tcp_socket_recv(m_tcp, chunk, sizeof chunk);
        if (read == 0) {
            ended = true;
            break;
        }
        if (read < 0)
            break;
        const QByteArray bytes(chunk, read);
        // Reading opened the window: the peer may send on.
        scheduleClock();
        emit bytesRead(bytes);
        if (!alive)
            return;
    }
    m_delivering = false;
    if (ended && m_state == TState::Open && !m_failing) {
        m_failing = true;
        QMetaObject::invokeMethod(this, &TIceStream::finish, Qt::QueuedConnection);
    }
}

void TIceStream::writeTcp()
{
    if (m_state != TState::Open || m_failing || !m_tcp)
        return;
    while (!m_outgoing.isEmpty()) {
        const int sent = pseudo_tcp_socket_send(m_tcp, m_outgoing.constData(), guint32(m_outgoing.size()));
        if (sent <= 0)
            break;
        m_outgoing.remove(0, sent);
    }
    scheduleClock();
}

void TIceStream::send(const QByteArray& bytes)
{
    if (!isOpen() || bytes.isEmpty())
        return;
    m_outgoing += bytes;
    if (m_outgoing.size() > kSendBufferBytes) {
        breakWith(QStringLiteral("Соединение с %1 прервано: другой компьютер не принимает данные.").arg(m_peerAddress));
        return;
    }
    writeTcp();
}

// A failure found while the stream is open: told from the event loop,
// and the end follows it.
void TIceStream::breakWith(const QString& text)
{
    if (m_failing || m_state != TState::Open)
        return;
    m_failing = true;
    m_brokenText = text;
    QMetaObject::invokeMethod(this, &TIceStream::finish, Qt::QueuedConnection);
}

void TIceStream::finish()
{
    if (m_state != TState::Open)
        return;
    m_state = TState::Ended;
    stopAgent();
    QPointer<TIceStream> alive(this);
    if (!m_brokenText.isEmpty())
        emit broken(std::exchange(m_brokenText, QString()));
    if (alive)
        emit ended();
}

void TIceStream::close()
{
    if (m_state == TState::Ended)
        return;
    const bool open = m_state == TState::Open && m_tcp;
    m_state = TState::Ended;
    if (!open) {
        stopAgent();
        return;
    }
    // What was handed over and the end (a FIN) leave as the stream's clock
    // sends them, and may have to be sent again: the pair stands until the
    // peer has taken the end, or a few seconds at most.
    if (!m_outgoing.isEmpty())
        pseudo_tcp_socket_send(m_tcp, m_outgoing.constData(), guint32(m_outgoing.size()));
    m_outgoing.clear();
    pseudo_tcp_socket_shutdown(m_tcp, PSEUDO_TCP_SHUTDOWN_WR);
    scheduleClock();
    m_lingering = true;
    QTimer::singleShot(kLingerMs, this, [this] {
        if (std::exchange(m_lingering, false))
            stopAgent();
    });
}

void TIceStream::stopAgent()
{
    m_connectWait->stop();
    m_openingWait->stop();
    m_clock->stop();
    if (m_probe) {
        m_probe->deleteLater();
        m_probe = nullptr;
    }
    if (m_tcp) {
        g_object_unref(m_tcp);
        m_tcp = nullptr;
    }
    m_outgoing.clear();
    if (m_agent) {
        g_signal_handlers_disconnect_by_data(G_OBJECT(m_agent), this);
        nice_agent_attach_recv(m_agent, m_streamId, 1, m_context, nullptr, nullptr);
        g_object_unref(m_agent);
        m_agent = nullptr;
    }
    if (m_pump)
        m_pump->stop();
}
