// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "net/bytestream.h"
#include "net/meetingsettings.h"
#include "net/stunprobe.h"

#include <QByteArray>
#include <QHostAddress>
#include <QList>
#include <QString>

#include <functional>
#include <optional>

class QTimer;
struct _NiceAgent;
struct _GMainContext;
struct _PseudoTcpSocket;

// Why two sides could not meet through ICE, as a window words it.
enum class TIceFailure {
    None,
    NoNetwork, // no address of this machine to gather on
    NoStunAnswer, // STUN servers are set and none answered
    RelayRefused, // a relay is set and gave no address (refused, or silent)
    BothChangePorts, // both routers give each destination a port of its own, and no relay is set
    NoPath, // no pair of addresses worked
    BadDescription, // the peer's description is none of ours
};

// How the pair met once connected.
enum class TIcePath { Direct, Relayed };

// What a side needs to meet the other: STUN servers (by name or address,
// asked in order; the first that answers is the one the agent uses), a
// relay if any, and which side leads the checks.
struct TIceSettings {
    QList<THostPort> Stun;
    std::optional<TRelayServer> Relay;
    bool Controlling = false;
    // How long the checks may take before the meeting is given up.
    int ConnectWaitMs = 20000;
    // The race of two routers that keep one port for every destination
    // (Linux's masquerade): when one side's first packet reaches the other
    // side's router before that side has sent anything, the router keeps an
    // entry for it and gives its own host's packets to that peer another
    // port, and the two never meet. So the first packets to the peer leave
    // with this TTL (hop limit): enough to pass this side's router and open
    // its port, too low to reach the far one; until the peer's first check
    // arrives or OpeningMs have passed. 0 sends them as any other. Not used
    // with a relay: what goes to the relay leaves through the same socket.
    int OpeningTtl = 0;
    int OpeningMs = 0;
    // The local addresses to gather on; none: every address of the machine
    // but loopback ones.
    QList<QHostAddress> LocalAddresses;
};

// One ICE stream (libnice) with one component: it gathers this side's
// addresses (host, server reflexive through STUN, relayed when a relay is
// set), hands them out as one text, takes the peer's, checks the pairs and,
// once a pair works, carries bytes over it as a TCP connection does, in
// libnice's pseudo-TCP over the pair's UDP. The pseudo-TCP socket is this
// object's own rather than the one libnice's reliable agent keeps inside:
// so the peer's close is told from a broken path, small writes go out at
// once (no Nagle), and the peer's bytes wait in the stream's window, not
// in memory, while a handler runs a nested loop.
//
// The agent runs on the owner thread's GLib main context when Qt's event
// loop is GLib's (Debian's Qt); otherwise on a context of its own that a
// timer of this object iterates every few milliseconds. Every signal comes
// from the event loop, never from inside a call.
class TIceStream : public TByteStream
{
    Q_OBJECT
public:
    explicit TIceStream(const TIceSettings& settings, QObject* parent = nullptr);
    ~TIceStream() override;

    // Resolves the servers, asks the STUN servers, gathers; then gathered()
    // or failed().
    void gather();
    // This side's credentials and addresses for the peer, once gathered.
    QByteArray localDescription() const { return m_localDescription; }
    // Starts the checks against the peer's description; then connected()
    // or failed().
    void connectTo(const QByteArray& peerDescription);

    // Once connected: how the pair met.
    TIcePath path() const { return m_path; }
    // Whether Qt's event loop runs the agent itself.
    bool onQtLoop() const { return m_ownContext == false; }
    // What STUN told this side.
    const TStunAnswers& stunAnswers() const { return m_stun; }

    // TByteStream
    const QString& peerAddress() const override { return m_peerAddress; }
    void send(const QByteArray& bytes) override;
    bool isOpen() const override { return m_state == TState::Open && !m_failing; }

    // Ends the stream without a signal: what was sent still goes out, and
    // then the end (FIN), which the peer reads as a TCP peer's close. The
    // pair stands until the peer has taken it, kLingerMs at most, so the
    // object is to live that long.
    void close();
    static constexpr int kLingerMs = 3000;

    // The most of this side's bytes that wait for the peer to take them;
    // past it, the stream breaks as a TCP connection would whose peer
    // takes nothing.
    static constexpr qsizetype kSendBufferBytes = 4 * 1024 * 1024;

signals:
    void gathered();
    void connected();
    void failed(TIceFailure failure);

private:
    enum class TState { Idle, Resolving, Gathering, Gathered, Checking, Open, Ended };
    // Closed by its owner, the end not yet taken by the peer.
    bool m_lingering = false;

    void resolveServers();
    void lookUp(const QString& host, std::function<void(const QList<QHostAddress>&)> found);
    void lookedUp();
    void onResolved();
    void onStunAnswers(const TStunAnswers& answers);
    void startAgent();
    void onGatheringDone();
    void onStateChanged(unsigned state);
    void onPeerCheck();
    void onPacket(const char* bytes, unsigned size);
    void onTcpOpened();
    void onTcpClosed(unsigned error);
    void readTcp();
    void writeTcp();
    void scheduleClock();
    void fail(TIceFailure failure);
    void takeSelectedPair();
    quint32 conversationOf(const char* peerUfrag) const;
    TIceFailure reasonForNoPair() const;
    void setOpeningTtl(bool low);
    void breakWith(const QString& text);
    void finish();
    // Stops everything at once; the peer is told nothing (close() tells it).
    void stopAgent();

    static void gatheringDoneThunk(_NiceAgent*, unsigned, void* self);
    static void stateChangedThunk(_NiceAgent*, unsigned, unsigned, unsigned state, void* self);
    static void peerCheckThunk(_NiceAgent*, unsigned, void* self);
    static void receiveThunk(_NiceAgent*, unsigned, unsigned, unsigned size, char* bytes, void* self);
    static void tcpOpenedThunk(_PseudoTcpSocket*, void* self);
    static void tcpReadableThunk(_PseudoTcpSocket*, void* self);
    static void tcpWritableThunk(_PseudoTcpSocket*, void* self);
    static void tcpClosedThunk(_PseudoTcpSocket*, unsigned error, void* self);
    static int tcpWriteThunk(_PseudoTcpSocket*, const char* bytes, unsigned size, void* self);

    TIceSettings m_settings;
    TState m_state = TState::Idle;
    _GMainContext* m_context = nullptr;
    bool m_ownContext = false;
    QTimer* m_pump = nullptr;
    QTimer* m_connectWait;
    QTimer* m_openingWait;
    QTimer* m_clock;
    _NiceAgent* m_agent = nullptr;
    unsigned m_streamId = 0;
    _PseudoTcpSocket* m_tcp = nullptr;
    int m_pendingLookups = 0;
    QList<std::optional<TStunServer>> m_lookedUp;
    QList<TStunServer> m_stunServers;
    std::optional<TStunServer> m_relayAddress;
    TStunProbe* m_probe = nullptr;
    TStunAnswers m_stun;
    bool m_gotReflexive = false;
    bool m_gotRelayed = false;
    QByteArray m_localDescription;
    QString m_peerPorts;
    QString m_peerStun;
    QString m_peerRelay;
    bool m_ready = false;
    bool m_lowTtl = false;
    QList<QPair<int, int>> m_savedTtls;
    TIcePath m_path = TIcePath::Direct;
    QString m_peerAddress;
    QByteArray m_outgoing;
    // Inside bytesRead: the peer's further bytes wait in the stream's window
    // (libnice's 60 KiB).
    bool m_delivering = false;
    bool m_failing = false;
    QString m_brokenText;
};
