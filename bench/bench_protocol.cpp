// SPDX-License-Identifier: GPL-3.0-or-later

// The peer's bytes and the chat log: parsing one 64 KiB read on the client
// (moves and codes back to back, or one long chat line), plain and framed,
// and writing a 10,000-line log as RTF. Targets: under 1 ms a read, a
// framed byte no dearer than a plain one, under 50 ms a log.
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

// The same messages framed, read by the client of a connection between two
// copies of the program. Bytes processed are the plain ones, so that the
// rate compares with the plain parser's message for message.
void readFramed(benchmark::State& state, const QByteArray& plain, qsizetype expected)
{
    const QByteArray framed = Framed(plain);
    TPeerLink ready(TPeerRole::Client, 0);
    ready.read(QByteArray(ServerWhiteCode) + AnnounceCode, 0);
    ready.read(FrameEnd + QByteArray(AcknowledgeCode), 0);
    ready.takeWrites(0);
    qsizetype messages = 0;
    for (auto _ : state) {
        TPeerLink link = ready;
        const TPeerLink::TRead read = link.read(framed, 0);
        messages = read.Messages.size();
        benchmark::DoNotOptimize(read.Messages.constData());
    }
    if (messages != expected || !ready.readsFramed())
        state.SkipWithError("the read did not parse as expected");
    state.SetBytesProcessed(state.iterations() * plain.size());
}

void BM_ReadFramedMovesAndCodes(benchmark::State& state)
{
    const QByteArray plain = mixedRead();
    readFramed(state, plain.left(plain.size() / kPeerMessageSize * kPeerMessageSize),
        kReadSize / kPeerMessageSize);
}
BENCHMARK(BM_ReadFramedMovesAndCodes)->Unit(benchmark::kMicrosecond);

void BM_ReadFramedChatLine(benchmark::State& state)
{
    readFramed(state, chatRead(), 1);
}
BENCHMARK(BM_ReadFramedChatLine)->Unit(benchmark::kMicrosecond);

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
