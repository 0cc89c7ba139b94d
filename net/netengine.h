// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "net/admission.h"
#include "net/lockstep.h"
#include "net/netdriver.h"
#include "net/peerlink.h"
#include "net/protocol.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QHash>
#include <QList>
#include <QObject>
#include <QString>

#include <functional>
#include <optional>

class QTimer;
class TClientSocket;
class TPeerConnection;
class TServerSocket;

// Network play inside the network module: one object that owns the server
// and the client socket, the peer's unfinished message, and the state; it
// serves one client at a time and sends any other away before it touches
// the game. The window reaches it through TNetPlay, which hands on every
// call and every signal; nothing here knows of boards or widgets.
//
// Events come from the event loop, except where a close is asked for:
// closing a connected client emits disconnected() inside close(). The
// state has changed before the signal that tells why, so a handler already
// sees the new state.
class TNetEngine : public QObject
{
    Q_OBJECT
public:
    explicit TNetEngine(QObject* parent = nullptr);
    ~TNetEngine() override;

    TNetState state() const { return m_state; }
    // Listening, with a client or without.
    bool serving() const { return m_state == TNetState::Serving || m_state == TNetState::ServingClient; }
    // Connected to a server (not while the attempt is under way).
    bool isConnected() const { return m_state == TNetState::Connected; }
    // A peer to play with, on either side.
    bool hasPeer() const { return m_state == TNetState::ServingClient || m_state == TNetState::Connected; }
    // The server's client connections: 1 while serving a client, else 0.
    int clientCount() const;
    // The port listened on; 0 while not serving.
    int listeningPort() const;

    // Starts listening on every local interface, IPv4 and IPv6, at `port` (0: the system
    // chooses). On failure returns the user's words for it, and nothing has
    // changed; from Local only.
    std::optional<QString> serve(int port);
    // Starts an attempt to connect to an IPv4 or IPv6 address or a host name,
    // and returns at once; from Local only. A failed attempt is reported by
    // error() and leaves the state Connecting until close().
    void connectTo(const QString& host, int port);
    // Back to Local. A server closes its client's connection without
    // clientDisconnected(); a client that is connected emits disconnected()
    // inside this call; an attempt under way is cancelled.
    void close();
    // Back to Local without a word: every socket closed, no signal emitted.
    // For the end of the program.
    void closeQuietly();

    // Sends the bytes to the peer in one piece, framed and stamped when the
    // peer is a copy of this program; nothing while there is none. Until
    // the peer is known, what is sent waits for it (see TPeerLink).
    void send(const QByteArray& bytes);

    // The server's window tells whether it made the peer's half-move that
    // messagesReceived has just passed on to it. One not told of counts as
    // refused.
    void settlePeerMove(bool made);

    // How long a silent peer is waited for before it is taken for one that
    // speaks the plain protocol only, and how long a key exchange may take;
    // for connections made from now on.
    void setAnswerWait(int ms);
    void setProofWait(int ms);

    // The game password of this run, none when there is none. A server with
    // one lets in only a peer that proves it (see TAdmission; the first to
    // prove it takes the seat); a client with one plays only with a server
    // that proves it too. It is never written anywhere.
    void setGamePassword(std::optional<QByteArray> password);
    bool hasGamePassword() const { return m_password.has_value(); }
    const std::optional<QByteArray>& gamePassword() const { return m_password; }
    // Client: the password the user gave after passwordRequested().
    void givePassword(const QByteArray& password);
    // For connections made from now on: who may take the seat of a server
    // with a password, and how often a sealed connection says it is alive.
    void setAdmissionLimits(const TAdmission::TLimits& limits) { m_limits = limits; }
    void setKeepAlive(int everyMs, int silenceMs);
    // The clock everything here is timed by (milliseconds on a steady
    // clock); tests give one of their own and call wake() when its time has
    // come.
    void setClock(std::function<qint64()> clock);
    void wake() { onWake(); }
    // The connection's protocol, for inspection: both directions past the
    // switch to frames; the keys confirmed and everything sealed.
    bool framed() const { return m_link && m_link->readsFramed() && m_link->writesFramed(); }
    bool secured() const { return m_link && m_link->secured(); }
    // For inspection: connections of a locked server not yet seated.
    int candidateCount() const { return m_admission ? m_admission->arrivals() + m_admission->candidates() : 0; }
    const TAdmission* admission() const { return m_admission ? &*m_admission : nullptr; }
    // For inspection: nothing of this side's waits to be written.
    bool sendsIdle() const { return !m_link || m_link->idle(); }
    // For inspection: the game actions as this side counts them.
    const TLockstep* lockstep() const { return m_lockstep ? &*m_lockstep : nullptr; }

