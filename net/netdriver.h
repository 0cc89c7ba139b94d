// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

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

// What the network part of the program tells, as it happens.
struct TNetDriverEvents {
    std::function<void(TNetState)> StateChanged;
    std::function<void(const QString& address)> ClientConnected, ClientDisconnected, Connected, Disconnected;
    std::function<void(const QList<TPeerMessage>&)> MessagesReceived;
    std::function<void(const QString&)> Notice, Error;
    // The line of a tally, as it now reads.
    std::function<void(TTally, const QString&)> Tally;
    std::function<void()> PasswordRequested;
    // The router forwards the server's port: its internet address; or why
    // it does not.
    std::function<void(const QString&)> RouterPortOpened, RouterPortFailed;
};

// The network part of the program: the sockets, the protocol with its keys
// and seals, the router's port. It lives in a module of its own that the
// program loads when it first needs it (net/netplay.h), so that a start
// loads none of the libraries it takes; this is all the window sees of it.
class TNetDriver
{
public:
    virtual ~TNetDriver() = default;

    virtual TNetState state() const = 0;
    virtual int clientCount() const = 0;
    virtual int listeningPort() const = 0;
    virtual std::optional<QString> serve(int port) = 0;
    virtual void connectTo(const QString& host, int port) = 0;
    virtual void close() = 0;
    virtual void closeQuietly() = 0;
    virtual void send(const QByteArray& bytes) = 0;
    virtual void settlePeerMove(bool made) = 0;
    virtual void setAnswerWait(int ms) = 0;
    virtual void setProofWait(int ms) = 0;
    virtual void setGamePassword(std::optional<QByteArray> password) = 0;
    virtual std::optional<QByteArray> gamePassword() const = 0;
    virtual void givePassword(const QByteArray& password) = 0;
    virtual bool secured() const = 0;
    virtual bool sendsIdle() const = 0;
    virtual void assumeState(TNetState state) = 0;
    // This machine's addresses a client may reach the server at, each with
    // the port listened on.
    virtual QStringList serverAddresses() const = 0;

    // The router's port (UPnP IGD), on a thread of the driver's own.
    virtual void openRouterPort(int port) = 0;
    virtual void renewRouterPort() = 0;
    virtual void closeRouterPort() = 0;
    virtual bool routerPortOpen() const = 0;
    virtual bool routerPortBusy() const = 0;
    virtual bool routerPortUnderWay() const = 0;
};

// The module's one entry point: a new driver that tells `events`.
using TMakeNetDriver = TNetDriver* (*)(const TNetDriverEvents* events);
inline constexpr char kMakeNetDriverName[] = "BurmonyMakeNetDriver";
