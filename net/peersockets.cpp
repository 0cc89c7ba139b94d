// SPDX-License-Identifier: GPL-3.0-or-later

#include "net/peersockets.h"

#include <QNetworkInterface>
#include <QTcpServer>
#include <QTcpSocket>

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>

#include <utility>

namespace
{

TKeepAliveTimers g_keepAliveTimers;

void setIntOption(qintptr descriptor, int level, int name, int value)
{
    // Best effort: a system without one of these options keeps its default.
    ::setsockopt(int(descriptor), level, name, &value, sizeof value);
}

// Every connection sends each message at once in its own segment and
// notices a peer that has gone away without closing.
void configureConnection(QTcpSocket* socket)
{
    socket->setSocketOption(QAbstractSocket::LowDelayOption, 1);
    socket->setSocketOption(QAbstractSocket::KeepAliveOption, 1);
    socket->setReadBufferSize(kReadBufferBytes);
    const qintptr descriptor = socket->socketDescriptor();
    if (descriptor < 0)
        return;
    const TKeepAliveTimers& t = g_keepAliveTimers;
#ifdef TCP_KEEPIDLE
    setIntOption(descriptor, IPPROTO_TCP, TCP_KEEPIDLE, t.IdleSeconds);
#endif
#ifdef TCP_KEEPINTVL
    setIntOption(descriptor, IPPROTO_TCP, TCP_KEEPINTVL, t.IntervalSeconds);
#endif
#ifdef TCP_KEEPCNT
    setIntOption(descriptor, IPPROTO_TCP, TCP_KEEPCNT, t.Probes);
#endif
#ifdef TCP_USER_TIMEOUT
    setIntOption(descriptor, IPPROTO_TCP, TCP_USER_TIMEOUT, t.UserTimeoutMs);
#endif
}

bool validPort(int port, int lowest)
{
    return port >= lowest && port <= 65535;
}

QString listenErrorText(QAbstractSocket::SocketError error, int port, const QString& qtText)
{
    switch (error) {
    case QAbstractSocket::AddressInUseError:
        return QStringLiteral("Не удалось создать сервер: порт %1 уже занят другой программой.").arg(port);
    case QAbstractSocket::SocketAccessError:
        return QStringLiteral("Не удалось создать сервер: нет прав на порт %1.").arg(port);
    default:
        return QStringLiteral("Не удалось создать сервер на порту %1: %2").arg(QString::number(port), qtText);
    }
}

QString attemptErrorText(
    QAbstractSocket::SocketError error, const QString& address, int port, const QString& qtText)
{
    const QString head = QStringLiteral("Не удалось подключиться к %1: ").arg(EndpointText(address, port));
    switch (error) {
    case QAbstractSocket::ConnectionRefusedError:
        return head + QStringLiteral("подключение отвергнуто. Возможно, сервер не создан.");
    case QAbstractSocket::HostNotFoundError:
        return head + QStringLiteral("компьютер с таким адресом не найден.");
    case QAbstractSocket::NetworkError:
    case QAbstractSocket::SocketTimeoutError:
        return head + QStringLiteral("компьютер недоступен или не отвечает.");
    default:
        return head + qtText;
    }
}

// A connection that was up and broke. An orderly close by the peer is no
// error; Qt reports a send into a connection the peer has dropped with the
// same code, so that code reaches here only from a send.
QString brokenErrorText(QAbstractSocket::SocketError error, const QString& peer, const QString& qtText)
{
    switch (error) {
    case QAbstractSocket::RemoteHostClosedError:
        return QStringLiteral("Соединение с %1 разорвано.").arg(peer);
    case QAbstractSocket::NetworkError:
    case QAbstractSocket::SocketTimeoutError:
        return QStringLiteral("Связь с %1 потеряна: другой компьютер не отвечает.").arg(peer);
    default:
        return QStringLiteral("Соединение с %1 прервано: %2").arg(peer, qtText);
    }
}

} // namespace

void SetKeepAliveTimers(const TKeepAliveTimers& timers)
{
    g_keepAliveTimers = timers;
}

TKeepAliveTimers KeepAliveTimers()
{
    return g_keepAliveTimers;
}

