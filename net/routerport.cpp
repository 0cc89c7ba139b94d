// SPDX-License-Identifier: GPL-3.0-or-later

#include "net/routerport.h"

#include <QMetaObject>
#include <QTimer>

#include <miniupnpc/miniupnpc.h>
#include <miniupnpc/upnpcommands.h>
#include <miniupnpc/upnperrors.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

namespace
{

enum class TJobKind { Open, Renew, Close, Stop };

struct TJob {
    TJobKind Kind = TJobKind::Stop;
    int Port = 0;
    // Which opening the job belongs to: results of one that was closed
    // since are not told.
    unsigned Generation = 0;
};

// The device types a gateway answers to, the most common first. Discovery
// stops at the first type that gets an answer.
const char* const kGatewayTypes[] = {
    "urn:schemas-upnp-org:device:InternetGatewayDevice:1",
    "urn:schemas-upnp-org:device:InternetGatewayDevice:2",
    nullptr,
};
constexpr int kGatewayTypeCount = 2;

const char* const kDescription = "Burmony";

// A number as the router's commands take it, in decimal.
struct TDecimal {
    explicit TDecimal(int value) { std::snprintf(Text, sizeof Text, "%d", value); }
    char Text[16] = {};
};

// The router's words for a refusal, as the user reads them.
QString refusalText(int code)
{
    QString why;
    switch (code) {
    case 402:
        why = QStringLiteral("неверные параметры");
        break;
    case 501:
        why = QStringLiteral("действие не выполнено");
        break;
    case 606:
        why = QStringLiteral("действие не разрешено");
        break;
    case 718:
        why = QStringLiteral("этот порт уже перенаправлен на другой компьютер");
        break;
    case 724:
        why = QStringLiteral("внешний и внутренний порт должны совпадать");
        break;
    case 725:
        why = QStringLiteral("поддерживаются только бессрочные перенаправления");
        break;
    case 728:
        why = QStringLiteral("таблица перенаправлений заполнена");
        break;
    case UPNPCOMMAND_HTTP_ERROR:
        why = QStringLiteral("нет ответа");
        break;
    case UPNPCOMMAND_INVALID_RESPONSE:
        why = QStringLiteral("ответ не прочитан");
        break;
    default:
        why = QStringLiteral("ошибка");
        break;
    }
    const char* name = strupnperror(code);
    if (code > 0 && name)
        why += QStringLiteral(" (%1 %2)").arg(code).arg(QLatin1String(name));
    else if (code > 0)
        why += QStringLiteral(" (%1)").arg(code);
    return QStringLiteral("Роутер отказал: ") + why;
}

} // namespace

// What the window's thread and the worker share. The worker keeps it alive
// as long as it runs, so a worker left behind at the end of the program
// never touches freed memory.
struct TRouterPort::TShared {
    std::mutex Mutex;
    std::condition_variable Wake; // a job queued
    std::condition_variable Settled; // the queue ran empty, or the worker ended
    std::deque<TJob> Jobs;
    bool Running = false; // a job is under way
    bool Ended = false; // the worker has returned
    unsigned Generation = 0;
    // Where results go; cleared when the object goes, under the mutex, so
    // that nothing is posted to it afterwards.
    TRouterPort* Owner = nullptr;

    // The worker's own: the router found and the forwarding it holds.
    bool HaveGateway = false;
    UPNPUrls Urls {};
    IGDdatas Data {};
    char LanAddress[64] = {};
    int MappedPort = 0; // 0: none
    int LeaseSeconds = kLeaseSeconds; // 0: lasting

    void post(std::function<void(TRouterPort*)> result)
    {
        const std::lock_guard lock(Mutex);
        if (!Owner)
            return;
        TRouterPort* owner = Owner;
        QMetaObject::invokeMethod(
            owner, [owner, result = std::move(result)] { result(owner); }, Qt::QueuedConnection);
    }

    void postIfCurrent(unsigned generation, std::function<void(TRouterPort*)> result)
    {
        post([generation, result = std::move(result), this](TRouterPort* owner) {
            unsigned current;
            {
                const std::lock_guard lock(Mutex);
                current = Generation;
            }
            if (generation == current)
                result(owner);
        });
    }

    void forgetGateway()
    {
        if (HaveGateway)
            FreeUPNPUrls(&Urls);
        HaveGateway = false;
        Urls = {};
        Data = {};
    }

    // The gateway of this network, found anew each time: the user may have
    // moved to another network since the last game.
    bool discover()
    {
        forgetGateway();
        int error = 0;
        UPNPDev* devices = upnpDiscoverDevices(kGatewayTypes, kDiscoveryMs / kGatewayTypeCount, nullptr,
            nullptr, UPNP_LOCAL_PORT_ANY, 0, 2, &error, 0);
        if (!devices)
            return false;
        const int found = UPNP_GetValidIGD(devices, &Urls, &Data, LanAddress, sizeof LanAddress);
        freeUPNPDevlist(devices);
        if (found == 0)
            return false;
        HaveGateway = true;
        if (found != 1 && found != 2) {
            forgetGateway();
            return false;
        }
        return true;
    }

    int addMapping(int port)
    {
        const TDecimal text(port);
        return UPNP_AddPortMapping(Urls.controlURL, Data.first.servicetype, text.Text, text.Text, LanAddress,
            kDescription, "TCP", nullptr, TDecimal(LeaseSeconds).Text);
    }

