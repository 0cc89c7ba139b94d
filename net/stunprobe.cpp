// SPDX-License-Identifier: GPL-3.0-or-later

#include "net/stunprobe.h"

#include <QNetworkDatagram>
#include <QTimer>
#include <QUdpSocket>
#include <QtEndian>

#include <sodium.h>

namespace
{

// Asks several STUN servers at which address and port they see one UDP socket of this host, and
// compares their answers. start() draws a transaction for each server and sends the first round,
// sendRequests() repeats it for the silent ones, and onReadyRead() assigns answers by transaction.
// finish() runs when all have answered or the deadline passes, and reports once. m_servers,
// m_transactions and m_seen run in parallel: the same index means the same server in each.
constexpr quint32 kMagicCookie = 0x2112A442;
constexpr quint16 kBindingRequest = 0x0001;
constexpr quint16 kBindingSuccess = 0x0101;
constexpr quint16 kMappedAddress = 0x0001;
constexpr quint16 kXorMappedAddress = 0x0020;
constexpr int kHeaderBytes = 20;
// Requests go out at once and again after 250, 750 and 1500 ms.
constexpr int kResendDelaysMs[] = {250, 500, 750};

quint16 read16(const char* p)
{
    return qFromBigEndian<quint16>(p);
}

quint32 read32(const char* p)
{
    return qFromBigEndian<quint32>(p);
}

} // namespace

// The length field stays zero because no attributes follow the header. The transaction must have
// 12 bytes; a shorter one would shrink the header.
QByteArray StunBindingRequest(const QByteArray& transaction)
{
    QByteArray bytes(kHeaderBytes, '\0');
    qToBigEndian<quint16>(kBindingRequest, bytes.data());
    qToBigEndian<quint32>(kMagicCookie, bytes.data() + 4);
    bytes.replace(8, 12, transaction.left(12));
    return bytes;
}

std::optional<TStunServer> ParseStunBindingAnswer(const QByteArray& bytes, const QByteArray& transaction)
{
    if (bytes.size() < kHeaderBytes || transaction.size() != 12)
        return std::nullopt;
    const char* p = bytes.constData();
    const int length = read16(p + 2);
    // The length counts what follows the header, so it is added to the 20 bytes before it is
    // compared with the datagram. Once this holds, the loop can trust end as a bound.
    if (read16(p) != kBindingSuccess || read32(p + 4) != kMagicCookie || bytes.mid(8, 12) != transaction
        || length % 4 != 0 || kHeaderBytes + length > bytes.size())
        return std::nullopt;
    std::optional<TStunServer> plain;
    std::optional<TStunServer> xored;
    int at = kHeaderBytes;
    const int end = kHeaderBytes + length;
    while (at + 4 <= end) {
        const quint16 type = read16(p + at);
        const int size = read16(p + at + 2);
        const int value = at + 4;
        // An attribute that runs past the end discards the whole answer, even when an address was
        // found before it.
        if (value + size > end)
            return std::nullopt;
        // Only IPv4 (family 1) is taken. The size of at least 8 covers the family, port and
        // address read below.
        if ((type == kMappedAddress || type == kXorMappedAddress) && size >= 8 && p[value + 1] == 0x01) {
            quint16 port = read16(p + value + 2);
            quint32 address = read32(p + value + 4);
            if (type == kXorMappedAddress) {
                // The port is masked with the upper half of the cookie: 0x329a on the wire ^
                // 0x2112 = 0x1388, port 5000.
                port ^= quint16(kMagicCookie >> 16);
                address ^= kMagicCookie;
            }
            (type == kXorMappedAddress ? xored : plain) = TStunServer {QHostAddress(address), port};
        }
        // Values are padded to a multiple of four, which their size does not include: a size of 5
        // moves on by 8.
        at = value + ((size + 3) & ~3);
    }
    // The masked address is preferred, because some routers rewrite a plain address they find
    // inside a packet.
    return xored ? xored : plain;
}

