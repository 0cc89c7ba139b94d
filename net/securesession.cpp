// SPDX-License-Identifier: GPL-3.0-or-later

#include "net/securesession.h"

#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <tuple>

namespace
{

// Runs one side of the key exchange as a state machine and afterwards seals and opens messages.
// receive() picks a handler by role and m_stage; the handler parses its frame with fields(),
// extends m_transcript and returns the frame to send, or ends the session through fail(). Both
// sides must add the same values to the transcript in the same order, because the confirmation
// tags and the comparison code are computed over it. agree() turns the two shares into keys and
// has to come before any tag or stream, and finish() closes the transcript. From then on seal()
// and open() each work on the stream state of their own direction.
constexpr qsizetype kNonceBytes = 16;
constexpr qsizetype kPointBytes = 32;
constexpr qsizetype kCommitmentBytes = 32;
constexpr qsizetype kTagBytes = 64;
constexpr qsizetype kHeaderBytes = crypto_secretstream_xchacha20poly1305_HEADERBYTES;
constexpr qsizetype kLengthBytes = 4;

// The frames of the exchange the program made before the share was
// committed to: a peer that sends one speaks another version.
constexpr const char* kOtherExchangeCodes[] = {"2000031", "2000032", "2000033"};

// Who is who in the exchange: the client begins it (CPace's A), the server
// answers (B).
const QByteArray& channelId()
{
    // Both roles pass this same value to CPaceGenerator(), with the client named first on either
    // side. Were the order to depend on the role, the two generators would differ and the
    // confirmations could not match.
    static const QByteArray ci = CPaceLvCat({"Burmony client", "Burmony server"});
    return ci;
}

// Copies the bytes, so the result may outlive a temporary such as the array CPaceShare() returns.
// It is meant for values that may be seen; secrets go through secretView().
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

const unsigned char* bytes(QByteArrayView view)
{
    return reinterpret_cast<const unsigned char*>(view.data());
}

// The key the confirmation tags are made with, from the session id and the
// intermediate key; the buffer that held the key on the way is wiped.
TCPaceKey macKeyOf(const QByteArray& sid, const TCPaceKey& isk)
{
    QByteArray input;
    // The 8 is the length of "CPaceMac". Reserving the whole size first keeps the appends from
    // moving the buffer, which would leave a copy of the key in freed memory where the wiping
    // below does not reach.
    input.reserve(8 + sid.size() + qsizetype(isk.size()));
    input.append("CPaceMac").append(sid).append(secretView(isk));
    const TCPaceKey key = Sha512(input);
    sodium_memzero(input.data(), size_t(input.size()));
    return key;
}

// A confirmation over the transcript so far, for one side.
TCPaceKey proofOf(const TCPaceKey& macKey, const char* side, const QByteArray& transcript)
{
    // The side's name is part of the input, so the tag of one side cannot pass for the tag of the
    // other, even over an equal transcript.
    return HmacSha512(secretView(macKey), CPaceLvCat({side}) + transcript);
}

int hexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    // Upper-case digits are refused too. toHex() in frameOf() writes lower case, so a value has
    // just one accepted spelling.
    return -1;
}

bool isCode(QByteArrayView frame, const char* code)
{
    // The size is tested first so that memcmp stays inside the frame. Only the beginning is
    // compared: a longer frame matches as well, and a caller that cares about the rest must check
    // the length itself, as fields() does.
    return frame.size() >= kPeerMessageSize && std::memcmp(frame.data(), code, kPeerMessageSize) == 0;
}

bool isOtherExchange(QByteArrayView frame)
{
    for (const char* code : kOtherExchangeCodes)
        if (isCode(frame, code))
            return true;
    return false;
}

