// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "net/bytestream.h"

#include <QAbstractSocket>
#include <QByteArray>
#include <QHostAddress>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

#include <optional>

class QTcpServer;
class QTcpSocket;

// The two sockets of network play: the server that listens for its client
// and the client that connects to a server. Both live on the GUI thread and
// report through signals from its event loop, except where a close is asked
// for: closing a connected client or one connection of the server runs that
// connection's disconnect signal inside the call. The bytes on the wire are
// exactly what the window sends; nothing is added, framed or acknowledged.

// How soon a connection to a peer that vanished without closing (power cut,
// cable pulled) is given up: keepalive probes an idle connection, and the
// user timeout ends one whose sent data stays unacknowledged. Once probes go
// unanswered, Linux also ends an idle connection by the user timeout rather
// than by the count of probes, so with the defaults either kind ends about
// 30 s after the peer's last sign of life.
struct TKeepAliveTimers {
    int IdleSeconds = 10; // silence before the first probe
    int IntervalSeconds = 5; // between unanswered probes
    int Probes = 3; // unanswered probes that end the connection
    int UserTimeoutMs = 30000; // how long sent data may stay unacknowledged
};

// The most of a peer's bytes a connection takes in before the window has
// read them: while a handler waits (a message box), TCP holds the peer back
// rather than the program's memory growing with whatever the peer sends.
inline constexpr qint64 kReadBufferBytes = 256 * 1024;

// The timers given to every connection made from now on.
void SetKeepAliveTimers(const TKeepAliveTimers& timers);
TKeepAliveTimers KeepAliveTimers();

// This machine's IPv4 addresses on interfaces that are up, loopback left
// out, as dotted text ("192.168.1.5"), in the order the system lists them.
QStringList LocalIPv4Addresses();

// This machine's global IPv6 addresses on interfaces that are up, without
// link-local, loopback and temporary ones, in the order the system lists
// them ("2001:db8::2").
QStringList LocalIPv6Addresses();

// An address as the user reads it: dotted IPv4, also for an IPv4 address
// that arrived mapped into IPv6 ("::ffff:10.0.0.7" gives "10.0.0.7"), or
// IPv6 text without a zone ("2001:db8::2").
QString PeerAddressText(const QHostAddress& address);

// A host and port as one text: "10.0.0.7:1982", "[2001:db8::2]:1982".
QString EndpointText(const QString& host, int port);

// The host to connect to for an address setting: blanks dropped, and an
// IPv6 literal taken out of its brackets ("[::1]" gives "::1").
QString HostOfAddress(const QString& address);

// One TCP connection to the peer: its socket and the peer's address. Made
// by the sockets below; its owner relays what it reports.
class TPeerConnection : public TByteStream
{
    Q_OBJECT
public:
    ~TPeerConnection() override;

    // As PeerAddressText gives it; still valid after the connection has ended.
    const QString& peerAddress() const override { return m_peerAddress; }

    // Hands the whole text to the socket in one write and pushes it out at
    // once, in a segment of its own. Nothing is framed, queued for later
    // connections or sent again. Does nothing once the connection has ended.
    // A send that fails is not reported from inside this call, so that the
    // caller's own handlers never run under it: the error and the end of
    // the connection follow from the event loop.
    void send(const QByteArray& bytes) override;

    // False from the moment the connection has ended or a send has found it
    // broken.
    bool isOpen() const override { return m_state == TState::Open && !m_endPending; }

    // The operating system's socket, for inspection; -1 once ended.
    qintptr socketDescriptor() const;

private:
    friend class TServerSocket;
    friend class TClientSocket;
    class TBusy;
    enum class TState { Open, Ending, Closed };

    TPeerConnection(QTcpSocket* socket, QObject* parent);
    void onReadyRead();
    void onErrorOccurred(QAbstractSocket::SocketError error);
    void onClosed();
    void finish();
    // Closes the socket without any signal; false when it had already ended.
    bool shutDown();
    // Deletes the connection from the event loop once none of its signals is
    // running any more, also when a handler ran a nested loop.
    void retire();

