// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "net/admission.h"
#include "net/desktopnotice.h"
#include "net/lockstep.h"
#include "net/netdriver.h"
#include "net/peerlink.h"
#include "net/protocol.h"
#include "net/routerport.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QHash>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

class QTimer;
class TByteStream;
class TClientSocket;
class TInvitation;
class TServerSocket;
struct TInvitationSettings;

// Network play inside the network module, the driver the window talks to:
// one object that owns the server and the client socket, the peer's
// unfinished message, the state and the router's port; it serves one client
// at a time and sends any other away before it touches the game. Nothing
// here knows of boards or widgets; what happens is told through the events
// it was given.
class TNetEngine : public QObject, public TNetDriver
{
    Q_OBJECT
public:
    explicit TNetEngine(TNetDriverEvents events = {}, QObject* parent = nullptr);
    ~TNetEngine() override;

    TNetState state() const override { return m_state; }
    int listeningPort() const override;

    std::optional<QString> serve(int port) override;
    void connectTo(const QString& host, int port) override;
    void inviteByCode(const TInternetSettings& settings) override;
    void joinByCode(const QString& code, const TInternetSettings& settings) override;
    void close() override;
    void closeQuietly() override;
    // Until the peer is known, what is sent waits for it (see TPeerLink).
    void send(const QByteArray& bytes) override;

    void setAnswerWait(int ms) override;
    void setProofWait(int ms) override;

    // A server with a password lets in only a peer that proves it (see
    // TAdmission; the first to prove it takes the seat).
    void setGamePassword(std::optional<QByteArray> password) override;
    std::optional<QByteArray> gamePassword() const override { return m_password; }
    bool hasGamePassword() const { return m_password.has_value(); }
    void givePassword(const QByteArray& password) override;

    QStringList serverAddresses() const override;

    void openRouterPort(int port) override;
    void renewRouterPort() override;
    void closeRouterPort() override;
    bool routerPortOpen() const override;
    bool routerPortBusy() const override;
    bool routerPortUnderWay() const override;

    void tellAway(const QString& summary, const QString& body, bool sound) override;
    // For inspection: the sounds asked for so far.
    int soundsPlayed() const { return m_away ? m_away->soundsPlayed() : 0; }

    bool secured() const override { return m_link && m_link->secured(); }
    bool sendsIdle() const override { return !m_link || m_link->idle(); }
    void assumeState(TNetState state) override;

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
    // switch to frames.
    bool framed() const { return m_link && m_link->readsFramed() && m_link->writesFramed(); }
    // For inspection: connections of a locked server not yet seated.
    int candidateCount() const { return m_admission ? m_admission->arrivals() + m_admission->candidates() : 0; }
    const TAdmission* admission() const { return m_admission ? &*m_admission : nullptr; }
    // For inspection: the game actions as this side counts them.
    const TLockstep* lockstep() const { return m_lockstep ? &*m_lockstep : nullptr; }

private:
    void setState(TNetState state);
    void onClientConnected(TByteStream* connection);
    void onClientDisconnected(TByteStream* connection);
    void onClientRead(TByteStream* connection, const QByteArray& bytes);
    // Carries out what the admission said, and seats who proved the password.
    void follow(TAdmission::TStep step);
    void seat(TByteStream* connection, TAdmission::TSeat seat);
    // Closes a connection of the server's, or the stream met by code.
    void closeConnection(TByteStream* connection);
    // A newcomer sent away while the seat is taken.
    void turnAway(TByteStream* connection);
    // Meeting by code: starts the meeting, and takes the stream it gives.
    void startMeeting(TInvitation* invitation);
    void onMet();
    void onMeetingFailed(int failure);
    void onStreamEnded(TByteStream* stream);
    void inviteAgain();
    std::optional<TInvitationSettings> meetingSettings(const TInternetSettings& settings);
    // Forgets the meeting and the stream met by code, closing it.
    void endMeeting();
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
    // `password`: a client's, when it is not the game password of the run.
    void startLink(TPeerRole role, std::optional<QByteArray> password = std::nullopt);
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
    TByteStream* m_peer = nullptr;
    // Serving with a password: who may take the seat, with the connections
    // it knows by their ids.
    std::optional<TAdmission> m_admission;
    TAdmission::TLimits m_limits;
    QHash<TAdmission::TId, TByteStream*> m_waiting;
    QHash<TByteStream*, TAdmission::TId> m_waitingIds;
    // Meeting by code: the meeting under way, the stream it gave (the
    // peer's, on either side), the code, and the settings a host invites
    // again with once its guest has left.
    TInvitation* m_invitation = nullptr;
    TByteStream* m_stream = nullptr;
    QString m_code;
    std::optional<TInternetSettings> m_invitingWith;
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
    TNetDriverEvents m_events;
    // Made when first told of; the session bus is not touched before.
    std::unique_ptr<TDesktopNotice> m_away;
    // Withdrawn as the engine ends, after its destructor has closed the
    // sockets.
    TRouterPort m_router;
};
