// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "net/netdriver.h"
#include "net/protocol.h"

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

class QLibrary;

// Network play as the window sees it: one object that answers every
// connection question and tells what happens through its signals, with the
// state of a window that plays locally until it is first asked to serve or
// connect. Then it loads the network part of the program, a module of its
// own (TNetDriver), so that a start loads none of the libraries that part
// needs; a module that can't be loaded is the user's error, and the window
// stays local.
//
// Events come from the event loop, except where a close is asked for:
// closing a connected client emits disconnected() inside close(). The
// state has changed before the signal that tells why, so a handler already
// sees the new state.
class TNetPlay : public QObject
{
    Q_OBJECT
public:
    explicit TNetPlay(QObject* parent = nullptr);
    ~TNetPlay() override;

    TNetState state() const;
    // Listening, with a client or without.
    bool serving() const { return state() == TNetState::Serving || state() == TNetState::ServingClient; }
    // Connected to a server (not while the attempt is under way).
    bool isConnected() const { return state() == TNetState::Connected; }
    // A peer to play with, on either side.
    bool hasPeer() const { return state() == TNetState::ServingClient || state() == TNetState::Connected; }
    // The server's client connections: 1 while serving a client, else 0.
    int clientCount() const;
    // The port listened on; 0 while not serving.
    int listeningPort() const;

    // Starts listening on every local interface, IPv4 and IPv6, at `port`
    // (0: the system chooses). On failure returns the user's words for it,
    // and nothing has changed; from Local only.
    std::optional<QString> serve(int port);
    // Starts an attempt to connect to an IPv4 or IPv6 address or a host
    // name, and returns at once; from Local only. A failed attempt is
    // reported by error() and leaves the state Connecting until close().
    void connectTo(const QString& host, int port);
    // Back to Local. A server closes its client's connection without
    // clientDisconnected(); a client that is connected emits disconnected()
    // inside this call; an attempt under way is cancelled.
    void close();
    // Back to Local without a word: every socket closed, no signal emitted.
    // For the end of the program.
    void closeQuietly();

    // Sends the bytes to the peer, framed, stamped and sealed when the peer
    // is a copy of this program; nothing while there is none.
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

    // The game password of this run, none when there is none: a server with
    // one lets in only a peer that proves it; a client gives it to a server
    // that asks. It is never written anywhere.
    void setGamePassword(std::optional<QByteArray> password);
    std::optional<QByteArray> gamePassword() const;
    // Client: the password the user gave after passwordRequested().
    void givePassword(const QByteArray& password);

    // This machine's addresses a client may reach the server at, with the
    // port listened on ("192.168.1.5:1982", "[2001:db8::2]:1982").
    QStringList serverAddresses() const;

    // The router's port: while the window serves with the router option
    // on, the router is asked to forward it (see TRouterPort).
    void openRouterPort(int port);
    void renewRouterPort();
    void closeRouterPort();
    bool routerPortOpen() const;
    bool routerPortBusy() const;
    bool routerPortUnderWay() const;

    // For inspection: the keys confirmed and everything sealed; nothing of
    // this side's waits to be written.
    bool secured() const;
    bool sendsIdle() const;
    // Whether the network part has been loaded.
    bool loaded() const { return m_driver != nullptr; }

    // Puts the object into a state without any socket, so that what depends
    // on the state alone can be tried without a network.
    void assumeState(TNetState state);

signals:
    void stateChanged(TNetState state);
    // Serving: a client was accepted (the state is ServingClient), or its
    // connection ended (Serving again).
    void clientConnected(const QString& address);
    void clientDisconnected(const QString& address);
    // Connecting side: the connection is made (Connected), or it ended
    // (Local).
    void connected(const QString& address);
    void disconnected(const QString& address);
    // What the window is to act on for the peer's messages, in order: one
    // message a signal.
    void messagesReceived(const QList<TPeerMessage>& messages);
    // Something the users should know that needs no answer.
    void notice(const QString& text);
    // A failed attempt or a broken connection, in the user's words.
    void error(const QString& text);
    // A tally's line as it now reads (connections sent away, wrong guesses
    // at the game password), at most once a second each.
    void tally(TTally kind, const QString& text);
    // Client: the server asks for a game password this side does not know;
    // the window asks its user and calls givePassword, or close().
    void passwordRequested();
    // The router forwards the server's port: "203.0.113.7:1982"; or why not.
    void routerPortOpened(const QString& address);
    void routerPortFailed(const QString& reason);

private:
    // Loads the network part if it is not yet; the user's words for why it
    // can't be, or nothing.
    std::optional<QString> load();

    std::unique_ptr<TNetDriverEvents> m_events;
    std::unique_ptr<QLibrary> m_module;
    std::unique_ptr<TNetDriver> m_driver;
    // Until the network part is loaded.
    TNetState m_state = TNetState::Local;
    int m_answerWaitMs = -1;
    int m_proofWaitMs = -1;
    std::optional<QByteArray> m_password;
};

// Where the network module is looked for, in order: beside an installed
// program, in its library folder only; beside a portable one, in its own
// folder and in the folder it was built in.
QStringList NetModuleCandidates(const QString& programFolder, bool installed);
