// SPDX-License-Identifier: GPL-3.0-or-later

// One message there and back between two ends of one process: through two
// ICE streams on loopback (libnice's checks, then the pseudo-TCP stream over
// UDP) against a TCP connection of the program's own sockets. Arg: the
// message's size in bytes (a half-move's frame is about 60).
#include "bench/corebenchmain.h"
#include "net/icestream.h"
#include "net/peersockets.h"

#include <QCoreApplication>
#include <QDeadlineTimer>

#include <benchmark/benchmark.h>

namespace
{

// Runs the event loop until `done` holds, for at most five seconds.
template <typename Done> bool spinUntil(Done done)
{
    QDeadlineTimer deadline(5000);
    while (!done()) {
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
    }
    return true;
}

// Sends the message from `a`, which `b` sends back as it comes whole.
template <typename Send> void roundTrips(benchmark::State& state, Send sendFromA, qsizetype& atA)
{
    const QByteArray message(state.range(0), 'm');
    for (auto _ : state) {
        atA = 0;
        sendFromA(message);
        if (!spinUntil([&] { return atA >= message.size(); })) {
            state.SkipWithError("the message did not come back");
            return;
        }
    }
}

void BM_IceRoundTrip(benchmark::State& state)
{
    TIceSettings settings;
    settings.LocalAddresses = {QHostAddress(QHostAddress::LocalHost)};
    settings.Controlling = true;
    TIceStream a(settings);
    settings.Controlling = false;
    TIceStream b(settings);
    bool gatheredA = false;
    bool gatheredB = false;
    QObject::connect(&a, &TIceStream::gathered, [&] { gatheredA = true; });
    QObject::connect(&b, &TIceStream::gathered, [&] { gatheredB = true; });
    a.gather();
    b.gather();
    if (!spinUntil([&] { return gatheredA && gatheredB; })) {
        state.SkipWithError("no addresses");
        return;
    }
    a.connectTo(b.localDescription());
    b.connectTo(a.localDescription());
    if (!spinUntil([&] { return a.isOpen() && b.isOpen(); })) {
        state.SkipWithError("no pair");
        return;
    }
    qsizetype atA = 0;
    qsizetype atB = 0;
    const qsizetype size = state.range(0);
    QObject::connect(&a, &TByteStream::bytesRead, [&](const QByteArray& bytes) { atA += bytes.size(); });
    QObject::connect(&b, &TByteStream::bytesRead, [&](const QByteArray& bytes) {
        atB += bytes.size();
        if (atB >= size) {
            atB = 0;
            b.send(QByteArray(size, 'r'));
        }
    });
    roundTrips(state, [&](const QByteArray& message) { a.send(message); }, atA);
}
BENCHMARK(BM_IceRoundTrip)->Arg(64)->Arg(4096)->Unit(benchmark::kMicrosecond);

void BM_TcpRoundTrip(benchmark::State& state)
{
    TServerSocket server;
    server.Port = 0;
    if (server.open()) {
        state.SkipWithError("no server");
        return;
    }
    TClientSocket client;
    client.Address = QStringLiteral("127.0.0.1");
    client.Port = server.serverPort();
    client.open();
    if (!spinUntil([&] { return client.Active() && server.ActiveConnections() == 1; })) {
        state.SkipWithError("no connection");
        return;
    }
    qsizetype atA = 0;
    qsizetype atB = 0;
    const qsizetype size = state.range(0);
    QObject::connect(&client, &TClientSocket::read, [&](const QByteArray& bytes) { atA += bytes.size(); });
    QObject::connect(&server, &TServerSocket::clientRead, [&](TPeerConnection* connection, const QByteArray& bytes) {
        atB += bytes.size();
        if (atB >= size) {
            atB = 0;
            connection->send(QByteArray(size, 'r'));
        }
    });
    roundTrips(state, [&](const QByteArray& message) { client.send(message); }, atA);
}
BENCHMARK(BM_TcpRoundTrip)->Arg(64)->Arg(4096)->Unit(benchmark::kMicrosecond);

} // namespace

BURMONY_CORE_BENCHMARK_MAIN()
