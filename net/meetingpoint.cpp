// SPDX-License-Identifier: GPL-3.0-or-later

#include "net/meetingpoint.h"

#include <QTimer>

#include <opendht/dhtrunner.h>

namespace
{

// Runs one OpenDHT node and brings what it tells to this object's thread. The library calls back
// on its own threads, so each callback only queues a call through QMetaObject::invokeMethod;
// m_reached and m_gaveUp are therefore changed on the object's thread alone and need no lock.
// After start(), onStatus and the timer race, and whichever comes first sets its flag and shuts
// the other out.
dht::InfoHash placeHash(const QByteArray& place)
{
    return dht::InfoHash(reinterpret_cast<const uint8_t*>(place.constData()), size_t(place.size()));
}

} // namespace

TMeetingPoint::TMeetingPoint(const QList<THostPort>& nodes, QObject* parent)
    : QObject(parent)
    , m_nodes(nodes)
    , m_runner(std::make_unique<dht::DhtRunner>())
{
}

TMeetingPoint::~TMeetingPoint()
{
    // No goodbye to the network: join() stops its threads at once, and no
    // callback comes after it.
    m_runner->join();
}

void TMeetingPoint::start(int waitMs)
{
    dht::DhtRunner::Config config;
    config.threaded = true;
    dht::DhtRunner::Context context;
    // Called on the network's thread.
    context.statusChangedCallback = [this](dht::NodeStatus v4, dht::NodeStatus v6) {
        // One address family is enough: a machine without IPv6 still counts as connected.
        const bool connected = v4 == dht::NodeStatus::Connected || v6 == dht::NodeStatus::Connected;
        QMetaObject::invokeMethod(this, [this, connected] { onStatus(connected); }, Qt::QueuedConnection);
    };
    // A port the system chooses, on both families.
    m_runner->run(0, config, std::move(context));
    for (const THostPort& node : std::as_const(m_nodes))
        m_runner->bootstrap(node.Host.toStdString(), std::to_string(node.Port));
    // With this object as its context, the timer dies with it and can't fire into a deleted
    // object.
    QTimer::singleShot(waitMs, this, [this] {
        if (m_reached || m_gaveUp)
            return;
        m_gaveUp = true;
        emit unreachable();
    });
}

int TMeetingPoint::boundPort() const
{
    return m_runner->getBoundPort(AF_INET);
}

void TMeetingPoint::onStatus(bool connected)
{
    // The status can change many times; only the first connection is told, and one that comes
    // after unreachable() is ignored.
    if (!connected || m_reached || m_gaveUp)
        return;
    m_reached = true;
    emit reachedNetwork();
}

void TMeetingPoint::put(const QByteArray& place, const QByteArray& bytes)
{
    auto value = std::make_shared<dht::Value>(reinterpret_cast<const uint8_t*>(bytes.constData()), size_t(bytes.size()));
    m_runner->put(placeHash(place), std::move(value), [this, place](bool ok) {
        QMetaObject::invokeMethod(this, [this, place, ok] { emit stored(place, ok); }, Qt::QueuedConnection);
    });
}

void TMeetingPoint::listen(const QByteArray& place)
{
    m_runner->listen(placeHash(place), [this, place](const std::vector<std::shared_ptr<dht::Value>>& values, bool expired) {
        // Values that have expired are reported here too, and are no news to the listener.
        // Returning true keeps the listening going; false would end it.
        if (expired)
            return true;
        for (const auto& value : values) {
            // The bytes are copied before the queued call, which runs after this callback may have
            // let go of the values.
            const QByteArray bytes(reinterpret_cast<const char*>(value->data.data()), qsizetype(value->data.size()));
            QMetaObject::invokeMethod(this, [this, place, bytes] { emit heard(place, bytes); }, Qt::QueuedConnection);
        }
        return true;
    });
}
