// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "files/settingsfile.h"
#include "net/protocol.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

// Where a window stands in network play.
enum class TNetState {
    Local, // no socket in use
    Serving, // listening, no client yet
    ServingClient, // listening, one client connected
    Connecting, // the client's attempt is under way
    Connected, // the client is connected to a server
};

// A count the users are told of in one line that counts up, not in a line
// each: connections sent away, wrong guesses at the game password.
enum class TTally {
    Refused,
    WrongGuesses,
};

// What the network part of the program tells, as it happens. Each is called
// from the event loop, except where a close is asked for: closing a
// connected client calls Disconnected inside close(). The state has changed
// before the event that tells why, so a handler already sees the new state.
struct TNetDriverEvents {
    std::function<void(TNetState)> StateChanged;
    // Serving: a client was accepted (the state is ServingClient), or its
    // connection ended (Serving again); connecting: the connection is made
    // (Connected), or it ended (Local). The peer's address as the user
    // reads it.
    std::function<void(const QString& address)> ClientConnected, ClientDisconnected, Connected, Disconnected;
    // One message of the peer's to act on, in order. For a half-move, the
    // answer is whether the window made it; a server's verdict goes back to
    // a client that is a copy of this program.
    std::function<bool(const TPeerMessage&)> MessageReceived;
    // Something the users should know that needs no answer; a failed
    // attempt or a broken connection, in the user's words.
    std::function<void(const QString&)> Notice, Error;
    // The line of a tally as it now reads, at most once a second each.
    std::function<void(TTally, const QString&)> Tally;
    // Client: the server asks for a game password this side does not
    // know; the window asks its user and calls givePassword, or close().
    std::function<void()> PasswordRequested;
    // The router forwards the server's port: its internet address
    // ("203.0.113.7:1982"); or why it does not.
    std::function<void(const QString&)> RouterPortOpened, RouterPortFailed;
    // Serving by code: the code the guest is to be given, made anew when
    // the guest of the last one has left.
    std::function<void(const QString& code)> InvitationCode;
};

// Network play as the window sees it: the sockets, the protocol with its
// keys and seals, the router's port. The network module implements it
// (TNetEngine); before the module is loaded, a window playing locally has
// an answer of its own for each question (TNetPlay).
class TNetDriver
{
public:
    virtual ~TNetDriver() = default;

    virtual TNetState state() const = 0;
    // Listening, with a client or without.
    bool serving() const { return state() == TNetState::Serving || state() == TNetState::ServingClient; }
    // Connected to a server (not while the attempt is under way).
    bool isConnected() const { return state() == TNetState::Connected; }
    // A peer to play with, on either side.
    bool hasPeer() const { return state() == TNetState::ServingClient || state() == TNetState::Connected; }
    // The server's client connections: 1 while serving a client, else 0.
    int clientCount() const { return state() == TNetState::ServingClient ? 1 : 0; }
    // The port listened on; 0 while not serving.
    virtual int listeningPort() const = 0;

    // Starts listening on every local interface, IPv4 and IPv6, at `port`
    // (0: the system chooses). On failure returns the user's words for it,
    // and nothing has changed; from Local only.
    virtual std::optional<QString> serve(int port) = 0;
    // Starts an attempt to connect to an IPv4 or IPv6 address or a host
    // name, and returns at once; from Local only. A failed attempt is
    // reported by Error and leaves the state Connecting until close().
    virtual void connectTo(const QString& host, int port) = 0;
    // Serves by an invitation code instead of a port: the code, told by
    // InvitationCode, is the game password of that connection, and the two
    // meet through the meeting point and ICE (`settings`); from Local only.
    // Serving, the state is Serving until the guest is seated; a guest that
    // leaves is followed by a new code.
    virtual void inviteByCode(const TInternetSettings& settings) = 0;
    // Joins by a code as given ("4821-береза-маяк", read forgivingly):
    // Connecting until the two meet, Connected then; Local again, with a
    // notice that says why, when they can't; from Local only.
    virtual void joinByCode(const QString& code, const TInternetSettings& settings) = 0;
    // Back to Local. A server closes its client's connection without
    // ClientDisconnected; a client that is connected has Disconnected told
    // inside this call; an attempt under way is cancelled.
    virtual void close() = 0;
    // Back to Local without a word: every socket closed, nothing told. For
    // the end of the program.
    virtual void closeQuietly() = 0;

    // Sends the bytes to the peer, framed, stamped and sealed when the peer
    // is a copy of this program; nothing while there is none.
    virtual void send(const QByteArray& bytes) = 0;

    // How long a silent peer is waited for before it is taken for one that
    // speaks the plain protocol only, and how long a key exchange may take;
    // for connections made from now on.
    virtual void setAnswerWait(int ms) = 0;
    virtual void setProofWait(int ms) = 0;

    // The game password of this run, none when there is none: a server with
    // one lets in only a peer that proves it; a client with one plays only
    // with a server that proves it. It is never written anywhere.
    virtual void setGamePassword(std::optional<QByteArray> password) = 0;
    virtual std::optional<QByteArray> gamePassword() const = 0;
    // Client: the password the user gave after PasswordRequested.
    virtual void givePassword(const QByteArray& password) = 0;

    // This machine's addresses a client may reach the server at, with the
    // port listened on ("192.168.1.5:1982", "[2001:db8::2]:1982").
    virtual QStringList serverAddresses() const = 0;

    // The router's port (UPnP IGD), on a thread of the driver's own: while
    // the window serves with the router option on, the router is asked to
    // forward it.
    virtual void openRouterPort(int port) = 0;
    virtual void renewRouterPort() = 0;
    virtual void closeRouterPort() = 0;
    virtual bool routerPortOpen() const = 0;
    virtual bool routerPortBusy() const = 0;
    virtual bool routerPortUnderWay() const = 0;

    // What the peer did while the window is in the background: a
    // notification of the desktop's, each taking the place of the one
    // before, and when `sound`, the desktop's sound of a new message.
    // `body` is plain text.
    virtual void tellAway(const QString& summary, const QString& body, bool sound) = 0;

    // For inspection: the keys confirmed and everything sealed; nothing of
    // this side's waits to be written.
    virtual bool secured() const = 0;
    virtual bool sendsIdle() const = 0;

    // Puts the driver into a state without any socket, so that what depends
    // on the state alone can be tried without a network.
    virtual void assumeState(TNetState state) = 0;
};

// The module's one entry point: a new driver that tells `events`.
using TMakeNetDriver = TNetDriver* (*)(const TNetDriverEvents* events);
inline constexpr char kMakeNetDriverName[] = "BurmonyMakeNetDriver";
