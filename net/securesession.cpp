// SPDX-License-Identifier: GPL-3.0-or-later

#include "net/securesession.h"

#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <tuple>

namespace
{

// Sizes of the raw values. In the exchange's frames a value is written in hexadecimal and takes
// twice as many characters; the length before a sealed record, kLengthBytes long, goes out raw.
constexpr qsizetype kNonceBytes = 16;
constexpr qsizetype kPointBytes = 32;
constexpr qsizetype kTagBytes = 64;
constexpr qsizetype kHeaderBytes = crypto_secretstream_xchacha20poly1305_HEADERBYTES;
constexpr qsizetype kLengthBytes = 4;

// Who is who in the exchange: the client begins it (CPace's A), the server
// answers (B).
const QByteArray& channelId()
{
    // Both ends must build this from the same names in the same order, client first: it goes into
    // the generator, and a difference would give the two sides different keys even with equal
    // passwords.
    static const QByteArray ci = CPaceLvCat({"Burmony client", "Burmony server"});
    return ci;
}

// The result is a deep copy, so it outlives the array it was made from; secretView is the variant
// that copies nothing.
QByteArray view(const unsigned char* data, qsizetype size)
{
    return QByteArray(reinterpret_cast<const char*>(data), size);
}

template<std::size_t N>
QByteArray view(const std::array<unsigned char, N>& a)
{
    return view(a.data(), qsizetype(N));
}

// A secret's bytes where they lie, for a call that only reads them: a copy
// on the heap would outlive the wiping of the original.
template<std::size_t N>
QByteArrayView secretView(const std::array<unsigned char, N>& a)
{
    return QByteArrayView(a.data(), qsizetype(N));
}

// The key the confirmation tags are made with, from the session id and the
// intermediate key; the buffer that held the key on the way is wiped.
TCPaceKey macKeyOf(const QByteArray& sid, const TCPaceKey& isk)
{
    QByteArray input;
    // Reserves the exact final size (8 is the length of "CPaceMac"), so that no append reallocates
    // and leaves a copy of the key in a freed block that the wipe below would not reach.
    input.reserve(8 + sid.size() + qsizetype(isk.size()));
    input.append("CPaceMac").append(sid).append(secretView(isk));
    const TCPaceKey key = Sha512(input);
    sodium_memzero(input.data(), size_t(input.size()));
    return key;
}

// Upper-case digits give -1 too: frameOf writes lower case, so a value has just one accepted
// spelling.
int hexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return -1;
}

// The fields of a frame of the exchange: its code, then blank-separated
// lower-case hexadecimal fields of the sizes given, and nothing else.
std::optional<QList<QByteArray>> fields(QByteArrayView frame, const char* code, std::initializer_list<qsizetype> sizes)
{
    // The whole length is checked before anything is read, which keeps every index below in bounds
    // and rules out trailing characters. A share frame with fields of 16 and 32 bytes must have 7
    // + (1 + 32) + (1 + 64) = 105 characters.
    qsizetype expected = kPeerMessageSize;
    for (qsizetype size : sizes)
        expected += 1 + 2 * size;
    if (frame.size() != expected || std::memcmp(frame.data(), code, kPeerMessageSize) != 0)
        return std::nullopt;
    QList<QByteArray> out;
    qsizetype at = kPeerMessageSize;
    for (qsizetype size : sizes) {
        if (frame[at] != ' ')
            return std::nullopt;
        ++at;
        QByteArray field(size, '\0');
        for (qsizetype i = 0; i < size; ++i) {
            const int high = hexValue(frame[at + 2 * i]);
            const int low = hexValue(frame[at + 2 * i + 1]);
            if (high < 0 || low < 0)
                return std::nullopt;
            // Two digits make one byte: "7f" gives 7 * 16 + 15 = 127.
            field[i] = char(high * 16 + low);
        }
        at += 2 * size;
        out.append(field);
    }
    return out;
}

