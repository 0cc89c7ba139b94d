// SPDX-License-Identifier: GPL-3.0-or-later

// The key exchange and the sealed reader driven by libFuzzer. The first
// byte picks what the rest is:
//   0: a frame as it comes, to a server waiting for the client's share;
//   1: the client's share (nonce, point) and then its confirmation (tag,
//      header), well formed but of the fuzzer's bytes;
//   2: the server's answer (point, tag, header) of the fuzzer's bytes, to a
//      client that sent its share;
//   3: bytes read by a client whose keys are agreed, in reads of any size.
// Nothing may crash, a confirmation the fuzzer made up is never accepted,
// and nothing made up opens as a sealed message.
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
        const TSecureSession::TStep answer
            = server.receive(KeyShareCode + field(data, size, 16) + field(data, size, 32));
        server.receive(KeyConfirmCode + field(data, size, 64) + field(data, size, 24));
        require(!server.ready());
        (void)answer;
        break;
    }
    case 2: {
        QList<QByteArray> share;
        deliver(client, client.receive(nonce.Send.value(0)), &share);
        require(share.size() == 1);
        client.receive(KeyAnswerCode + field(data, size, 32) + field(data, size, 64) + field(data, size, 24));
        require(!client.ready());
        break;
    }
    default: {
        QList<QByteArray> toServer;
        deliver(server, client.receive(nonce.Send.value(0)), &toServer);
        QList<QByteArray> toClient;
        deliver(client, server.receive(toServer.value(0)), &toClient);
        QList<QByteArray> last;
        deliver(server, client.receive(toClient.value(0)), &last);
        server.receive(last.value(0));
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
