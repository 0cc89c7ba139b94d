// SPDX-License-Identifier: GPL-3.0-or-later

#include "net/meetingsettings.h"

#include <QHostAddress>
#include <QStringList>

namespace
{

// Reads server settings into hosts and ports, and writes an endpoint back as text.
// ParseHostPortList and ParseRelayServer both leave the endpoint to parseHostPort, which checks
// its form and looks nothing up. One malformed entry voids the whole list instead of being
// skipped. HostPortText restores the brackets parseHostPort removes.
bool validHostName(const QString& host)
{
    if (host.isEmpty() || host.size() > 253)
        return false;
    for (const QChar c : host) {
        if (!(c.isLetterOrNumber() || c == QLatin1Char('-') || c == QLatin1Char('.') || c == QLatin1Char('_')))
            return false;
    }
    return true;
}

std::optional<THostPort> parseHostPort(const QString& text, int defaultPort)
{
    const QString entry = text.trimmed();
    QString host;
    QString port;
    if (entry.startsWith(QLatin1Char('['))) {
        const qsizetype close = entry.indexOf(QLatin1Char(']'));
        if (close < 0)
            return std::nullopt;
        host = entry.mid(1, close - 1);
        const QString rest = entry.mid(close + 1);
        if (!rest.isEmpty()) {
            if (!rest.startsWith(QLatin1Char(':')))
                return std::nullopt;
            port = rest.mid(1);
        }
        if (QHostAddress(host).protocol() != QAbstractSocket::IPv6Protocol)
            return std::nullopt;
    } else {
        const qsizetype colon = entry.indexOf(QLatin1Char(':'));
        // Without a colon both searches give -1, so a bare host passes.
        if (colon != entry.lastIndexOf(QLatin1Char(':')))
            return std::nullopt; // IPv6 without brackets: where would the port be?
        host = colon < 0 ? entry : entry.left(colon);
        if (colon >= 0)
            port = entry.mid(colon + 1);
        if (!validHostName(host))
            return std::nullopt;
    }
    int number = defaultPort;
    // Null and empty differ here: "host" leaves the port null and takes the default, while "host:"
    // gives an empty port, which toInt refuses.
    if (!port.isNull()) {
        bool ok = false;
        number = port.toInt(&ok);
        // toInt would accept a sign and read "+80" as 80.
        if (!ok || port.startsWith(QLatin1Char('+')) || port.startsWith(QLatin1Char('-')))
            return std::nullopt;
    }
    if (number < 1 || number > 65535)
        return std::nullopt;
    return THostPort {host, number};
}

} // namespace

std::optional<QList<THostPort>> ParseHostPortList(const QString& text, int defaultPort)
{
    QList<THostPort> list;
    // Must come before the split, which turns blank text into one blank entry that would be
    // refused.
    if (text.trimmed().isEmpty())
        return list;
    const QStringList entries = text.split(QLatin1Char(','));
    for (const QString& entry : entries) {
        const std::optional<THostPort> endpoint = parseHostPort(entry, defaultPort);
        if (!endpoint)
            return std::nullopt;
        list.append(*endpoint);
    }
    return list;
}

std::optional<TRelayServer> ParseRelayServer(const QString& text)
{
    const QString entry = text.trimmed();
    const qsizetype at = entry.lastIndexOf(QLatin1Char('@'));
    if (at < 0)
        return std::nullopt;
    const QString credentials = entry.left(at);
    const qsizetype colon = credentials.indexOf(QLatin1Char(':'));
    // Covers a missing colon (-1), an empty user (0) and an empty password (colon at the end).
    if (colon <= 0 || colon == credentials.size() - 1)
        return std::nullopt;
    const std::optional<THostPort> server = parseHostPort(entry.mid(at + 1), kDefaultStunPort);
    if (!server)
        return std::nullopt;
    return TRelayServer {credentials.left(colon), credentials.mid(colon + 1), *server};
}

QString HostPortText(const THostPort& endpoint)
{
    // Of the hosts parseHostPort lets through, only IPv6 addresses hold a colon; unbracketed,
    // their last group would run into the port.
    const QString host = endpoint.Host.contains(QLatin1Char(':'))
        ? QLatin1Char('[') + endpoint.Host + QLatin1Char(']')
        : endpoint.Host;
    return host + QLatin1Char(':') + QString::number(endpoint.Port);
}
