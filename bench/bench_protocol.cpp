// SPDX-License-Identifier: GPL-3.0-or-later

// The peer's bytes and the chat log: parsing one 64 KiB read on the client
// (moves and codes back to back, or one long chat line), plain and sealed;
// the key exchange of two copies, each side's CPU; a half-move sealed and
// opened; and writing a 10,000-line log as RTF. Targets: under 1 ms a read,
// under 2 ms an exchange a side, under 10 µs a sealed move, under 50 ms a
// log.
#include "files/chatrtf.h"
#include "files/codec.h"
#include "net/peerlink.h"
#include "net/protocol.h"

#include <benchmark/benchmark.h>

namespace
{

constexpr qsizetype kReadSize = 64 * 1024;

// Moves with now and then a new game, a colour or an undo, as a server
// sends them; the last two bytes are the start of a move left for the next
// read.
QByteArray mixedRead()
{
    const QByteArray codes[] = {NewGameCode, ServerBlackCode, UndoCode};
    QByteArray read;
    read.reserve(kReadSize);
    for (int i = 0; read.size() + kPeerMessageSize <= kReadSize; ++i) {
        if (i % 20 == 19)
            read += codes[(i / 20) % 3];
        else
            read += MoveMessage({1 + i % 8, 1 + i / 8 % 8}, {1 + i / 3 % 8, 1 + i / 5 % 8}, 1 + i % 12);
    }
    read += QByteArray("1525401").left(kReadSize - read.size());
    return read;
}

QByteArray chatRead()
{
    QByteArray read = toCp1251(QStringLiteral("[12:00:00] Сервер: "));
    const QByteArray words = toCp1251(QStringLiteral("Ход e2-e4, потом 1525401 и ещё раз. "));
    while (read.size() < kReadSize)
        read += words;
    read.truncate(kReadSize);
    return read;
}

void parseClient(benchmark::State& state, const QByteArray& read, qsizetype expected)
{
    qsizetype messages = 0;
    for (auto _ : state) {
        QByteArray pending;
        const QList<TPeerMessage> parsed = ParseClientRead(pending, read);
        messages = parsed.size();
        benchmark::DoNotOptimize(parsed.constData());
    }
    if (messages != expected)
        state.SkipWithError("the read did not parse as expected");
    state.SetBytesProcessed(state.iterations() * read.size());
}

void BM_ParseClientMovesAndCodes(benchmark::State& state)
{
    parseClient(state, mixedRead(), kReadSize / kPeerMessageSize);
}
BENCHMARK(BM_ParseClientMovesAndCodes)->Unit(benchmark::kMicrosecond);

void BM_ParseClientChatLine(benchmark::State& state)
{
    parseClient(state, chatRead(), 1);
}
BENCHMARK(BM_ParseClientChatLine)->Unit(benchmark::kMicrosecond);

// Two links of two copies of the program that have agreed on keys.
struct TSecuredPair {
    TPeerLink server {TPeerRole::Server, 0};
    TPeerLink client {TPeerRole::Client, 0};

