// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "net/meetingsettings.h"

#include <QByteArray>
#include <QList>
#include <QObject>

#include <memory>

namespace dht
{
class DhtRunner;
}

// A node of the OpenDHT network for one meeting: it joins through the
// bootstrap nodes given, puts records at places (20-byte keys) and listens
// at places. The network runs on OpenDHT's own threads; everything it
// tells comes to this object's thread through its event loop. It leaves the
// network at once when deleted, without waiting for anything.
class TMeetingPoint : public QObject
{
    Q_OBJECT
public:
    explicit TMeetingPoint(const QList<THostPort>& nodes, QObject* parent = nullptr);
    ~TMeetingPoint() override;

    // Joins; reached() once a node of the network answers, or unreachable()
    // when none has within `waitMs`.
    void start(int waitMs);
    bool reached() const { return m_reached; }
    // The UDP port this node listens on (IPv4), once started.
    int boundPort() const;

    // Puts the bytes at the place; stored() tells whether a node took them.
    // The network keeps a record ten minutes at most.
    void put(const QByteArray& place, const QByteArray& bytes);
    // Every record at the place, those there now and those to come, each
    // once: heard().
    void listen(const QByteArray& place);

signals:
    void reachedNetwork();
    void unreachable();
    void stored(const QByteArray& place, bool ok);
    void heard(const QByteArray& place, const QByteArray& bytes);

private:
    void onStatus(bool connected);

    QList<THostPort> m_nodes;
    std::unique_ptr<dht::DhtRunner> m_runner;
    bool m_reached = false;
    bool m_gaveUp = false;
};
