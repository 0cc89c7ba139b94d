// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "net/cpace.h"
#include "net/protocol.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QString>

#include <sodium.h>

#include <optional>

// What two copies of the program do right after they switch to frames:
// they agree on keys with CPace, the game password (empty when none is set)
// as the password, and then seal every message.
//
// The exchange, four frames of fixed size, the server first:
//   server: KeyNonceCode, its nonce
//   client: KeyShareCode, its nonce and its share Ya
//   server: KeyAnswerCode, its share Yb, its confirmation Tb and the
//           header of its sealed stream
//   client: KeyConfirmCode, its confirmation Ta and the header of its
//           sealed stream
// The session id is the two nonces; each confirmation is an HMAC-SHA-512
// under a key drawn from ISK of what that side sent, so that a wrong
// password shows before anything of the game is sent. Each direction then
// has its own key, drawn from ISK, for an XChaCha20-Poly1305 secret stream
// (libsodium): no message can be changed, dropped, repeated or reordered
// unnoticed. A sealed message goes on the wire as its length (four bytes,
// big-endian) and the sealed bytes.
inline constexpr char KeyNonceCode[] = "2000030";
inline constexpr char KeyShareCode[] = "2000031";
inline constexpr char KeyAnswerCode[] = "2000032";
inline constexpr char KeyConfirmCode[] = "2000033";

// The longest sealed message: the longest frame and the seal.
inline constexpr qsizetype kMaxSealedSize = kMaxFrameSize + crypto_secretstream_xchacha20poly1305_ABYTES;

class TSecureSession
{
public:
    enum class TFailure {
        None,
        Corrupted, // a frame that is not what it must be, or a seal that does not open
        WrongKey, // the peer's confirmation does not match: another password, or someone between
    };

    struct TStep {
        // Frames to send, in order (without FrameEnd).
        QList<QByteArray> Send;
        TFailure Failure = TFailure::None;
    };

    // `password` may be left out on the client until it is known.
    TSecureSession(TPeerRole role, std::optional<QByteArray> password);
    ~TSecureSession();
    TSecureSession(const TSecureSession& other);
    TSecureSession& operator=(const TSecureSession& other);

    // The server's first frame.
    TStep start();
    // The client's password, once the user has given it.
    TStep setPassword(const QByteArray& password);
    bool needsPassword() const { return m_waitingForPassword; }
    // One frame of the exchange from the peer.
    TStep receive(QByteArrayView frame);

    // This side's messages go sealed from now on.
    bool sealsOutput() const { return m_pushReady; }
    // The peer's messages come sealed from now on.
    bool opensInput() const { return m_pullReady; }
    // Both sides have confirmed the key: the game may pass.
    bool ready() const { return m_pushReady && m_pullReady && m_confirmed; }

    // Eight digits drawn from the key, "4821 0937", for the two players to
    // compare aloud; the same on both sides only if nobody sits between.
    QString comparisonCode() const { return m_code; }

    // One message sealed as it goes on the wire.
    QByteArray seal(QByteArrayView message);
    // The messages of the whole sealed records in `bytes` (with what was
    // kept of the last read before them); false when one does not open,
    // and the messages before it are given.
    bool open(QByteArrayView bytes, QList<QByteArray>& messages);

private:
    TStep clientShare();
    TStep serverAnswer(QByteArrayView frame);
    TStep clientConfirm(QByteArrayView frame);
    TStep serverCheck(QByteArrayView frame);
    void deriveKeys(const TCPaceKey& isk);
    TStep fail(TFailure failure);
    void wipe();

    TPeerRole m_role;
    enum class TStage { Start, Nonce, Answer, Confirm, Done, Failed } m_stage = TStage::Start;
    QByteArray m_password;
    bool m_waitingForPassword = false;
    QByteArray m_serverNonce, m_clientNonce;
    TCPaceScalar m_scalar {};
    QByteArray m_ownShare, m_peerShare;
    TCPaceKey m_macKey {};
    std::array<unsigned char, crypto_secretstream_xchacha20poly1305_KEYBYTES> m_pushKey {}, m_pullKey {};
    crypto_secretstream_xchacha20poly1305_state m_push {}, m_pull {};
    bool m_pushReady = false, m_pullReady = false, m_confirmed = false;
    QString m_code;
    QByteArray m_unopened;
};