namespace
{

// The addresses of interfaces that are up, loopback left out, that `wanted`
// keeps, as text, each once, in the order the system lists them.
template<typename Wanted>
QStringList localAddresses(Wanted wanted)
{
    QStringList addresses;
    const auto interfaces = QNetworkInterface::allInterfaces();
    for (const QNetworkInterface& interface : interfaces) {
        const auto flags = interface.flags();
        if (!flags.testFlag(QNetworkInterface::IsUp) || flags.testFlag(QNetworkInterface::IsLoopBack))
            continue;
        const auto entries = interface.addressEntries();
        for (const QNetworkAddressEntry& entry : entries) {
            if (!wanted(entry))
                continue;
            // An IPv6 address without its zone, which means nothing to the
            // other player.
            const QHostAddress& ip = entry.ip();
            const QString text = ip.protocol() == QAbstractSocket::IPv4Protocol
                ? ip.toString()
                : QHostAddress(ip.toIPv6Address()).toString();
            if (!addresses.contains(text))
                addresses.append(text);
        }
    }
    return addresses;
}

} // namespace

QStringList LocalIPv4Addresses()
{
    return localAddresses([](const QNetworkAddressEntry& entry) {
        return entry.ip().protocol() == QAbstractSocket::IPv4Protocol && !entry.ip().isLoopback();
    });
}

QStringList LocalIPv6Addresses()
{
    return localAddresses([](const QNetworkAddressEntry& entry) {
        // A temporary address changes within hours; the stable one is the
        // one to give away.
        const QHostAddress& ip = entry.ip();
        return ip.protocol() == QAbstractSocket::IPv6Protocol && ip.isGlobal() && !ip.isLinkLocal()
            && !entry.isTemporary();
    });
}

QString EndpointText(const QString& host, int port)
{
    const QString text = host.contains(QLatin1Char(':')) && !host.startsWith(QLatin1Char('['))
        ? QLatin1Char('[') + host + QLatin1Char(']')
        : host;
    return text + QLatin1Char(':') + QString::number(port);
}

QString HostOfAddress(const QString& address)
{
    const QString typed = address.trimmed();
    if (typed.size() >= 2 && typed.startsWith(QLatin1Char('[')) && typed.endsWith(QLatin1Char(']')))
        return typed.mid(1, typed.size() - 2);
    return typed;
}

QString PeerAddressText(const QHostAddress& address)
{
    bool isIPv4 = false;
    const quint32 ipv4 = address.toIPv4Address(&isIPv4);
    // The zone of a link-local address means nothing to the other player.
    return isIPv4 ? QHostAddress(ipv4).toString() : QHostAddress(address.toIPv6Address()).toString();
}

// Counts the frames of a connection's own code on the stack, so that a
// connection ended meanwhile (from a nested event loop, say) is deleted only
// after the outermost of them has returned.
class TPeerConnection::TBusy
{
public:
    explicit TBusy(TPeerConnection* connection)
        : m_connection(connection)
    {
        ++m_connection->m_busy;
    }
    ~TBusy()
    {
        if (--m_connection->m_busy == 0 && m_connection->m_retired)
            m_connection->deleteLater();
    }
    TBusy(const TBusy&) = delete;
    TBusy& operator=(const TBusy&) = delete;

private:
    TPeerConnection* m_connection;
};

TPeerConnection::TPeerConnection(QTcpSocket* socket, QObject* parent)
    : TByteStream(parent)
    , m_socket(socket)
    , m_peerAddress(PeerAddressText(socket->peerAddress()))
{
    m_socket->setParent(this);
    configureConnection(m_socket);
    connect(m_socket, &QTcpSocket::readyRead, this, &TPeerConnection::onReadyRead);
    connect(m_socket, &QTcpSocket::errorOccurred, this, &TPeerConnection::onErrorOccurred);
    connect(m_socket, &QTcpSocket::stateChanged, this, [this](QAbstractSocket::SocketState state) {
        if (state == QAbstractSocket::UnconnectedState)
            onClosed();
    });
}

TPeerConnection::~TPeerConnection()
{
    m_socket->disconnect(this);
    m_socket->abort();
}

qintptr TPeerConnection::socketDescriptor() const
{
    return m_state == TState::Open ? m_socket->socketDescriptor() : -1;
}