    // Puts the object into a state without any socket, so that what depends
    // on the state alone can be tried without a network.
    void assumeState(TNetState state);

signals:
    void stateChanged(TNetState state);
    // Serving: a client was accepted (the state is ServingClient), or its
    // connection ended (Serving again). The address is as PeerAddressText gives it.
    void clientConnected(const QString& address);
    void clientDisconnected(const QString& address);
    // Connecting side: the connection is made (Connected), or it ended
    // (Local).
    void connected(const QString& address);
    void disconnected(const QString& address);
    // What the window is to act on for the peer's messages, in order: one
    // message a signal, so that the window's verdict on a half-move is
    // known before the next is judged.
    void messagesReceived(const QList<TPeerMessage>& messages);
    // Something the users should know that needs no answer, such as a
    // second client sent away ("Отклонено подключение: 10.0.0.7").
    void notice(const QString& text);
    // Client: the server asks for a game password this side does not know;
    // the window asks its user and calls givePassword, or close().
    void passwordRequested();
    // A failed attempt or a broken connection, in the user's words.
    void error(const QString& text);
    // A tally's line as it now reads, at most once a second each.
    void tally(TTally kind, const QString& text);

private:
    void setState(TNetState state);
    void onClientConnected(TPeerConnection* connection);
    void onClientDisconnected(TPeerConnection* connection);
    void onClientRead(TPeerConnection* connection, const QByteArray& bytes);
    // Carries out what the admission said, and seats who proved the password.
    void follow(TAdmission::TStep step);
    void seat(TPeerConnection* connection, TAdmission::TSeat seat);
    void closeConnection(TPeerConnection* connection);
    // A newcomer sent away while the seat is taken.
    void turnAway(TPeerConnection* connection);
    void countRefused(int count, const QString& address);
    void countWrongGuesses(int count, const QString& address);
    void tellTallies();
    // Acts on a link's word on the connection: notices, and the end of it.
    // False when the connection is to end.
    bool follow(const TPeerLink::TRead& read);
    // Tells the users once that the connection is not protected.
    void tellUnprotected(const TPeerLink::TRead& read);
    void actOn(const QList<TPeerMessage>& messages);
    void onConnected();
    void onDisconnected();
    void onRead(const QByteArray& bytes);
    void receive(const QByteArray& bytes);
    void writeToPeer(const QByteArray& bytes);
    void startLink(TPeerRole role);
    void endLink();
    // Writes what the link has due and sets the timer for what comes next.
    void pump();
    void onWake();
    void sendReplies(const QList<TOutMessage>& replies);
    qint64 now() const { return m_now ? m_now() : m_clock.elapsed(); }
    // Ends the connection to the peer as if it had gone.
    void dropPeer();

    TServerSocket* m_server;
    TClientSocket* m_client;
    TNetState m_state = TNetState::Local;
    // The protocol state of the connection to the peer, with the start of
    // a message cut off at the end of its last read; made when the
    // connection starts and forgotten when it ends.
    std::optional<TPeerLink> m_link;
    std::optional<TLockstep> m_lockstep;
    // Serving: the client's connection, once it has one.
    TPeerConnection* m_peer = nullptr;
    // Serving with a password: who may take the seat, with the connections
    // it knows by their ids.
    std::optional<TAdmission> m_admission;
    TAdmission::TLimits m_limits;
    QHash<TAdmission::TId, TPeerConnection*> m_waiting;
    QHash<TPeerConnection*, TAdmission::TId> m_waitingIds;
    TAdmission::TId m_nextId = 1;
    struct TTallyLine {
        qint64 Count = 0;
        QString Last;
        bool Due = false;
    };
    TTallyLine m_refused, m_wrongGuesses;
    // Tallies are told at most once a second.
    QTimer* m_tallyTimer;
    std::optional<QByteArray> m_password;
    int m_answerWaitMs = AnswerWaitMs;
    int m_proofWaitMs = ProofWaitMs;
    int m_keepAliveMs = KeepAliveMs;
    int m_silenceMs = SilenceMs;
    QElapsedTimer m_clock;
    std::function<qint64()> m_now;
    // Runs when the link has something to do at a time of its own: its
    // answer clock, or a write spaced from the one before.
    QTimer* m_wake;
    // The window's word on the peer's half-move being acted on.
    std::optional<bool> m_moveMade;
};