// The inverse of fields(): the code, then a blank and lower-case hexadecimal for each value. The
// values must come in the order and sizes the receiving side passes to fields().
QByteArray frameOf(const char* code, std::initializer_list<QByteArrayView> values)
{
    QByteArray frame(code);
    for (QByteArrayView value : values) {
        frame += ' ';
        frame += value.toByteArray().toHex();
    }
    return frame;
}

QByteArray randomBytes(qsizetype size)
{
    CPaceAvailable();
    QByteArray bytes(size, '\0');
    randombytes_buf(bytes.data(), size_t(size));
    return bytes;
}

template<std::size_t N>
void firstBytes(std::array<unsigned char, N>& out, const TCPaceKey& key)
{
    static_assert(N <= std::tuple_size_v<TCPaceKey>);
    std::memcpy(out.data(), key.data(), N);
}

} // namespace

// An absent password and an empty one both leave m_password empty, so the flag alone tells whether
// setPassword() is still awaited.
TSecureSession::TSecureSession(TPeerRole role, std::optional<QByteArray> password)
    : m_role(role)
    , m_password(password.value_or(QByteArray()))
    , m_waitingForPassword(!password)
{
}

TSecureSession::~TSecureSession()
{
    wipe();
}

TSecureSession::TSecureSession(const TSecureSession& other) = default;
TSecureSession& TSecureSession::operator=(const TSecureSession& other) = default;

// Overwrites the secrets in place, leaving their sizes as they are. It runs on destruction and
// from fail(), so a failed session cannot resume the exchange.
void TSecureSession::wipe()
{
    sodium_memzero(m_password.data(), size_t(m_password.size()));
    sodium_memzero(m_scalar.data(), m_scalar.size());
    sodium_memzero(m_macKey.data(), m_macKey.size());
    sodium_memzero(m_pushKey.data(), m_pushKey.size());
    sodium_memzero(m_pullKey.data(), m_pullKey.size());
    sodium_memzero(&m_push, sizeof m_push);
    sodium_memzero(&m_pull, sizeof m_pull);
}

// Failure is final: receive() finds the stage Failed and ends up here again. The first step
// returned therefore names the real cause, while later frames report Corrupted.
TSecureSession::TStep TSecureSession::fail(TFailure failure)
{
    m_stage = TStage::Failed;
    wipe();
    TStep step;
    step.Failure = failure;
    return step;
}

// Although the client plays CPace's A, the server speaks first, as its nonce is the first half of
// the session id. On a client, or when called a second time, this returns an empty step and
// changes nothing.
TSecureSession::TStep TSecureSession::start()
{
    if (m_role != TPeerRole::Server || m_stage != TStage::Start)
        return {};
    m_serverNonce = randomBytes(kNonceBytes);
    m_stage = TStage::Nonce;
    return {{frameOf(KeyNonceCode, {m_serverNonce})}, TFailure::None};
}

TSecureSession::TStep TSecureSession::setPassword(const QByteArray& password)
{
    // A password is taken once, and only by a session constructed without one; otherwise the call
    // has no effect.
    if (!m_waitingForPassword)
        return {};
    m_password = password;
    // A client in the stage Answer with no share of its own has received the nonce but could not
    // reply, so its share goes out now. In the other cases the password is just stored until a
    // frame needs it.
    m_waitingForPassword = false;
    // The server's nonce may have come already.
    return m_role == TPeerRole::Client && m_stage == TStage::Answer && m_ownShare.isEmpty() ? clientShare()
                                                                                             : TStep {};
}

