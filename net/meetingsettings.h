// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QList>
#include <QString>

#include <optional>

// The servers a meeting by code goes through, as the settings name them:
// the meeting point's bootstrap nodes, the STUN servers that tell each side
// its address as the internet sees it, and the relay (TURN) for two routers
// that let no direct path through.

struct THostPort {
    QString Host; // a name, or an address without brackets
    int Port = 0;
    bool operator==(const THostPort&) const = default;
};

struct TRelayServer {
    QString User;
    QString Password;
    THostPort Server;
    bool operator==(const TRelayServer&) const = default;
};

// The public OpenDHT network's bootstrap node, and two public STUN servers.
inline constexpr char kDefaultMeetingNodes[] = "bootstrap.jami.net:4222";
inline constexpr char kDefaultStunServers[] = "stun.l.google.com:19302,stun.cloudflare.com:3478";
inline constexpr int kDefaultMeetingPort = 4222;
inline constexpr int kDefaultStunPort = 3478;

// "host:port,host:port": names, dotted IPv4, IPv6 in brackets ("[2001:db8::1]:3478"),
// blanks around each entry; a port left out is `defaultPort`. Blank text is
// an empty list; nothing when an entry is malformed (a bare IPv6 address, a
// port outside 1–65535, an empty entry between commas).
std::optional<QList<THostPort>> ParseHostPortList(const QString& text, int defaultPort);

// "user:password@host:port" (port as above, default 3478). The user ends at
// the first colon, the host starts after the last "@", so a password may
// hold either. Nothing when malformed, also when blank: blank means no relay.
std::optional<TRelayServer> ParseRelayServer(const QString& text);

// A host and port as a setting writes them ("[2001:db8::1]:3478").
QString HostPortText(const THostPort& endpoint);