TStunProbe::TStunProbe(QObject* parent)
    : QObject(parent)
    , m_socket(new QUdpSocket(this))
    , m_resend(new QTimer(this))
    , m_deadline(new QTimer(this))
{
    m_resend->setSingleShot(true);
    m_deadline->setSingleShot(true);
    connect(m_socket, &QUdpSocket::readyRead, this, &TStunProbe::onReadyRead);
    connect(m_resend, &QTimer::timeout, this, &TStunProbe::sendRequests);
    connect(m_deadline, &QTimer::timeout, this, &TStunProbe::finish);
}

TStunProbe::~TStunProbe() = default;

void TStunProbe::start(const QList<TStunServer>& servers, int waitMs)
{
    m_servers = servers;
    m_seen = QList<std::optional<TStunServer>>(servers.size());
    m_transactions.clear();
    for (qsizetype i = 0; i < servers.size(); ++i) {
        QByteArray transaction(12, '\0');
        randombytes_buf(transaction.data(), size_t(transaction.size()));
        m_transactions.append(transaction);
    }
    m_done = false;
    m_sent = 0;
    if (servers.isEmpty() || !m_socket->bind(QHostAddress::AnyIPv4, 0)) {
        // Queued, so that finished() is not emitted while the caller is still inside start(). The
        // answers are then empty.
        QMetaObject::invokeMethod(this, &TStunProbe::finish, Qt::QueuedConnection);
        return;
    }
    m_deadline->start(waitMs);
    sendRequests();
}

void TStunProbe::sendRequests()
{
    for (qsizetype i = 0; i < m_servers.size(); ++i) {
        if (!m_seen[i])
            m_socket->writeDatagram(StunBindingRequest(m_transactions[i]), m_servers[i].Address, m_servers[i].Port);
    }
    // After the fourth round m_sent is 3 and no timer is started; then only an answer or the
    // deadline can end the probe.
    if (m_sent < int(std::size(kResendDelaysMs)))
        m_resend->start(kResendDelaysMs[m_sent++]);
}

void TStunProbe::onReadyRead()
{
    while (m_socket->hasPendingDatagrams()) {
        const QByteArray bytes = m_socket->receiveDatagram(2048).data();
        for (qsizetype i = 0; i < m_servers.size(); ++i) {
            // A datagram is tried against each server still silent and fits only the one whose
            // transaction it carries. Late repeats and foreign packets change nothing.
            if (!m_seen[i])
                m_seen[i] = ParseStunBindingAnswer(bytes, m_transactions[i]);
        }
    }
    for (const auto& seen : m_seen) {
        if (!seen)
            return;
    }
    finish();
}

void TStunProbe::finish()
{
    // Several paths lead here, and the flag lets only the first one report until the next start().
    if (m_done)
        return;
    m_done = true;
    m_resend->stop();
    m_deadline->stop();
    // Closing also drops the binding, so that a later start() can bind again.
    m_socket->close();
    TStunAnswers answers;
    for (qsizetype i = 0; i < m_servers.size(); ++i) {
        if (!m_seen[i])
            continue;
        const TStunServer& server = m_servers[i];
        const TStunServer& seen = *m_seen[i];
        for (qsizetype j = 0; j < answers.Answered.size(); ++j) {
            const TStunServer& other = answers.Answered[j];
            // The same server listed twice says nothing about whether the port depends on the
            // destination, so that pair is skipped.
            if (other.Address == server.Address && other.Port == server.Port)
                continue;
            const bool same = answers.Seen[j].Address == seen.Address && answers.Seen[j].Port == seen.Port;
            // One differing pair settles it as Changed, and later equal pairs cannot undo that,
            // since Kept replaces only Unknown. Ports 40000 and 40001 seen by two servers give
            // Changed; with a single answer nothing is compared.
            if (!same)
                answers.Ports = TStunAnswers::TPorts::Changed;
            else if (answers.Ports == TStunAnswers::TPorts::Unknown)
                answers.Ports = TStunAnswers::TPorts::Kept;
        }
        answers.Answered.append(server);
        answers.Seen.append(seen);
    }
    emit finished(answers);
}
