// SPDX-License-Identifier: GPL-3.0-or-later

// The key exchange and the sealed reader driven by libFuzzer. The first
// byte picks what the rest is:
//   0: a frame as it comes, to a server waiting for the client's
//      commitment;
//   1: the client's commitment (nonce, hash) and then its share with its
//      proof (point, tag, header), well formed but of the fuzzer's bytes;
//   2: the server's share (point) and then its proof (tag, header) of the
//      fuzzer's bytes, to a client that sent its commitment;
//   3: bytes read by a client whose keys are agreed, in reads of any size.
// Nothing may crash, a proof the fuzzer made up is never accepted, and
// nothing made up opens as a sealed message.
#include "net/securesession.h"
#include "tests/fuzz/fuzzreads.h"

#include <cstddef>
#include <cstdint>

namespace
{

void require(bool condition)
{
    if (!condition)
        __builtin_trap();
}

// `size` bytes of the input as a field of a frame, in hexadecimal; zeros
// once the input is used up.
QByteArray field(const std::uint8_t*& data, std::size_t& left, qsizetype size)
{
    QByteArray bytes(size, '\0');
    for (qsizetype i = 0; i < size && left > 0; ++i, --left)
        bytes[i] = char(*data++);
    return ' ' + bytes.toHex();
}

void deliver(TSecureSession& to, const TSecureSession::TStep& step, QList<QByteArray>* kept = nullptr)
{
    for (const QByteArray& frame : step.Send) {
        if (kept)
            kept->append(frame);
        else
            to.receive(frame);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size == 0)
        return 0;
    const int mode = data[0] % 4;
    ++data;
    --size;
    TSecureSession server(TPeerRole::Server, QByteArray("пароль"));
    TSecureSession client(TPeerRole::Client, QByteArray("пароль"));
    const TSecureSession::TStep nonce = server.start();
    switch (mode) {
    case 0:
        server.receive(QByteArrayView(reinterpret_cast<const char*>(data), qsizetype(size)));
        require(!server.ready() && !server.sealsOutput());
        break;
    case 1: {
        server.receive(KeyCommitCode + field(data, size, 16) + field(data, size, 32));
        server.receive(KeyRevealCode + field(data, size, 32) + field(data, size, 64) + field(data, size, 24));
        require(!server.ready());
        break;
    }
    case 2: {
        QList<QByteArray> commitment;
        deliver(client, client.receive(nonce.Send.value(0)), &commitment);
        require(commitment.size() == 1);
        client.receive(KeyServerShareCode + field(data, size, 32));
        client.receive(KeyConfirmCode + field(data, size, 64) + field(data, size, 24));
        require(!client.ready());
        break;
    }
    default: {
        // The whole exchange, each frame handed to the other side.
        QList<QByteArray> frames = nonce.Send;
        for (bool toClient = true; !frames.isEmpty(); toClient = !toClient) {
            QList<QByteArray> next;
            deliver(toClient ? server : client, (toClient ? client : server).receive(frames.value(0)), &next);
            frames = next;
        }
        require(client.ready() && server.ready());
        bool open = true;
        ForEachRead(data, size, [&](const QByteArray& bytes) {
            QList<QByteArray> messages;
            open = client.open(bytes, messages) && open;
            require(messages.isEmpty());
            return open;
        });
        break;
    }
    }
    return 0;
}
