// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QByteArray>
#include <QHostAddress>
#include <QList>
#include <QObject>

#include <optional>

class QTimer;
class QUdpSocket;

// One STUN server as an address to ask at.
struct TStunServer {
    QHostAddress Address;
    quint16 Port = 0;
};

// What STUN servers told one socket of this machine: which of them answered,
// the address each saw it at, and so whether this side's router keeps one
// port for every destination or gives each destination a port of its own
// (then a path straight through it to another such router does not exist).
struct TStunAnswers {
    // The servers that answered, in the order given, with what each saw.
    QList<TStunServer> Answered;
    QList<TStunServer> Seen;
    // Known once two different servers answered.
    enum class TPorts { Unknown, Kept, Changed };
    TPorts Ports = TPorts::Unknown;
};

// A STUN binding request (RFC 5389) with its transaction id.
QByteArray StunBindingRequest(const QByteArray& transaction);
// The address a binding success answer to `transaction` reports (the XOR
// form, else the plain one), or nothing when the bytes are not that answer.
std::optional<TStunServer> ParseStunBindingAnswer(const QByteArray& bytes, const QByteArray& transaction);

// Asks every server at once from one UDP socket, a few times over about two
// seconds, and tells what came back; for IPv4, where routers translate.
class TStunProbe : public QObject
{
    Q_OBJECT
public:
    explicit TStunProbe(QObject* parent = nullptr);
    ~TStunProbe() override;

    // Starts asking; finished() follows from the event loop, also at once for
    // an empty list.
    void start(const QList<TStunServer>& servers, int waitMs = 2000);

signals:
    void finished(const TStunAnswers& answers);

private:
    void sendRequests();
    void onReadyRead();
    void finish();

    QUdpSocket* m_socket;
    QTimer* m_resend;
    QTimer* m_deadline;
    QList<TStunServer> m_servers;
    QList<QByteArray> m_transactions;
    QList<std::optional<TStunServer>> m_seen;
    int m_sent = 0;
    bool m_done = true;
};