void TPeerConnection::send(const QByteArray& bytes)
{
    if (!isOpen() || bytes.isEmpty())
        return;
    TBusy busy(this);
    m_sending = true;
    m_socket->write(bytes);
    m_socket->flush();
    m_sending = false;
    if (m_endPending)
        QMetaObject::invokeMethod(this, &TPeerConnection::finish, Qt::QueuedConnection);
}

void TPeerConnection::onReadyRead()
{
    if (m_state != TState::Open)
        return;
    TBusy busy(this);
    // A handler that ran a nested event loop (a message box) may have let
    // more bytes in meanwhile; the socket does not announce those again, so
    // they are read here rather than left waiting for the peer's next send.
    while (m_state == TState::Open && !m_endPending) {
        const QByteArray bytes = m_socket->readAll();
        if (bytes.isEmpty())
            break;
        emit bytesRead(bytes);
    }
}

void TPeerConnection::onErrorOccurred(QAbstractSocket::SocketError error)
{
    if (m_state != TState::Open || !m_pendingError.isEmpty())
        return;
    if (error == QAbstractSocket::RemoteHostClosedError && !m_sending)
        return;
    m_pendingError = brokenErrorText(error, m_peerAddress, m_socket->errorString());
}

void TPeerConnection::onClosed()
{
    if (m_state != TState::Open || m_endPending)
        return;
    if (m_sending) {
        m_endPending = true;
        return;
    }
    finish();
}

// The end as the peer or the network brought it. A handler of the last read
// or of the error may close the connection itself (shutDown); then that
// close alone decides what else is reported.
void TPeerConnection::finish()
{
    if (m_state != TState::Open)
        return;
    TBusy busy(this);
    m_state = TState::Ending;
    m_endPending = false;
    // Bytes that came in with the end are still handed over before it.
    if (m_socket->bytesAvailable() > 0)
        emit bytesRead(m_socket->readAll());
    const QString error = std::exchange(m_pendingError, QString());
    if (!error.isEmpty() && m_state == TState::Ending)
        emit broken(error);
    if (m_state != TState::Ending)
        return;
    m_state = TState::Closed;
    emit ended();
}

bool TPeerConnection::shutDown()
{
    if (m_state == TState::Closed)
        return false;
    m_state = TState::Closed;
    m_endPending = false;
    m_pendingError.clear();
    m_socket->disconnect(this);
    m_socket->abort();
    return true;
}

void TPeerConnection::retire()
{
    if (m_retired)
        return;
    m_retired = true;
    if (m_busy == 0)
        deleteLater();
}

TServerSocket::TServerSocket(QObject* parent)
    : QObject(parent)
    , m_listener(new QTcpServer(this))
{
    connect(m_listener, &QTcpServer::newConnection, this, &TServerSocket::acceptPending);
}

TServerSocket::~TServerSocket()
{
    close();
}

bool TServerSocket::Active() const
{
    return m_listener->isListening();
}

int TServerSocket::serverPort() const
{
    return Active() ? m_listener->serverPort() : 0;
}

std::optional<QString> TServerSocket::open()
{
    if (Active())
        return std::nullopt;
    if (!validPort(Port, 0))
        return QStringLiteral("Не удалось создать сервер: неверный номер порта %1.").arg(Port);
    // Both families on one socket; on a machine without IPv6, IPv4 alone.
    if (m_listener->listen(QHostAddress::Any, quint16(Port)))
        return std::nullopt;
    return listenErrorText(m_listener->serverError(), Port, m_listener->errorString());
}

void TServerSocket::close()
{
    m_listener->close();
    const QList<TPeerConnection*> connections = std::exchange(m_connections, {});
    for (TPeerConnection* connection : connections) {
        connection->shutDown();
        connection->retire();
    }
}

TPeerConnection* TServerSocket::Connections(int i) const
{
    return i >= 0 && i < m_connections.size() ? m_connections[i] : nullptr;
}

void TServerSocket::closeConnection(int i)
{
    TPeerConnection* connection = Connections(i);
    if (!connection || !connection->shutDown())
        return;
    emit clientDisconnected(connection);
    if (m_connections.removeOne(connection))
        connection->retire();
}