// Each frame is judged by the stage alone. The client goes from Start through Answer to Done, the
// server from Nonce through Confirm to Done. A frame that does not fit the stage and role breaks
// out of the switch and fails the session, and so does one arriving after Done.
TSecureSession::TStep TSecureSession::receive(QByteArrayView frame)
{
    switch (m_stage) {
    case TStage::Start:
        if (m_role != TPeerRole::Client)
            break;
        {
            const auto nonce = fields(frame, KeyNonceCode, {kNonceBytes});
            if (!nonce)
                break;
            m_serverNonce = (*nonce)[0];
            m_stage = TStage::Answer;
            // Without a password the nonce is kept and nothing is sent; setPassword() then sends
            // the share. Until that happens m_ownShare is empty, and a further frame from the
            // server is an error.
            return m_waitingForPassword ? TStep {} : clientShare();
        }
    case TStage::Nonce:
        if (m_role == TPeerRole::Server)
            return serverAnswer(frame);
        break;
    case TStage::Answer:
        if (m_role == TPeerRole::Client && !m_ownShare.isEmpty())
            return clientConfirm(frame);
        break;
    case TStage::Confirm:
        if (m_role == TPeerRole::Server)
            return serverCheck(frame);
        break;
    case TStage::Done:
    case TStage::Failed:
        break;
    }
    return fail(TFailure::Corrupted);
}

TSecureSession::TStep TSecureSession::clientShare()
{
    m_clientNonce = randomBytes(kNonceBytes);
    // The server's nonce comes first on both sides; serverAnswer() joins them in the same order.
    const QByteArray sid = m_serverNonce + m_clientNonce;
    const TCPacePoint g = CPaceGenerator(m_password, channelId(), sid);
    // The generator is all the password is needed for, so it is wiped at once. The scalar has to
    // stay until clientConfirm() combines it with the server's share.
    sodium_memzero(m_password.data(), size_t(m_password.size()));
    m_scalar = CPaceRandomScalar();
    m_ownShare = view(CPaceShare(m_scalar, g));
    return {{frameOf(KeyShareCode, {m_clientNonce, m_ownShare})}, TFailure::None};
}

TSecureSession::TStep TSecureSession::serverAnswer(QByteArrayView frame)
{
    const auto share = fields(frame, KeyShareCode, {kNonceBytes, kPointBytes});
    if (!share)
        return fail(TFailure::Corrupted);
    m_clientNonce = (*share)[0];
    const QByteArray& ya = (*share)[1];
    const QByteArray sid = m_serverNonce + m_clientNonce;
    const TCPacePoint g = CPaceGenerator(m_password, channelId(), sid);
    sodium_memzero(m_password.data(), size_t(m_password.size()));
    m_scalar = CPaceRandomScalar();
    m_ownShare = view(CPaceShare(m_scalar, g));
    // There is no result when the peer's share yields no usable point; the session then fails
    // before any key is derived.
    std::optional<TCPacePoint> k = CPaceSharedPoint(m_scalar, ya);
    if (!k)
        return fail(TFailure::Corrupted);
    // The client's share goes before the server's on both ends, whichever of them is the caller's
    // own; swapping them on one side would give different keys.
    TCPaceKey isk = CPaceIntermediateKey(sid, *k, ya, {}, m_ownShare, {});
    sodium_memzero(k->data(), k->size());
    sodium_memzero(m_scalar.data(), m_scalar.size());
    m_macKey = macKeyOf(sid, isk);
    deriveKeys(isk);
    sodium_memzero(isk.data(), isk.size());
    // Kept for serverCheck(), which computes the client's expected tag over this share.
    m_peerShare = ya;

    // Each side's tag covers its own share, so the two tags differ and one cannot stand in for the
    // other.
    const TCPaceKey tb = HmacSha512(secretView(m_macKey), CPaceLvCat({m_ownShare, {}}));
    std::array<unsigned char, kHeaderBytes> header {};
    // Needs the push key that deriveKeys() has just set. The header written here travels in the
    // answer, as the client cannot start its pull stream without it. The server can seal from now
    // on, but m_confirmed stays false until serverCheck() has accepted the client's tag.
    crypto_secretstream_xchacha20poly1305_init_push(&m_push, header.data(), m_pushKey.data());
    m_pushReady = true;
    m_stage = TStage::Confirm;
    return {{frameOf(KeyAnswerCode, {m_ownShare, view(tb), view(header)})}, TFailure::None};
}