// The fields of a frame of the exchange: its code, then blank-separated
// lower-case hexadecimal fields of the sizes given, and nothing else.
std::optional<QList<QByteArray>> fields(QByteArrayView frame, const char* code, std::initializer_list<qsizetype> sizes)
{
    // Each field takes one blank and two digits a byte. Fields of 16 and 32 bytes add 33 and 65,
    // so such a frame must be exactly kPeerMessageSize + 98 long.
    qsizetype expected = kPeerMessageSize;
    for (qsizetype size : sizes)
        expected += 1 + 2 * size;
    // The exact length is what keeps every index into the frame below within bounds, so this test
    // has to stay ahead of the loops.
    if (frame.size() != expected || !isCode(frame, code))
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
            // The digits "1f" give 1 * 16 + 15 = 31.
            field[i] = char(high * 16 + low);
        }
        at += 2 * size;
        out.append(field);
    }
    return out;
}

// The inverse of fields(): the bytes 0a ff are written as " 0aff" after the code. The values must
// come in the order and sizes the peer's fields() call expects.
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
    QByteArray out(size, '\0');
    randombytes_buf(out.data(), size_t(size));
    return out;
}

bool sameBytes(QByteArrayView a, QByteArrayView b)
{
    // sodium_memcmp takes one length for both sides, hence the size test before it. Its running
    // time does not tell where the bytes differ.
    return a.size() == b.size() && sodium_memcmp(a.data(), b.data(), size_t(a.size())) == 0;
}

template<std::size_t N>
void firstBytes(std::array<unsigned char, N>& out, const TCPaceKey& key)
{
    // A stream key is the first 32 of the 64 bytes of an HMAC; a longer array would make the copy
    // read past the key, and this stops it from compiling.
    static_assert(N <= std::tuple_size_v<TCPaceKey>);
    std::memcpy(out.data(), key.data(), N);
}

} // namespace

// The client calls this to commit and the server to check what is revealed, so both must feed it
// the same bytes. The session id in the input ties the commitment to this exchange: one taken from
// another session does not fit.
QByteArray ShareCommitment(QByteArrayView sid, QByteArrayView share)
{
    return view(Sha512(CPaceLvCat({"Burmony share commitment", sid, share}))).left(kCommitmentBytes);
}

// A missing password differs from an empty one: with an empty one the client commits as soon as
// the nonce comes, with a missing one it waits for setPassword().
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

// A copy carries the keys and the states of both streams. Only one of the two may go on sealing,
// since both would encrypt their next message with the same key and nonce.
TSecureSession::TSecureSession(const TSecureSession& other) = default;
TSecureSession& TSecureSession::operator=(const TSecureSession& other) = default;
// What a moved session leaves behind is wiped as it goes.
TSecureSession::TSecureSession(TSecureSession&& other) noexcept = default;
TSecureSession& TSecureSession::operator=(TSecureSession&& other) noexcept = default;

// Leaves the stage, the ready flags and the public values as they are. A caller that goes on
// living must clear the flags first, as fail() does, or seal() would work with a zeroed state.
void TSecureSession::wipe()
{
    sodium_memzero(m_password.data(), size_t(m_password.size()));
    sodium_memzero(m_scalar.data(), m_scalar.size());
    sodium_memzero(m_isk.data(), m_isk.size());
    sodium_memzero(m_macKey.data(), m_macKey.size());
    sodium_memzero(m_pushKey.data(), m_pushKey.size());
    sodium_memzero(m_pullKey.data(), m_pullKey.size());
    sodium_memzero(&m_push, sizeof m_push);
    sodium_memzero(&m_pull, sizeof m_pull);
}

// Ends the session for good: seal() then returns nothing, open() returns false, and any later
// frame fails again. The step returned holds no frames; serverCheck() adds its refusal to it.
TSecureSession::TStep TSecureSession::fail(TFailure failure)
{
    m_stage = TStage::Failed;
    m_pushReady = m_pullReady = false;
    wipe();
    TStep step;
    step.Failure = failure;
    return step;
}

