// SPDX-License-Identifier: GPL-3.0-or-later

// One connection's protocol driven by libFuzzer.
//
// Hostile (first byte not 3 mod 4): the rest is a sequence of reads (a
// length byte, then that many bytes) fed to a client's and a server's link
// alike: fresh (0), in the middle of their key exchange (1), or sealing
// (2). Whatever arrives, every message must be one the window can act on,
// and a link that gave its connection up reads nothing more.
//
// Round trip (3 mod 4): two links make the handshake of two copies of the
// program and agree on keys, then the rest says which messages each sends
// (moves, codes, chat lines of any bytes) and where the wire cuts them into
// reads. Each side must receive exactly what the other sent, in order.
#include "net/peerlink.h"
#include "tests/fuzz/fuzzreads.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>

namespace
{

void require(bool condition)
{
    if (!condition)
        __builtin_trap();
}

void checkMessages(const QList<TPeerMessage>& messages, bool server)
{
    for (const TPeerMessage& m : messages) {
        switch (m.Kind) {
        case TPeerMessageKind::Chat:
            require(!m.Bytes.isEmpty() && m.Bytes[0] == '[' && m.Bytes.size() <= kMaxFrameSize + 0x10000);
            break;
        case TPeerMessageKind::Move:
            for (const std::int32_t v : {m.Move.From.file, m.Move.From.rank, m.Move.To.file, m.Move.To.rank})
                require(v >= 0 && v <= 9);
            break;
        case TPeerMessageKind::BadNumber:
            require(m.Bytes.size() == kPeerMessageSize && m.Bytes[0] == '1');
            break;
        case TPeerMessageKind::TakeBack:
            require(false); // never read off the wire
            break;
        case TPeerMessageKind::Reject:
            require(!server && m.Stamp);
            break;
        default:
            require(!server);
            break;
        }
        if (m.Stamp)
            require(m.Stamp->Game >= 0 && m.Stamp->Step >= 0);
    }
}

void feedHostile(TPeerLink& link, bool server, const std::uint8_t* data, std::size_t size)
{
    qint64 now = 0;
    bool failed = false;
    ForEachRead(data, size, [&](const QByteArray& bytes) {
        const TPeerLink::TRead read = link.read(bytes, now);
        if (failed)
            require(read.Messages.isEmpty());
        checkMessages(read.Messages, server);
        link.takeWrites(now);
        now += 1000;
        failed |= read.Failure != TLinkFailure::None || link.tick(now).Failure != TLinkFailure::None;
        return true;
    });
}

// What one side writes for one send at time 0.
QByteArray sendNow(TPeerLink& link, const QByteArray& plain, std::optional<TStamp> stamp = {})
{
    QList<TOutMessage> messages;
    for (const QByteArray& message : SplitMessages(plain))
        messages.append({message, stamp});
    link.send(messages, 0);
    return link.takeWrites(0).join();
}

// Reads the input one byte at a time; zero once it is used up.
struct TInput {
    const std::uint8_t* data;
    std::size_t size;
    std::size_t at = 0;
    bool more() const { return at < size; }
    std::uint8_t next() { return at < size ? data[at++] : 0; }
};

struct TSent {
    QByteArray plain;
    TPeerMessage message;
};

// A message the side may send, as the window builds it.
TSent makeMessage(TInput& in, bool fromServer)
{
    TSent sent;
    const std::uint8_t kind = in.next() % (fromServer ? 5 : 2);
    if (kind == 0) {
        const std::uint8_t length = in.next() % 40;
        sent.plain = "[";
        for (int i = 0; i < length; ++i)
            sent.plain += char(in.next());
        sent.message.Kind = TPeerMessageKind::Chat;
        sent.message.Bytes = QByteArray(sent.plain).replace(FrameEnd, ' ');
    } else if (kind == 1) {
        const TSquare from {in.next() % 10, in.next() % 10};
        const TSquare to {in.next() % 10, in.next() % 10};
        const int taken = in.next() % 100;
        sent.plain = MoveMessage(from, to, taken);
        sent.message.Kind = TPeerMessageKind::Move;
        sent.message.Move = {from, to, taken};
        if (in.next() % 2)
            sent.message.Stamp = TStamp {in.next(), in.next() * 1000 + in.next()};
    } else {
        const char* codes[] = {NewGameCode, UndoCode, ServerBlackCode};
        const TPeerMessageKind kinds[] = {TPeerMessageKind::NewGame, TPeerMessageKind::Undo,
            TPeerMessageKind::ServerBlack};
        sent.plain = codes[kind - 2];
        sent.message.Kind = kinds[kind - 2];
        if (kind < 4 && in.next() % 2)
            sent.message.Stamp = TStamp {in.next(), in.next()};
    }
    return sent;
}

bool same(const TPeerMessage& a, const TPeerMessage& b)
{
    return a.Kind == b.Kind && a.Bytes == b.Bytes && a.Move.From == b.Move.From && a.Move.To == b.Move.To
        && a.Move.Taken == b.Move.Taken && a.Stamp == b.Stamp;
}

// Hands what each side writes to the other until neither writes more, or
// for `rounds` turns.
void exchange(TPeerLink& server, TPeerLink& client, int rounds = 10)
{
    for (int i = 0; i < rounds; ++i) {
        const QByteArray toServer = client.takeWrites(0).join();
        server.read(toServer, 0);
        const QByteArray toClient = server.takeWrites(0).join();
        client.read(toClient, 0);
        if (toServer.isEmpty() && toClient.isEmpty())
            return;
    }
}

void roundTrip(TInput in)
{
    TPeerLink server(TPeerRole::Server, 0);
    TPeerLink client(TPeerRole::Client, 0);
    client.read(sendNow(server, QByteArray(NewGameCode) + ServerWhiteCode), 0);
    exchange(server, client);
    require(server.secured() && client.secured());

    QByteArray wire[2]; // to the client, to the server
    QList<TPeerMessage> expected[2], received[2];
    while (in.more()) {
        const std::uint8_t step = in.next();
        const int way = step & 1; // 0: the server sends, 1: the client sends
        if (step & 2) {
            TSent sent = makeMessage(in, way == 0);
            wire[way] += sendNow(way == 0 ? server : client, sent.plain, sent.message.Stamp);
            expected[way].append(sent.message);
        } else {
            // The wire delivers some of what it holds.
            const qsizetype length = std::min<qsizetype>(in.next() * 3, wire[way].size());
            TPeerLink& reader = way == 0 ? client : server;
            const TPeerLink::TRead read = reader.read(wire[way].left(length), 0);
            wire[way].remove(0, length);
            require(read.Failure == TLinkFailure::None && reader.takeWrites(0).isEmpty());
            received[way] += read.Messages;
        }
    }
    for (int way = 0; way < 2; ++way) {
        received[way] += (way == 0 ? client : server).read(wire[way], 0).Messages;
        require(received[way].size() == expected[way].size());
        for (qsizetype i = 0; i < received[way].size(); ++i)
            require(same(received[way][i], expected[way][i]));
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size == 0)
        return 0;
    const int mode = data[0] % 4;
    if (mode == 3) {
        roundTrip({data + 1, size - 1});
        return 0;
    }
    TPeerLink client(TPeerRole::Client, 0);
    TPeerLink server(TPeerRole::Server, 0);
    if (mode > 0) {
        // Where two copies stand in the middle of their key exchange, or
        // once they seal.
        client.read(sendNow(server, QByteArray(NewGameCode) + ServerWhiteCode), 0);
        exchange(server, client, mode == 1 ? 1 : 10);
        require(mode == 1 || (server.secured() && client.secured()));
    }
    feedHostile(client, false, data + 1, size - 1);
    feedHostile(server, true, data + 1, size - 1);
    return 0;
}