void TServerSocket::acceptPending()
{
    while (m_listener->isListening() && m_listener->hasPendingConnections()) {
        auto* connection = new TPeerConnection(m_listener->nextPendingConnection(), this);
        connect(connection, &TPeerConnection::bytesRead, this,
            [this, connection](const QByteArray& bytes) { emit clientRead(connection, bytes); });
        connect(connection, &TPeerConnection::broken, this,
            [this, connection](const QString& text) { emit clientError(connection, text); });
        connect(connection, &TPeerConnection::ended, this, [this, connection] { onEnded(connection); });
        m_connections.append(connection);
        emit clientConnected(connection);
    }
}

void TServerSocket::onEnded(TPeerConnection* connection)
{
    emit clientDisconnected(connection);
    if (m_connections.removeOne(connection))
        connection->retire();
}

TClientSocket::TClientSocket(QObject* parent)
    : QObject(parent)
{
}

TClientSocket::~TClientSocket()
{
    if (m_attempt)
        m_attempt->disconnect(this);
    if (m_connection)
        m_connection->shutDown();
}

void TClientSocket::open()
{
    if (m_attempt || m_connection)
        return;
    m_peerAddress.clear();
    auto* attempt = new QTcpSocket(this);
    m_attempt = attempt;
    m_attemptAddress = Address;
    m_attemptPort = Port;
    if (!validPort(Port, 1)) {
        const QString text = QStringLiteral("Не удалось подключиться к %1: неверный номер порта.")
                                 .arg(EndpointText(Address, Port));
        // Reported from the event loop like any other failed attempt, and
        // only if no close() has cancelled the attempt meanwhile.
        QMetaObject::invokeMethod(
            this,
            [this, attempt, text] {
                if (m_attempt == attempt)
                    failAttempt(text);
            },
            Qt::QueuedConnection);
        return;
    }
    connect(attempt, &QTcpSocket::connected, this, &TClientSocket::onAttemptConnected);
    connect(attempt, &QTcpSocket::errorOccurred, this, &TClientSocket::onAttemptFailed);
    // A host name may give addresses of both families: Qt tries each in
    // turn until one answers.
    attempt->connectToHost(HostOfAddress(Address), quint16(Port));
}

void TClientSocket::close()
{
    if (m_attempt) {
        QTcpSocket* attempt = std::exchange(m_attempt, nullptr);
        attempt->disconnect(this);
        attempt->abort();
        attempt->deleteLater();
        return;
    }
    if (!m_connection)
        return;
    TPeerConnection* connection = std::exchange(m_connection, nullptr);
    TPeerConnection::TBusy busy(connection);
    connection->shutDown();
    emit disconnected();
    connection->retire();
}

void TClientSocket::send(const QByteArray& bytes)
{
    if (m_connection)
        m_connection->send(bytes);
}

qintptr TClientSocket::socketDescriptor() const
{
    return m_connection ? m_connection->socketDescriptor() : -1;
}

void TClientSocket::onAttemptConnected()
{
    QTcpSocket* socket = std::exchange(m_attempt, nullptr);
    socket->disconnect(this);
    m_connection = new TPeerConnection(socket, this);
    // The attempt's socket is still inside its own signal here.
    TPeerConnection::TBusy busy(m_connection);
    connect(m_connection, &TPeerConnection::bytesRead, this, &TClientSocket::read);
    connect(m_connection, &TPeerConnection::broken, this, &TClientSocket::error);
    connect(m_connection, &TPeerConnection::ended, this, &TClientSocket::onEnded);
    m_peerAddress = m_connection->peerAddress();
    emit connected();
}

void TClientSocket::onAttemptFailed(QAbstractSocket::SocketError error)
{
    failAttempt(attemptErrorText(error, m_attemptAddress, m_attemptPort, m_attempt->errorString()));
}

void TClientSocket::failAttempt(const QString& text)
{
    QTcpSocket* attempt = std::exchange(m_attempt, nullptr);
    attempt->disconnect(this);
    attempt->abort();
    attempt->deleteLater();
    emit error(text);
}

void TClientSocket::onEnded()
{
    TPeerConnection* connection = std::exchange(m_connection, nullptr);
    emit disconnected();
    connection->retire();
}
