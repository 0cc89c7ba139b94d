// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QObject>
#include <QString>

#include <memory>
#include <thread>

class QTimer;

// Asks the home router, through UPnP IGD, to forward a TCP port from its
// internet side to this host, so that a server at home can be reached from
// outside. Every request to the router runs on a thread of this object's
// own, one after another in the order asked, so the window never waits for
// the router: open() and close() return at once, and what came of an
// opening arrives later as opened() or failed(), through the event loop.
//
// The forwarding is leased for kLeaseSeconds and renewed every half lease
// while open, so one left behind by a crash runs out by itself. close()
// removes it, also when it is made only after the close was asked for (the
// removal waits for the opening under way). A close makes the results of
// the openings before it unheard: no signal tells of them any more.
class TRouterPort : public QObject
{
    Q_OBJECT
public:
    static constexpr int kLeaseSeconds = 3600;
    // Discovery sends its searches and waits for answers at most this long.
    static constexpr int kDiscoveryMs = 2000;
    // How long the end of the program waits for the removal at most.
    static constexpr int kFinishMs = 3000;

    explicit TRouterPort(QObject* parent = nullptr);
    // finish(kFinishMs).
    ~TRouterPort() override;

    // Asks for `port` (TCP) to be forwarded to this host, after closing any
    // forwarding asked for before.
    void open(int port);
    // Asks the router for a new lease of the forwarding made, as is done
    // every half lease; nothing while none is open.
    void renew();
    // Withdraws the forwarding; nothing while none was asked for.
    void close();
    // For the end of the program: withdraws the forwarding and waits until
    // the router has answered, at most `ms` milliseconds. Requests not yet
    // started are dropped; one under way is left to the end of the process
    // when it takes longer. No signal is emitted after this.
    void finish(int ms);

    // Open was asked for and not withdrawn since.
    bool isOpen() const { return m_open; }
    // A request is under way or waits its turn.
    bool busy() const;
    // A request is being carried out right now.
    bool underWay() const;

signals:
    // The router forwards the port: its internet address with the port,
    // "203.0.113.7:1982".
    void opened(const QString& address);
    // Why the router does not forward the port, in the user's words
    // ("Роутер не найден", "Роутер отказал: ...").
    void failed(const QString& reason);

public:
    struct TShared;

private:
    std::shared_ptr<TShared> m_shared;
    std::thread m_worker;
    QTimer* m_renewal;
    bool m_open = false;
    bool m_finished = false;
};
