// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QHostAddress>
#include <QObject>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

#include <functional>
#include <memory>

// A slow link between a client and a server on loopback: it takes one
// connection at its own port, connects to the server's, and hands every
// byte on in either direction `delayMs` after it came, in the pieces it
// came in. It keeps what went each way, for tests that look at the bytes
// on the wire.
class TDelayRelay : public QObject
{
public:
    TDelayRelay(quint16 serverPort, int delayMs)
        : m_serverPort(serverPort)
        , m_delayMs(delayMs)
    {
        m_listener.listen(QHostAddress::LocalHost, 0);
        QObject::connect(&m_listener, &QTcpServer::newConnection, this, [this] { accept(); });
    }

    quint16 port() const { return m_listener.serverPort(); }
    // Bytes under way, not handed on yet.
    bool busy() const { return m_inFlight > 0; }
    QByteArray toServer, toClient; // all that went each way
    // Changes a piece on its way (to the server when `toServer`); a piece
    // it empties is dropped.
    std::function<void(QByteArray& bytes, bool toServer)> alter;

private:
    void accept()
    {
        QTcpSocket* client = m_listener.nextPendingConnection();
        if (!client || m_client)
            return;
        m_client.reset(client);
        m_server = std::make_unique<QTcpSocket>();
        m_server->connectToHost(QHostAddress::LocalHost, m_serverPort);
        relay(m_client.get(), m_server.get(), toServer);
        relay(m_server.get(), m_client.get(), toClient);
        QObject::connect(m_client.get(), &QTcpSocket::disconnected, this, [this] { later([this] { m_server->disconnectFromHost(); }); });
        QObject::connect(m_server.get(), &QTcpSocket::disconnected, this, [this] { later([this] { m_client->disconnectFromHost(); }); });
    }

    void relay(QTcpSocket* from, QTcpSocket* to, QByteArray& record)
    {
        QObject::connect(from, &QTcpSocket::readyRead, this, [this, from, to, &record] {
            QByteArray bytes = from->readAll();
            record += bytes;
            if (alter)
                alter(bytes, &record == &toServer);
            if (bytes.isEmpty())
                return;
            later([to, bytes] {
                to->write(bytes);
                to->flush();
            });
        });
    }

    template<typename Work>
    void later(Work work)
    {
        ++m_inFlight;
        QTimer::singleShot(m_delayMs, this, [this, work] {
            --m_inFlight;
            work();
        });
    }

    QTcpServer m_listener;
    quint16 m_serverPort;
    int m_delayMs;
    int m_inFlight = 0;
    std::unique_ptr<QTcpSocket> m_client, m_server;
};
