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
// The exchange, five frames of fixed size, the server first:
//   server: KeyNonceCode, its nonce
//   client: KeyCommitCode, its nonce and a commitment to its share Ya
//   server: KeyServerShareCode, its share Yb
//   client: KeyRevealCode, Ya, its confirmation Ta and the header of its
//           sealed stream
//   server: KeyConfirmCode, its confirmation Tb and the header of its
//           sealed stream; or KeyRefusedCode when Ta does not match
// The client binds itself to its share before it sees the server's, and
// the server chooses its share before it sees the client's: neither side,
// nor anyone between them, can steer the key towards a comparison code of
// its choosing, which is all the code is worth without a password.
//
// The client confirms first, so that a guess at the password is tested
// only when the server checks Ta: a peer that stops before it gives
// nothing away and has guessed nothing, and the server decides when it
// checks (see TAdmission). Each confirmation is an HMAC-SHA-512 under a key
// drawn from ISK of the whole transcript, both stream headers included, and
// so is the comparison code. Each direction then has its own key, drawn
// from ISK, for an XChaCha20-Poly1305 secret stream (libsodium): no message
// can be changed, dropped, repeated or reordered unnoticed. A sealed message
// goes on the wire as its length (four bytes, big-endian) and the sealed
// bytes.
// The codes of the five frames are in wirecodes.h; a server that will not
// check a proof now (too many failed ones lately) says so with KeyBusyCode
// before it closes the connection.

// The longest sealed message: the longest frame and the seal.
inline constexpr qsizetype kMaxSealedSize = kMaxFrameSize + crypto_secretstream_xchacha20poly1305_ABYTES;

class TSecureSession
{
public:
    enum class TFailure {
        None,
        Corrupted, // a frame that is not what it must be, or a seal that does not open
        WrongKey, // the peer's confirmation does not match: another password, or someone between
        Refused, // client: the server found this side's confirmation wrong
        Busy, // client: the server will not check a proof now
        OtherVersion, // the peer makes the key exchange of another version of the program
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
    TSecureSession(TSecureSession&& other) noexcept;
    TSecureSession& operator=(TSecureSession&& other) noexcept;

    // The server's first frame.
    TStep start();
    // The client's password, once the user has given it.
    TStep setPassword(const QByteArray& password);
    bool needsPassword() const { return m_waitingForPassword; }
    // One frame of the exchange from the peer.
    TStep receive(QByteArrayView frame);

    // Server: the next frame of the peer's is its proof, which is checked
    // as it is received.
    bool checksNext() const { return m_role == TPeerRole::Server && m_stage == TStage::Reveal; }
    // How many frames of the exchange the peer has sent that were taken.
    int peerSteps() const { return m_peerSteps; }

    // This side's messages go sealed from now on.
    bool sealsOutput() const { return m_pushReady; }
    // The peer's messages come sealed from now on.
    bool opensInput() const { return m_pullReady; }
    // Both sides have confirmed the key: the game may pass.
    bool ready() const { return m_pushReady && m_pullReady && m_confirmed; }

    // Eight digits drawn from the key and the transcript, "4821 0937", for
    // the two players to compare aloud; the same on both sides only if
    // nobody sits between.
    QString comparisonCode() const { return m_code; }

    // One message sealed as it goes on the wire.
    QByteArray seal(QByteArrayView message);
    // The messages of the whole sealed records in `bytes` (with what was
    // kept of the last read before them); false when one does not open,
    // and the messages before it are given.
    bool open(QByteArrayView bytes, QList<QByteArray>& messages);

private:
    enum class TStage {
        Start, // server: nothing sent; client: the nonce awaited
        Nonce, // server: the commitment awaited
        Share, // client: the password, or the server's share, awaited
        Reveal, // server: the client's share and proof awaited
        Confirm, // client: the server's confirmation awaited
        Done,
        Failed,
    };

    TStep clientCommit();
    TStep serverShare(QByteArrayView frame);
    TStep clientReveal(QByteArrayView frame);
    TStep serverCheck(QByteArrayView frame);
    TStep clientCheck(QByteArrayView frame);
    // ISK from the shared point, and everything drawn from it but the
    // comparison code; false when the peer's share is no group element.
    bool agree(QByteArrayView peerShare);
    void finish(QByteArrayView serverHeader);
    TStep fail(TFailure failure);
    void wipe();

    TPeerRole m_role;
    TStage m_stage = TStage::Start;
    int m_peerSteps = 0;
    QByteArray m_password;
    bool m_waitingForPassword = false;
    QByteArray m_serverNonce, m_clientNonce, m_commitment;
    TCPaceScalar m_scalar {};
    QByteArray m_clientShare, m_serverShare;
    // The transcript the confirmations and the code are made over, as far
    // as it has come.
    QByteArray m_transcript;
    TCPaceKey m_isk {};
    TCPaceKey m_macKey {};
    std::array<unsigned char, crypto_secretstream_xchacha20poly1305_KEYBYTES> m_pushKey {}, m_pullKey {};
    crypto_secretstream_xchacha20poly1305_state m_push {}, m_pull {};
    bool m_pushReady = false, m_pullReady = false, m_confirmed = false;
    QString m_code;
    QByteArray m_unopened;
};

// The commitment the client sends to its share: SHA-512 of the session id
// and the share, cut to 32 bytes.
QByteArray ShareCommitment(QByteArrayView sid, QByteArrayView share);
