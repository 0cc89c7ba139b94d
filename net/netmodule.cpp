// SPDX-License-Identifier: GPL-3.0-or-later

// The network module's entry point: the driver the program loads on first
// use, made of the network engine and the router's port.
#include "net/netdriver.h"
#include "net/netengine.h"
#include "net/peersockets.h"
#include "net/routerport.h"

#include <QObject>

namespace
{

class TModuleDriver final : public TNetDriver
{
public:
    explicit TModuleDriver(const TNetDriverEvents& events)
        : m_events(events)
    {
        QObject::connect(&m_engine, &TNetEngine::stateChanged, [this](TNetState s) { tell(m_events.StateChanged, s); });
        QObject::connect(&m_engine, &TNetEngine::clientConnected,
            [this](const QString& a) { tell(m_events.ClientConnected, a); });
        QObject::connect(&m_engine, &TNetEngine::clientDisconnected,
            [this](const QString& a) { tell(m_events.ClientDisconnected, a); });
        QObject::connect(&m_engine, &TNetEngine::connected, [this](const QString& a) { tell(m_events.Connected, a); });
        QObject::connect(
            &m_engine, &TNetEngine::disconnected, [this](const QString& a) { tell(m_events.Disconnected, a); });
        QObject::connect(&m_engine, &TNetEngine::messagesReceived,
            [this](const QList<TPeerMessage>& m) { tell(m_events.MessagesReceived, m); });
        QObject::connect(&m_engine, &TNetEngine::notice, [this](const QString& t) { tell(m_events.Notice, t); });
        QObject::connect(&m_engine, &TNetEngine::tally, [this](TTally kind, const QString& t) {
            if (m_events.Tally)
                m_events.Tally(kind, t);
        });
        QObject::connect(&m_engine, &TNetEngine::error, [this](const QString& t) { tell(m_events.Error, t); });
        QObject::connect(&m_engine, &TNetEngine::passwordRequested, [this] {
            if (m_events.PasswordRequested)
                m_events.PasswordRequested();
        });
        QObject::connect(
            &m_router, &TRouterPort::opened, [this](const QString& a) { tell(m_events.RouterPortOpened, a); });
        QObject::connect(
            &m_router, &TRouterPort::failed, [this](const QString& r) { tell(m_events.RouterPortFailed, r); });
    }

    TNetState state() const override { return m_engine.state(); }
    int clientCount() const override { return m_engine.clientCount(); }
    int listeningPort() const override { return m_engine.listeningPort(); }
    std::optional<QString> serve(int port) override { return m_engine.serve(port); }
    void connectTo(const QString& host, int port) override { m_engine.connectTo(host, port); }
    void close() override { m_engine.close(); }
    void closeQuietly() override { m_engine.closeQuietly(); }
    void send(const QByteArray& bytes) override { m_engine.send(bytes); }
    void settlePeerMove(bool made) override { m_engine.settlePeerMove(made); }
    void setAnswerWait(int ms) override { m_engine.setAnswerWait(ms); }
    void setProofWait(int ms) override { m_engine.setProofWait(ms); }
    void setGamePassword(std::optional<QByteArray> password) override { m_engine.setGamePassword(password); }
    std::optional<QByteArray> gamePassword() const override { return m_engine.gamePassword(); }
    void givePassword(const QByteArray& password) override { m_engine.givePassword(password); }
    bool secured() const override { return m_engine.secured(); }
    bool sendsIdle() const override { return m_engine.sendsIdle(); }
    void assumeState(TNetState state) override { m_engine.assumeState(state); }

    QStringList serverAddresses() const override
    {
        QStringList hosts = LocalIPv4Addresses() + LocalIPv6Addresses();
        if (hosts.isEmpty())
            hosts << QStringLiteral("127.0.0.1");
        QStringList addresses;
        for (const QString& host : std::as_const(hosts))
            addresses << EndpointText(host, m_engine.listeningPort());
        return addresses;
    }

    void openRouterPort(int port) override { m_router.open(port); }
    void renewRouterPort() override { m_router.renew(); }
    void closeRouterPort() override { m_router.close(); }
    bool routerPortOpen() const override { return m_router.isOpen(); }
    bool routerPortBusy() const override { return m_router.busy(); }
    bool routerPortUnderWay() const override { return m_router.underWay(); }

private:
    template<typename Event, typename... Args>
    static void tell(const Event& event, const Args&... args)
    {
        if (event)
            event(args...);
    }

    TNetDriverEvents m_events;
    // The router's port goes last: at the end the forwarding is withdrawn
    // after the sockets have closed.
    TRouterPort m_router;
    TNetEngine m_engine;
};

} // namespace

extern "C" Q_DECL_EXPORT TNetDriver* BurmonyMakeNetDriver(const TNetDriverEvents* events)
{
    return new TModuleDriver(*events);
}