TSecureSession::TStep TSecureSession::clientConfirm(QByteArrayView frame)
{
    const auto answer = fields(frame, KeyAnswerCode, {kPointBytes, kTagBytes, kHeaderBytes});
    if (!answer)
        return fail(TFailure::Corrupted);
    const QByteArray& yb = (*answer)[0];
    const QByteArray& tb = (*answer)[1];
    const QByteArray& header = (*answer)[2];
    const QByteArray sid = m_serverNonce + m_clientNonce;
    std::optional<TCPacePoint> k = CPaceSharedPoint(m_scalar, yb);
    sodium_memzero(m_scalar.data(), m_scalar.size());
    if (!k)
        return fail(TFailure::Corrupted);
    TCPaceKey isk = CPaceIntermediateKey(sid, *k, m_ownShare, {}, yb, {});
    sodium_memzero(k->data(), k->size());
    m_macKey = macKeyOf(sid, isk);
    deriveKeys(isk);
    sodium_memzero(isk.data(), isk.size());

    const TCPaceKey expected = HmacSha512(secretView(m_macKey), CPaceLvCat({yb, {}}));
    // Different passwords lead to different generators and so to different tag keys; a mismatch is
    // therefore reported as WrongKey and not as Corrupted. The comparison takes the same time
    // wherever the tags differ.
    if (crypto_verify_64(expected.data(), reinterpret_cast<const unsigned char*>(tb.constData())) != 0)
        return fail(TFailure::WrongKey);
    if (crypto_secretstream_xchacha20poly1305_init_pull(
            &m_pull, reinterpret_cast<const unsigned char*>(header.constData()), m_pullKey.data())
        != 0)
        return fail(TFailure::Corrupted);
    m_pullReady = true;

    const TCPaceKey ta = HmacSha512(secretView(m_macKey), CPaceLvCat({m_ownShare, {}}));
    std::array<unsigned char, kHeaderBytes> ownHeader {};
    crypto_secretstream_xchacha20poly1305_init_push(&m_push, ownHeader.data(), m_pushKey.data());
    m_pushReady = true;
    // The client is done once the server's tag fits, without waiting for a reply. The server gets
    // there only when the frame returned here reaches serverCheck().
    m_confirmed = true;
    m_stage = TStage::Done;
    return {{frameOf(KeyConfirmCode, {view(ta), view(ownHeader)})}, TFailure::None};
}

// The last step of the exchange: it sends nothing back. Until it succeeds the server has no pull
// stream, and open() returns false.
TSecureSession::TStep TSecureSession::serverCheck(QByteArrayView frame)
{
    const auto confirm = fields(frame, KeyConfirmCode, {kTagBytes, kHeaderBytes});
    if (!confirm)
        return fail(TFailure::Corrupted);
    const TCPaceKey expected = HmacSha512(secretView(m_macKey), CPaceLvCat({m_peerShare, {}}));
    if (crypto_verify_64(expected.data(), reinterpret_cast<const unsigned char*>((*confirm)[0].constData()))
        != 0)
        return fail(TFailure::WrongKey);
    if (crypto_secretstream_xchacha20poly1305_init_pull(
            &m_pull, reinterpret_cast<const unsigned char*>((*confirm)[1].constData()), m_pullKey.data())
        != 0)
        return fail(TFailure::Corrupted);
    m_pullReady = true;
    m_confirmed = true;
    m_stage = TStage::Done;
    return {};
}

// Each direction has a key of its own, and the roles pick them crosswise: the server pushes with
// toClient, the key the client pulls with. Must run before either stream is set up.
void TSecureSession::deriveKeys(const TCPaceKey& isk)
{
    const QByteArrayView key = secretView(isk);
    TCPaceKey toServer = HmacSha512(key, "Burmony client to server");
    TCPaceKey toClient = HmacSha512(key, "Burmony server to client");
    const bool server = m_role == TPeerRole::Server;
    firstBytes(m_pushKey, server ? toClient : toServer);
    firstBytes(m_pullKey, server ? toServer : toClient);
    sodium_memzero(toServer.data(), toServer.size());
    sodium_memzero(toClient.data(), toClient.size());

    const TCPaceKey code = HmacSha512(key, "Burmony comparison code");
    // Reads the first eight bytes with the lowest first, so that both ends get the same number on
    // any machine. Bytes 1, 2 and then six zeros give 2 * 256 + 1 = 513, padded to "00000513" and
    // shown as "0000 0513".
    std::uint64_t number = 0;
    for (int i = 7; i >= 0; --i)
        number = number * 256 + code[size_t(i)];
    const QString digits = QStringLiteral("%1").arg(number % 100000000, 8, 10, QLatin1Char('0'));
    m_code = digits.left(4) + QLatin1Char(' ') + digits.mid(4);
}