TSecureSession::TStep TSecureSession::start()
{
    // On the client, or when called a second time, this changes nothing and gives an empty step,
    // so the nonce is never replaced in mid-exchange.
    if (m_role != TPeerRole::Server || m_stage != TStage::Start)
        return {};
    m_serverNonce = randomBytes(kNonceBytes);
    m_transcript = CPaceLvCat({m_serverNonce});
    m_stage = TStage::Nonce;
    return {{frameOf(KeyNonceCode, {m_serverNonce})}, TFailure::None};
}

// The password may come before or after the server's nonce. Before it, the stage is still Start
// and receive() commits when the nonce arrives; after it, the stage is Share with no commitment
// made, and the commitment goes out from here. Only the first password is taken.
TSecureSession::TStep TSecureSession::setPassword(const QByteArray& password)
{
    if (!m_waitingForPassword)
        return {};
    m_password = password;
    m_waitingForPassword = false;
    // The server's nonce may have come already.
    return m_role == TPeerRole::Client && m_stage == TStage::Share && m_commitment.isEmpty() ? clientCommit()
                                                                                             : TStep {};
}

TSecureSession::TStep TSecureSession::receive(QByteArrayView frame)
{
    // From Done on the peer's bytes belong to open(). Another frame handed in here makes even a
    // finished session fail and wipes its keys.
    if (m_stage == TStage::Done || m_stage == TStage::Failed)
        return fail(TFailure::Corrupted);
    // Tested ahead of the stage, so that another version is reported as such at whatever step it
    // shows, and not as a corrupted frame.
    if (isOtherExchange(frame))
        return fail(TFailure::OtherVersion);
    if (m_role == TPeerRole::Client) {
        // The server may give up on the exchange at any step.
        if (frame == QByteArrayView(KeyRefusedCode))
            return fail(TFailure::Refused);
        if (frame == QByteArrayView(KeyBusyCode))
            return fail(TFailure::Busy);
    }
    switch (m_stage) {
    case TStage::Start:
        if (m_role == TPeerRole::Client) {
            const auto nonce = fields(frame, KeyNonceCode, {kNonceBytes});
            // Leaving the switch leads to the Corrupted at the end, as does any frame that does
            // not suit the role and the stage.
            if (!nonce)
                break;
            m_serverNonce = (*nonce)[0];
            m_transcript = CPaceLvCat({m_serverNonce});
            m_stage = TStage::Share;
            ++m_peerSteps;
            // Without a password the step is empty, and the exchange rests until setPassword()
            // continues it.
            return m_waitingForPassword ? TStep {} : clientCommit();
        }
        break;
    case TStage::Nonce:
        if (m_role == TPeerRole::Server)
            return serverShare(frame);
        break;
    case TStage::Share:
        // The Share stage covers two waits of the client, and a non-empty m_commitment tells them
        // apart. A share that arrives before the client has committed is an error.
        if (m_role == TPeerRole::Client && !m_commitment.isEmpty())
            return clientReveal(frame);
        break;
    case TStage::Reveal:
        if (m_role == TPeerRole::Server)
            return serverCheck(frame);
        break;
    case TStage::Confirm:
        if (m_role == TPeerRole::Client)
            return clientCheck(frame);
        break;
    case TStage::Done:
    case TStage::Failed:
        break;
    }
    return fail(TFailure::Corrupted);
}

// Needs the server's nonce and the password. The stage stays Share; it is the filled m_commitment
// that lets receive() accept the server's share next.
TSecureSession::TStep TSecureSession::clientCommit()
{
    m_clientNonce = randomBytes(kNonceBytes);
    // The server's nonce comes first on both sides, 16 + 16 = 32 bytes. Each side contributes
    // half, so neither can bring back an earlier session id by itself.
    const QByteArray sid = m_serverNonce + m_clientNonce;
    const TCPacePoint g = CPaceGenerator(m_password, channelId(), sid);
    sodium_memzero(m_password.data(), size_t(m_password.size()));
    m_scalar = CPaceRandomScalar();
    m_clientShare = view(CPaceShare(m_scalar, g));
    m_commitment = ShareCommitment(sid, m_clientShare);
    m_transcript += CPaceLvCat({m_clientNonce, m_commitment});
    return {{frameOf(KeyCommitCode, {m_clientNonce, m_commitment})}, TFailure::None};
}