    QTcpSocket* m_socket;
    QString m_peerAddress;
    QString m_pendingError;
    int m_busy = 0;
    bool m_sending = false;
    TState m_state = TState::Open;
    bool m_endPending = false;
    bool m_retired = false;
};

// The listening side. Keeps its client connections in order of arrival; the
// first one is the peer.
class TServerSocket : public QObject
{
    Q_OBJECT
public:
    explicit TServerSocket(QObject* parent = nullptr);
    ~TServerSocket() override;

    // The port to listen on; 0 lets the system choose one (see serverPort).
    int Port = 1982;

    // True while listening.
    bool Active() const;
    // The port actually listened on; 0 while not listening.
    int serverPort() const;

    // Starts listening on every local interface at Port, IPv4 and IPv6. Returns the
    // user's words for a failure, e.g. "Не удалось создать сервер: порт 1982
    // уже занят другой программой.", or nothing on success (also when it was
    // already listening).
    std::optional<QString> open();
    // Stops listening and closes every connection without their disconnect
    // signals.
    void close();

    int ActiveConnections() const { return int(m_connections.size()); }
    // The connection at index i (0 is the peer), or null when there is none.
    TPeerConnection* Connections(int i) const;
    // Closes the connection at index i; its clientDisconnected runs inside
    // this call, before it returns.
    void closeConnection(int i);

signals:
    // A client has connected; the connection is already in the list.
    void clientConnected(TPeerConnection* connection);
    // A connection has ended. It is still in the list and valid during the
    // signal; it is removed right after and deleted from the event loop.
    void clientDisconnected(TPeerConnection* connection);
    // All bytes available at that moment; never empty.
    void clientRead(TPeerConnection* connection, const QByteArray& bytes);
    // A connection broke; its clientDisconnected follows.
    void clientError(TPeerConnection* connection, const QString& text);

private:
    void acceptPending();
    void onEnded(TPeerConnection* connection);

    QTcpServer* m_listener;
    QList<TPeerConnection*> m_connections;
};

// The connecting side: one attempt, then one connection, at a time.
class TClientSocket : public QObject
{
    Q_OBJECT
public:
    explicit TClientSocket(QObject* parent = nullptr);
    ~TClientSocket() override;

    // An IPv4 or IPv6 address (the latter with or without brackets) or a
    // host name, resolved when connecting.
    QString Address;
    int Port = 1982;

    // True from the connected signal until the connection ends: false while
    // the attempt is pending, and already false in the disconnected signal.
    bool Active() const { return m_connection != nullptr; }

    // Starts an attempt to connect to Address at Port and returns at once.
    // Does nothing while an attempt is pending or a connection is up.
    void open();
    // When connected, ends the connection; disconnected runs inside this
    // call. When an attempt is pending, cancels it: no signal of it arrives
    // afterwards. Otherwise does nothing.
    void close();

    // As TPeerConnection::send; nothing is sent while not connected.
    void send(const QByteArray& bytes);

    // The server's address (as PeerAddressText gives it) once connected; still valid after the
    // connection has ended, until the next open().
    const QString& peerAddress() const { return m_peerAddress; }

    // The operating system's socket while connected, otherwise -1.
    qintptr socketDescriptor() const;

signals:
    void connected();
    void disconnected();
    // All bytes available at that moment; never empty.
    void read(const QByteArray& bytes);
    // The attempt failed (no disconnected follows), or the connection broke
    // (disconnected follows).
    void error(const QString& text);

private:
    void onAttemptConnected();
    void onAttemptFailed(QAbstractSocket::SocketError error);
    void failAttempt(const QString& text);
    void onEnded();

    QTcpSocket* m_attempt = nullptr;
    QString m_attemptAddress;
    int m_attemptPort = 0;
    TPeerConnection* m_connection = nullptr;
    QString m_peerAddress;
};