// Makes one record: the sealed size in four bytes, highest first, then the sealed message. The
// size does not count its own four bytes. Sealing adds 17 bytes, so a seven-byte message has the
// size 24 (0, 0, 0, 24) and a record of 28 bytes. Sealing advances m_push, so records must be sent
// in the order they were made. The result is empty before the push stream is ready.
QByteArray TSecureSession::seal(QByteArrayView message)
{
    if (!m_pushReady)
        return {};
    const qsizetype sealedSize = message.size() + crypto_secretstream_xchacha20poly1305_ABYTES;
    QByteArray record(kLengthBytes + sealedSize, '\0');
    for (int i = 0; i < kLengthBytes; ++i)
        record[i] = char((sealedSize >> (8 * (kLengthBytes - 1 - i))) & 0xff);
    crypto_secretstream_xchacha20poly1305_push(&m_push,
        reinterpret_cast<unsigned char*>(record.data() + kLengthBytes), nullptr,
        reinterpret_cast<const unsigned char*>(message.data()), static_cast<unsigned long long>(message.size()),
        nullptr, 0, crypto_secretstream_xchacha20poly1305_TAG_MESSAGE);
    return record;
}

// Takes bytes cut anywhere: what does not yet make a whole record waits in m_unopened for the next
// call. When a record is bad the result is false, but the messages opened before it stay in the
// list.
bool TSecureSession::open(QByteArrayView bytes, QList<QByteArray>& messages)
{
    if (!m_pullReady)
        return false;
    m_unopened += bytes;
    qsizetype at = 0;
    bool ok = true;
    while (m_unopened.size() - at >= kLengthBytes) {
        qsizetype sealedSize = 0;
        for (int i = 0; i < kLengthBytes; ++i)
            sealedSize = sealedSize * 256 + static_cast<unsigned char>(m_unopened[at + i]);
        // Checked before waiting for the body, so an impossible length fails at once instead of
        // letting the buffer grow towards it. The lower limit also keeps the message size below
        // from going negative.
        if (sealedSize < crypto_secretstream_xchacha20poly1305_ABYTES || sealedSize > kMaxSealedSize) {
            ok = false;
            break;
        }
        if (m_unopened.size() - at - kLengthBytes < sealedSize)
            break;
        QByteArray message(sealedSize - crypto_secretstream_xchacha20poly1305_ABYTES, '\0');
        unsigned char tag = 0;
        // Pulling verifies the record and advances m_pull, so a record that was changed, repeated,
        // left out or moved fails here. seal() uses no tag but TAG_MESSAGE, so a different one is
        // refused as well.
        if (crypto_secretstream_xchacha20poly1305_pull(&m_pull, reinterpret_cast<unsigned char*>(message.data()),
                nullptr, &tag, reinterpret_cast<const unsigned char*>(m_unopened.constData() + at + kLengthBytes),
                static_cast<unsigned long long>(sealedSize), nullptr, 0)
                != 0
            || tag != crypto_secretstream_xchacha20poly1305_TAG_MESSAGE) {
            ok = false;
            break;
        }
        messages.append(message);
        at += kLengthBytes + sealedSize;
    }
    // The stream cannot go on past a bad record, so the rest is dropped. With m_pullReady cleared,
    // later calls return false straight away.
    if (!ok) {
        m_unopened.clear();
        m_stage = TStage::Failed;
        m_pullReady = false;
        return false;
    }
    // Removes the opened records in one go after the loop; the start of an unfinished one moves to
    // the front.
    m_unopened.remove(0, at);
    return true;
}