// The server chooses its share having seen only the commitment to the
// client's.
TSecureSession::TStep TSecureSession::serverShare(QByteArrayView frame)
{
    const auto commit = fields(frame, KeyCommitCode, {kNonceBytes, kCommitmentBytes});
    if (!commit)
        return fail(TFailure::Corrupted);
    // Counted only once the frame has parsed, so a malformed one does not raise peerSteps().
    ++m_peerSteps;
    m_clientNonce = (*commit)[0];
    m_commitment = (*commit)[1];
    const QByteArray sid = m_serverNonce + m_clientNonce;
    const TCPacePoint g = CPaceGenerator(m_password, channelId(), sid);
    sodium_memzero(m_password.data(), size_t(m_password.size()));
    m_scalar = CPaceRandomScalar();
    m_serverShare = view(CPaceShare(m_scalar, g));
    // The client adds these same three values in two parts, the first two in clientCommit() and
    // the share in clientReveal().
    m_transcript += CPaceLvCat({m_clientNonce, m_commitment, m_serverShare});
    // From here checksNext() is true, so the caller can decide about the proof before it passes
    // the next frame in.
    m_stage = TStage::Reveal;
    return {{frameOf(KeyServerShareCode, {m_serverShare})}, TFailure::None};
}

TSecureSession::TStep TSecureSession::clientReveal(QByteArrayView frame)
{
    const auto share = fields(frame, KeyServerShareCode, {kPointBytes});
    if (!share)
        return fail(TFailure::Corrupted);
    ++m_peerSteps;
    m_serverShare = (*share)[0];
    // agree() reads both shares from the members, so m_serverShare must be set before it. It fills
    // m_pushKey and m_macKey, which the stream and the tag below need.
    if (!agree(m_serverShare))
        return fail(TFailure::Corrupted);
    std::array<unsigned char, kHeaderBytes> header {};
    crypto_secretstream_xchacha20poly1305_init_push(&m_push, header.data(), m_pushKey.data());
    m_pushReady = true;
    // The header goes in before the tag is made, so a header changed on the way makes Ta fail at
    // the server.
    m_transcript += CPaceLvCat({m_serverShare, m_clientShare, view(header)});
    const TCPaceKey ta = proofOf(m_macKey, "client", m_transcript);
    m_stage = TStage::Confirm;
    return {{frameOf(KeyRevealCode, {m_clientShare, view(ta), view(header)})}, TFailure::None};
}

// The password is tested here, and only here: the revealed share must be
// the one committed to, and Ta must be the client's proof of the key.
TSecureSession::TStep TSecureSession::serverCheck(QByteArrayView frame)
{
    const auto reveal = fields(frame, KeyRevealCode, {kPointBytes, kTagBytes, kHeaderBytes});
    if (!reveal)
        return fail(TFailure::Corrupted);
    ++m_peerSteps;
    m_clientShare = (*reveal)[0];
    const QByteArray& ta = (*reveal)[1];
    const QByteArray& clientHeader = (*reveal)[2];
    // This comes before agree(), which uses up the scalar. A share other than the promised one
    // ends as Corrupted and not as WrongKey, because the password has not been tested yet.
    if (!sameBytes(ShareCommitment(m_serverNonce + m_clientNonce, m_clientShare), m_commitment))
        return fail(TFailure::Corrupted);
    if (!agree(m_clientShare))
        return fail(TFailure::Corrupted);
    m_transcript += CPaceLvCat({m_clientShare, clientHeader});
    const TCPaceKey expected = proofOf(m_macKey, "client", m_transcript);
    if (crypto_verify_64(expected.data(), bytes(ta)) != 0) {
        // fail() wipes the keys first; the refusal is then put into its step, so that the client
        // can report Refused instead of a plain loss of the connection.
        TStep refused = fail(TFailure::WrongKey);
        refused.Send = {KeyRefusedCode};
        return refused;
    }
    if (crypto_secretstream_xchacha20poly1305_init_pull(&m_pull, bytes(clientHeader), m_pullKey.data()) != 0)
        return fail(TFailure::Corrupted);
    m_pullReady = true;
    std::array<unsigned char, kHeaderBytes> header {};
    crypto_secretstream_xchacha20poly1305_init_push(&m_push, header.data(), m_pushKey.data());
    m_pushReady = true;
    // Must run before Tb is made, since Tb also covers the server's header.
    finish(view(header));
    const TCPaceKey tb = proofOf(m_macKey, "server", m_transcript);
    m_confirmed = true;
    m_stage = TStage::Done;
    return {{frameOf(KeyConfirmCode, {view(tb), view(header)})}, TFailure::None};
}