    TSecuredPair()
    {
        server.send({{NewGameCode, std::nullopt}, {ServerWhiteCode, std::nullopt}}, 0);
        for (int i = 0; i < 10; ++i) {
            client.read(server.takeWrites(0).join(), 0);
            server.read(client.takeWrites(0).join(), 0);
        }
    }
};

// The same messages sealed, one message a send, read by the client of a
// connection between two copies of the program. Bytes processed are the
// plain ones, so that the rate compares with the plain parser's message for
// message.
void readSealed(benchmark::State& state, const QByteArray& plain, qsizetype expected)
{
    TSecuredPair pair;
    for (const QByteArray& message : SplitMessages(plain))
        pair.server.send({{message, std::nullopt}}, 0);
    const QByteArray sealed = pair.server.takeWrites(0).join();
    qsizetype messages = 0;
    for (auto _ : state) {
        TPeerLink link = pair.client;
        const TPeerLink::TRead read = link.read(sealed, 0);
        messages = read.Messages.size();
        benchmark::DoNotOptimize(read.Messages.constData());
    }
    if (messages != expected || !pair.client.secured())
        state.SkipWithError("the read did not parse as expected");
    state.SetBytesProcessed(state.iterations() * plain.size());
}

void BM_ReadSealedMovesAndCodes(benchmark::State& state)
{
    const QByteArray plain = mixedRead();
    readSealed(state, plain.left(plain.size() / kPeerMessageSize * kPeerMessageSize),
        kReadSize / kPeerMessageSize);
}
BENCHMARK(BM_ReadSealedMovesAndCodes)->Unit(benchmark::kMicrosecond);

void BM_ReadSealedChatLine(benchmark::State& state)
{
    readSealed(state, chatRead().left(kMaxFrameSize), 1);
}
BENCHMARK(BM_ReadSealedChatLine)->Unit(benchmark::kMicrosecond);

// The key exchange, the CPU of each side: range 0 the server (its nonce,
// its answer to the share, the check of the confirmation), 1 the client.
void BM_KeyExchange(benchmark::State& state)
{
    const bool serverSide = state.range(0) == 0;
    for (auto _ : state) {
        state.PauseTiming();
        TPeerLink server(TPeerRole::Server, 0);
        TPeerLink client(TPeerRole::Client, 0);
        server.send({{NewGameCode, std::nullopt}, {ServerWhiteCode, std::nullopt}}, 0);
        QByteArray toClient = server.takeWrites(0).join();
        QByteArray toServer;
        state.ResumeTiming();
        while (!toClient.isEmpty() || !toServer.isEmpty()) {
            if (serverSide)
                state.PauseTiming();
            client.read(toClient, 0);
            toServer = client.takeWrites(0).join();
            if (serverSide)
                state.ResumeTiming();
            else
                state.PauseTiming();
            server.read(toServer, 0);
            toClient = server.takeWrites(0).join();
            if (!serverSide)
                state.ResumeTiming();
            if (toClient.isEmpty() && client.secured())
                break;
        }
        if (!server.secured() || !client.secured())
            state.SkipWithError("no keys agreed");
    }
}
BENCHMARK(BM_KeyExchange)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

// What a sealed half-move costs over a framed one: sealed by the sender,
// opened by the receiver.
void BM_SealedMove(benchmark::State& state)
{
    TSecuredPair pair;
    const TOutMessage move {"1525401", TStamp {1, 17}};
    for (auto _ : state) {
        pair.server.send({move}, 0);
        const QList<QByteArray> writes = pair.server.takeWrites(0);
        const TPeerLink::TRead read = pair.client.read(writes.value(0), 0);
        benchmark::DoNotOptimize(read.Messages.constData());
    }
}
BENCHMARK(BM_SealedMove);

// A long evening: chat lines in Cyrillic with a red bold notice now and
// then.
void BM_ChatLogRtf(benchmark::State& state)
{
    QList<TChatLogLine> log;
    for (int i = 0; i < 10000; ++i) {
        const QString stamp = QStringLiteral("[%1:%2:%3]")
                                  .arg(12 + i / 3600)
                                  .arg(i / 60 % 60, 2, 10, QLatin1Char('0'))
                                  .arg(i % 60, 2, 10, QLatin1Char('0'));
        if (i % 25 == 0)
            log.append({stamp + QStringLiteral("] Вы подключились к: 192.168.0.7"), 0xffff0000, true});
        else if (i % 2 == 0)
            log.append({stamp + QStringLiteral("] Сервер: Хороший ход, но {волхв} всё равно в опасности"),
                0xff000000, false});
        else
            log.append({stamp + QStringLiteral("] Клиент: Посмотрим! Играем до конца \\ ещё партию?"),
                0xff000000, false});
    }
    qsizetype size = 0;
    for (auto _ : state) {
        const QByteArray rtf = ChatLogRtf(log, QStringLiteral("Liberation Sans"), 10);
        size = rtf.size();
        benchmark::DoNotOptimize(rtf.constData());
    }
    state.counters["bytes_out"] = double(size);
}
BENCHMARK(BM_ChatLogRtf)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