    void open(const TJob& job)
    {
        remove();
        if (!discover()) {
            postIfCurrent(job.Generation,
                [](TRouterPort* owner) { emit owner->failed(QStringLiteral("Роутер не найден")); });
            return;
        }
        char external[64] = {};
        int result = UPNP_GetExternalIPAddress(Urls.controlURL, Data.first.servicetype, external);
        if (result == UPNPCOMMAND_SUCCESS && external[0] == '\0')
            result = UPNPCOMMAND_INVALID_RESPONSE;
        if (result == UPNPCOMMAND_SUCCESS) {
            LeaseSeconds = kLeaseSeconds;
            result = addMapping(job.Port);
            // A router that keeps only lasting forwardings still gets
            // this one removed when the server closes.
            if (result == 725) {
                LeaseSeconds = 0;
                result = addMapping(job.Port);
            }
        }
        if (result != UPNPCOMMAND_SUCCESS) {
            postIfCurrent(
                job.Generation, [result](TRouterPort* owner) { emit owner->failed(refusalText(result)); });
            return;
        }
        MappedPort = job.Port;
        const QString address = QString::fromLatin1(external) + QLatin1Char(':') + QString::number(job.Port);
        postIfCurrent(job.Generation, [address](TRouterPort* owner) { emit owner->opened(address); });
    }

    void renew(const TJob& job)
    {
        if (MappedPort == 0)
            return;
        const int result = addMapping(MappedPort);
        if (result != UPNPCOMMAND_SUCCESS)
            postIfCurrent(
                job.Generation, [result](TRouterPort* owner) { emit owner->failed(refusalText(result)); });
    }

    void remove()
    {
        if (MappedPort == 0)
            return;
        // Whatever the router answers, the forwarding is no longer ours:
        // its lease ends it if the removal got lost.
        UPNP_DeletePortMapping(
            Urls.controlURL, Data.first.servicetype, TDecimal(MappedPort).Text, "TCP", nullptr);
        MappedPort = 0;
    }

    void run()
    {
        for (;;) {
            TJob job;
            {
                std::unique_lock lock(Mutex);
                Running = false;
                if (Jobs.empty())
                    Settled.notify_all();
                Wake.wait(lock, [this] { return !Jobs.empty(); });
                job = Jobs.front();
                Jobs.pop_front();
                Running = true;
            }
            switch (job.Kind) {
            case TJobKind::Open:
                open(job);
                break;
            case TJobKind::Renew:
                renew(job);
                break;
            case TJobKind::Close:
                remove();
                break;
            case TJobKind::Stop: {
                forgetGateway();
                const std::lock_guard lock(Mutex);
                Running = false;
                Ended = true;
                Settled.notify_all();
                return;
            }
            }
        }
    }

    // Queues a job; under the mutex.
    void queue(const TJob& job)
    {
        Jobs.push_back(job);
        Wake.notify_one();
    }

    // Drops the openings and renewals that have not started: a close
    // behind them would only undo them.
    void dropWaitingOpenings()
    {
        std::erase_if(
            Jobs, [](const TJob& j) { return j.Kind == TJobKind::Open || j.Kind == TJobKind::Renew; });
    }
};

TRouterPort::TRouterPort(QObject* parent)
    : QObject(parent)
    , m_shared(std::make_shared<TShared>())
    , m_renewal(new QTimer(this))
{
    m_shared->Owner = this;
    m_renewal->setInterval(std::chrono::seconds(kLeaseSeconds / 2));
    connect(m_renewal, &QTimer::timeout, this, &TRouterPort::renew);
    connect(this, &TRouterPort::opened, m_renewal, qOverload<>(&QTimer::start));
}

TRouterPort::~TRouterPort()
{
    finish(kFinishMs);
}

void TRouterPort::open(int port)
{
    if (m_finished)
        return;
    close();
    m_open = true;
    const std::lock_guard lock(m_shared->Mutex);
    // Made on the first opening, so that the worker's sockets belong to the
    // network the program uses by then.
    if (!m_worker.joinable())
        m_worker = std::thread([shared = m_shared] { shared->run(); });
    m_shared->queue({TJobKind::Open, port, m_shared->Generation});
}

void TRouterPort::renew()
{
    if (!m_open)
        return;
    const std::lock_guard lock(m_shared->Mutex);
    m_shared->queue({TJobKind::Renew, 0, m_shared->Generation});
}

void TRouterPort::close()
{
    if (!m_open)
        return;
    m_open = false;
    m_renewal->stop();
    const std::lock_guard lock(m_shared->Mutex);
    ++m_shared->Generation;
    m_shared->dropWaitingOpenings();
    m_shared->queue({TJobKind::Close, 0, m_shared->Generation});
}

void TRouterPort::finish(int ms)
{
    if (m_finished)
        return;
    m_finished = true;
    m_open = false;
    m_renewal->stop();
    std::unique_lock lock(m_shared->Mutex);
    m_shared->Owner = nullptr;
    ++m_shared->Generation;
    m_shared->dropWaitingOpenings();
    if (!m_worker.joinable())
        return;
    m_shared->queue({TJobKind::Close, 0, m_shared->Generation});
    m_shared->queue({TJobKind::Stop, 0, m_shared->Generation});
    const bool ended
        = m_shared->Settled.wait_for(lock, std::chrono::milliseconds(ms), [this] { return m_shared->Ended; });
    lock.unlock();
    // A router that does not answer keeps the worker in a call that has
    // timeouts of its own; the process ends without it.
    if (ended)
        m_worker.join();
    else
        m_worker.detach();
}

bool TRouterPort::busy() const
{
    const std::lock_guard lock(m_shared->Mutex);
    return m_shared->Running || !m_shared->Jobs.empty();
}

bool TRouterPort::underWay() const
{
    const std::lock_guard lock(m_shared->Mutex);
    return m_shared->Running;
}