TSecureSession::TStep TSecureSession::clientCheck(QByteArrayView frame)
{
    const auto confirm = fields(frame, KeyConfirmCode, {kTagBytes, kHeaderBytes});
    if (!confirm)
        return fail(TFailure::Corrupted);
    ++m_peerSteps;
    const QByteArray& tb = (*confirm)[0];
    const QByteArray& serverHeader = (*confirm)[1];
    // The transcript has to be completed before Tb can be checked, so m_code is already filled
    // when the check fails. The code counts only once ready() is true.
    finish(serverHeader);
    const TCPaceKey expected = proofOf(m_macKey, "server", m_transcript);
    if (crypto_verify_64(expected.data(), bytes(tb)) != 0)
        return fail(TFailure::WrongKey);
    if (crypto_secretstream_xchacha20poly1305_init_pull(&m_pull, bytes(serverHeader), m_pullKey.data()) != 0)
        return fail(TFailure::Corrupted);
    m_pullReady = true;
    m_confirmed = true;
    m_stage = TStage::Done;
    // The client has nothing more to send in the exchange; its next bytes are sealed messages.
    return {};
}

bool TSecureSession::agree(QByteArrayView peerShare)
{
    const QByteArray sid = m_serverNonce + m_clientNonce;
    std::optional<TCPacePoint> k = CPaceSharedPoint(m_scalar, peerShare);
    // The scalar serves for one shared point and is wiped whether or not that succeeded, so
    // agree() can run only once in a session.
    sodium_memzero(m_scalar.data(), m_scalar.size());
    if (!k)
        return false;
    // The client's share comes first whatever the role. Ordering them as own and peer's would give
    // the two sides different keys.
    m_isk = CPaceIntermediateKey(sid, *k, m_clientShare, {}, m_serverShare, {});
    sodium_memzero(k->data(), k->size());
    m_macKey = macKeyOf(sid, m_isk);

    const QByteArrayView key = secretView(m_isk);
    TCPaceKey toServer = HmacSha512(key, "Burmony client to server");
    TCPaceKey toClient = HmacSha512(key, "Burmony server to client");
    const bool server = m_role == TPeerRole::Server;
    // The keys are crossed: what the server pushes with is what the client pulls with, and the
    // reverse. With one key for both directions, a side could be sent its own messages back.
    firstBytes(m_pushKey, server ? toClient : toServer);
    firstBytes(m_pullKey, server ? toServer : toClient);
    sodium_memzero(toServer.data(), toServer.size());
    sodium_memzero(toClient.data(), toClient.size());
    return true;
}

// The transcript is complete with the server's header: the comparison code
// is drawn from the key and all of it, and the key is no longer needed.
void TSecureSession::finish(QByteArrayView serverHeader)
{
    m_transcript += CPaceLvCat({serverHeader});
    const TCPaceKey code
        = HmacSha512(secretView(m_isk), CPaceLvCat({"Burmony comparison code"}) + view(Sha512(m_transcript)));
    sodium_memzero(m_isk.data(), m_isk.size());
    // Reads the first eight bytes with the lowest first. The bytes 01 02 and six zeros give 1 + 2
    // * 256 = 513, shown as "0000 0513".
    std::uint64_t number = 0;
    for (int i = 7; i >= 0; --i)
        number = number * 256 + code[size_t(i)];
    const QString digits = QStringLiteral("%1").arg(number % 100000000, 8, 10, QLatin1Char('0'));
    m_code = digits.left(4) + QLatin1Char(' ') + digits.mid(4);
}

