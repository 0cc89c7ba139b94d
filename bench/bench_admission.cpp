// SPDX-License-Identifier: GPL-3.0-or-later

// A server with a game password under a flood of strangers over loopback,
// each connection from an address of its own: the server's CPU for each
// connection it takes in and sends away, what that makes of a thousand a
// second as a share of one core, and how much the server grows meanwhile.
// Range 0: strangers that say nothing; 1: strangers that answer and stop.
#include "bench/corebenchmain.h"
#include "net/netengine.h"
#include "net/peerlink.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QTimer>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <deque>
#include <thread>

#include <benchmark/benchmark.h>

namespace
{

double threadCpuSeconds()
{
    timespec t {};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

double residentMiB()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toDouble() / 1024.0;
    return 0;
}

// Opens `count` connections to the port, each from 127.2.x.y, keeping up
// to 300 open at once; each is counted once the server has greeted it, and
// then answers or keeps silent.
void flood(int port, int count, bool answer, std::atomic<int>& greeted)
{
    std::deque<int> open;
    for (int n = 0; n < count; ++n) {
        const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in from {};
        from.sin_family = AF_INET;
        from.sin_addr.s_addr = htonl((127u << 24) | (2u << 16) | (quint32((n / 250) % 250) << 8) | quint32(1 + n % 250));
        ::bind(fd, reinterpret_cast<sockaddr*>(&from), sizeof from);
        sockaddr_in to {};
        to.sin_family = AF_INET;
        to.sin_port = htons(quint16(port));
        to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (::connect(fd, reinterpret_cast<sockaddr*>(&to), sizeof to) != 0) {
            ::close(fd);
            continue;
        }
        char greeting[7];
        pollfd wait {fd, POLLIN, 0};
        if (::poll(&wait, 1, 2000) == 1 && ::recv(fd, greeting, sizeof greeting, MSG_WAITALL) > 0) {
            ++greeted;
            if (answer)
                (void)!::write(fd, AnswerCode, 7);
        }
        open.push_back(fd);
        if (open.size() > 300) {
            ::close(open.front());
            open.pop_front();
        }
    }
    for (int fd : open)
        ::close(fd);
}

void BM_LockedServerFlood(benchmark::State& state)
{
    const bool answer = state.range(0) == 1;
    const int connections = 3000;
    TNetEngine server;
    server.setGamePassword(QByteArray("ключ от двери"));
    if (server.serve(0)) {
        state.SkipWithError("cannot serve");
        return;
    }
    double cpu = 0, grown = 0;
    for (auto _ : state) {
        std::atomic<int> greeted {0};
        const double startCpu = threadCpuSeconds();
        const double startMiB = residentMiB();
        std::thread stranger(flood, server.listeningPort(), connections, answer, std::ref(greeted));
        QElapsedTimer clock;
        clock.start();
        while (greeted.load() < connections && clock.elapsed() < 60000)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 10);
        stranger.join();
        // What the last ones left behind is taken care of.
        QEventLoop settle;
        QTimer::singleShot(200, &settle, &QEventLoop::quit);
        settle.exec();
        cpu += threadCpuSeconds() - startCpu;
        grown = std::max(grown, residentMiB() - startMiB);
        if (greeted.load() < connections)
            state.SkipWithError("not every connection was greeted");
    }
    const double perConnection = cpu / double(state.iterations()) / connections;
    state.counters["server_us_per_connection"] = perConnection * 1e6;
    state.counters["core_share_at_1000_a_second"] = perConnection * 1000;
    state.counters["grown_MiB"] = grown;
}
BENCHMARK(BM_LockedServerFlood)->Arg(0)->Arg(1)->Iterations(3)->Unit(benchmark::kMillisecond);

} // namespace

BURMONY_CORE_BENCHMARK_MAIN()