// Records must be sent in the order they were sealed, because each call moves the stream on.
// Before the stream is ready the result is empty; afterwards even an empty message gives 4 + 17 =
// 21 bytes. A message longer than kMaxFrameSize would be refused by the peer's open().
QByteArray TSecureSession::seal(QByteArrayView message)
{
    if (!m_pushReady)
        return {};
    const qsizetype sealedSize = message.size() + crypto_secretstream_xchacha20poly1305_ABYTES;
    QByteArray record(kLengthBytes + sealedSize, '\0');
    // Highest byte first: a message of 300 bytes seals to 317, written as 00 00 01 3d.
    for (int i = 0; i < kLengthBytes; ++i)
        record[i] = char((sealedSize >> (8 * (kLengthBytes - 1 - i))) & 0xff);
    crypto_secretstream_xchacha20poly1305_push(&m_push,
        reinterpret_cast<unsigned char*>(record.data() + kLengthBytes), nullptr, bytes(message),
        static_cast<unsigned long long>(message.size()), nullptr, 0, crypto_secretstream_xchacha20poly1305_TAG_MESSAGE);
    return record;
}

// Input may be cut anywhere: what does not make a whole record stays in m_unopened for the next
// call. Messages are appended to the list, which is not cleared first.
bool TSecureSession::open(QByteArrayView input, QList<QByteArray>& messages)
{
    if (!m_pullReady)
        return false;
    m_unopened += input;
    qsizetype at = 0;
    bool ok = true;
    while (m_unopened.size() - at >= kLengthBytes) {
        qsizetype sealedSize = 0;
        for (int i = 0; i < kLengthBytes; ++i)
            sealedSize = sealedSize * 256 + static_cast<unsigned char>(m_unopened[at + i]);
        // Tested before waiting for the bytes, so a senseless length fails at once instead of
        // gathering input without end. The lower bound keeps the message size below from going
        // negative.
        if (sealedSize < crypto_secretstream_xchacha20poly1305_ABYTES || sealedSize > kMaxSealedSize) {
            ok = false;
            break;
        }
        // Nothing of an incomplete record is consumed; its length is read again next time. Of a
        // record of 4 + 317 bytes, 200 are not enough.
        if (m_unopened.size() - at - kLengthBytes < sealedSize)
            break;
        QByteArray message(sealedSize - crypto_secretstream_xchacha20poly1305_ABYTES, '\0');
        unsigned char tag = 0;
        // Each successful pull advances the state, so a record that is missing, repeated or out of
        // order does not open. seal() uses only the MESSAGE tag, and any other is refused.
        if (crypto_secretstream_xchacha20poly1305_pull(&m_pull, reinterpret_cast<unsigned char*>(message.data()),
                nullptr, &tag, bytes(QByteArrayView(m_unopened).sliced(at + kLengthBytes)),
                static_cast<unsigned long long>(sealedSize), nullptr, 0)
                != 0
            || tag != crypto_secretstream_xchacha20poly1305_TAG_MESSAGE) {
            ok = false;
            break;
        }
        messages.append(message);
        at += kLengthBytes + sealedSize;
    }
    // A stream that failed once cannot be taken up again, so the rest of the input is dropped.
    // Only the incoming direction closes: seal() still works, while ready() turns false.
    if (!ok) {
        m_unopened.clear();
        m_stage = TStage::Failed;
        m_pullReady = false;
        return false;
    }
    // The opened records are removed together, which moves the remaining bytes once and not after
    // each message.
    m_unopened.remove(0, at);
    return true;
}
