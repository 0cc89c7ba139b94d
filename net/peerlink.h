// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "net/protocol.h"
#include "net/securesession.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <optional>

// Two copies of this program find each other, agree on keys and seal every
// message, so that a chat line and a move sent back to back stay two
// messages however TCP joins or cuts them, game actions carry their stamps,
// and nobody on the way reads or changes them; with any other peer the
// bytes stay those of the plain protocol.
//
// Why the finding goes as it does (the codes are in wirecodes.h):
// - A plain client skips any code it does not know, so a server can
//   announce itself in its greeting; plain data never holds FrameEnd, so
//   the client finds the acknowledgement wherever it comes.
// - Each side holds back what it would send until it knows its peer: what
//   went out plain to a copy would be read as a plain message, joined with
//   others. A silent client is sent what was held after AnswerWaitMs, so
//   that a plain client gets the server's lines and moves in time; a copy
//   that answers later still switches both ways and gets it again, sealed.
// - What was held goes out one message a write, and to a peer that may
//   speak only the plain protocol, which takes a whole read for one chat
//   line, PlainSpacingMs apart, as a person typing would send them.
// - A server with a password sends nothing of the game before the password
//   is proven; a client with a password plays only with a server that
//   proves it.
// - The exchange is due within ProofWaitMs; once sealed, each side writes
//   at least every KeepAliveMs and gives up after SilenceMs without a word,
//   so that a message dropped or held back is noticed even with nothing
//   behind it.
inline constexpr int AnswerWaitMs = 5000;
inline constexpr int PlainSpacingMs = 100;
inline constexpr int ProofWaitMs = 10000;
inline constexpr int KeepAliveMs = 5000;
inline constexpr int SilenceMs = 15000;

// One message the window sends: its plain form, and for a game action
// between two copies the stamp it is framed with.
struct TOutMessage {
    QByteArray Plain;
    std::optional<TStamp> Stamp;
};

// Why a link gives up its connection.
enum class TLinkFailure {
    None,
    TooLong, // a frame outgrew kMaxFrameSize
    Corrupted, // a frame or seal that is not what it must be
    WrongPassword, // client: the server found this side's proof wrong
    NotProven, // server: the peer did not prove the game password
    Stalled, // the key exchange was not done in time
    ServerUnproven, // client with a password: the server did not prove it
    Busy, // client: the server will not check a proof now
    OtherVersion, // the peer makes the key exchange of another version
};

// The protocol state of one connection, seen from one end. Pure: it is fed
// the bytes read, the messages the window sends and the time (milliseconds
// on any steady clock), and says what to write and what the window must act
// on.
class TPeerLink
{
public:
    // `password`: on a server, the game password, which makes the server
    // one that lets nobody in without it; on a client, the password to use
    // if the server asks for one (none: ask the user, see PasswordAsked).
    TPeerLink(TPeerRole role, qint64 now, int answerWaitMs = AnswerWaitMs,
        std::optional<QByteArray> password = std::nullopt, int proofWaitMs = ProofWaitMs);

    struct TRead {
        // What the window acts on, in order.
        QList<TPeerMessage> Messages;
        // Learnt just now: the peer speaks the plain protocol only.
        bool PeerIsPlain = false;
        // Server: the client said nothing in time; what was held went out
        // plain, and the connection is not protected unless it still
        // answers.
        bool SilentPeer = false;
        // Client: the server asks for a password this side does not have.
        bool PasswordAsked = false;
        // The keys are confirmed on both sides: this comparison code.
        QString Secured;
        // The connection is to be ended, after the messages are acted on.
        TLinkFailure Failure = TLinkFailure::None;
    };
    TRead read(const QByteArray& bytes, qint64 now);

    // Queues the window's messages of one send, in order; those sent in one
    // call go out in one write unless they are held.
    void send(const QList<TOutMessage>& messages, qint64 now);

    // Client: the password the user gave for a server that asked.
    void setPassword(const QByteArray& password, qint64 now);

    // Server with a password: the peer's proof has come, and waits until
    // checkProof lets it be checked (see TAdmission).
    bool awaitingCheck() const { return !m_unchecked.isEmpty(); }
    TRead checkProof(qint64 now);
    // Server with a password: the peer is sent away, told that the server
    // will not check its proof now; the writes that say so are still due.
    void turnAway();
    // How far the peer has come: 0 nothing said, 1 answered the
    // announcement, and one more for each frame of the key exchange taken.
    int peerSteps() const;

    // How often a sealed connection is written to at least, and how long it
    // may stay silent; for tests, which cannot wait that long.
    void setKeepAlive(int everyMs, int silenceMs);

    // Lets the time pass: the answer clock, or the exchange's, may run out.
    TRead tick(qint64 now);
    // The writes due by `now`, in order, each a write of its own.
    QList<QByteArray> takeWrites(qint64 now);
    // When tick and takeWrites are next to be called, if ever.
    std::optional<qint64> wakeAt() const;
    // Nothing is due at wakeAt but the keep-alive, or the end of a silence.
    bool onlyKeepAliveDue() const
    {
        return secured() && !m_answerDeadline && !m_proofDeadline && !spacedNow();
    }

    // Past the switch to frames, each way.
    bool readsFramed() const { return m_in == TIn::Securing || m_in == TIn::Sealed; }
    bool writesFramed() const { return m_out == TOut::Securing || m_out == TOut::Sealed; }
    // The keys are confirmed and everything goes sealed both ways.
    bool secured() const { return m_in == TIn::Sealed && m_out == TOut::Sealed; }
    // The peer is known to be a copy of this program: game actions are
    // stamped both ways (what this side sends may still be held).
    bool peerIsCopy() const { return m_peerIsCopy; }
    // Server: a game password keeps out whoever does not know it.
    bool locked() const { return m_locked; }
    // Nothing written yet is to be written: nothing held or queued.
    bool idle() const { return m_held.isEmpty() && m_queue.isEmpty(); }

private:
    enum class TIn {
        Undecided, // server: the client's first bytes decide; client: the greeting and what follows it
        Plain,
        AwaitingAcknowledge, // client: answered, the server's switch to come
        Securing, // the key exchange's frames
        Sealed,
    };
    enum class TOut {
        Unannounced, // server: no colour code sent yet
        Holding, // the peer is not known yet: all is held
        PlainUnknown, // server: the client stayed silent; plain, spaced
        Plain,
        Securing, // the exchange's frames go; the game's wait
        Sealed,
    };
    struct TQueued {
        // Written as it is (a code of the switch, a frame of the exchange),
        // or as the message's form when it is written.
        QByteArray Raw;
        TOutMessage Message;
        bool IsRaw = false;
        // Messages of one batch go out in one write.
        int Batch = 0;
    };

    TRead readAsServer(QByteArray all, qint64 now);
    TRead readAsClient(QByteArray all, qint64 now);
    // The client's plain reads while the greeting is awaited.
    void readUndecided(const QByteArray& all, TRead& result, qint64 now);
    // The client's reads between its answer and the acknowledgement.
    void readAwaitingAcknowledge(const QByteArray& all, TRead& result, qint64 now);
    void readPlain(const QByteArray& all, TRead& result);
    // The frames of the key exchange, and whatever comes sealed behind them.
    void readSecuring(const QByteArray& all, TRead& result, qint64 now);
    // One frame of the exchange, handed to the session.
    void takeFrame(QByteArrayView frame, TRead& result, qint64 now);
    void readSealed(QByteArrayView bytes, TRead& result, qint64 now);
    void decidePlain(TRead* result);
    // Both sides have switched to frames: the key exchange begins.
    void startSession(qint64 now);
    // Queues the frames of the exchange and takes in what it learnt.
    void follow(const TSecureSession::TStep& step, TRead& result, qint64 now);
    void fail(TRead& result, TLinkFailure failure);
    void queueRaw(const QByteArray& bytes, bool first = false);
    // Puts what was held into the queue, one write a message.
    void releaseHeld();
    // The next write waits PlainSpacingMs after the one before.
    bool spacedNow() const;
    QByteArray form(const TOutMessage& message);
    bool announce(const QList<TOutMessage>& messages, qint64 now);

    TPeerRole m_role;
    int m_answerWaitMs;
    int m_proofWaitMs;
    TIn m_in;
    TOut m_out;
    bool m_peerIsCopy = false;
    bool m_locked = false;
    // Client: a password of its own, which the server must prove.
    bool m_requiresProof = false;
    // The peer's AnswerCode (server) or the announcement (client) came.
    bool m_answered = false;
    // Server: told that the connection is not protected.
    bool m_toldUnprotected = false;
    // Client: the server asked for a password.
    bool m_passwordAsked = false;
    std::optional<QByteArray> m_password;
    std::optional<TSecureSession> m_session;
    // The proof and whatever came behind it, until it may be checked.
    QByteArray m_unchecked;
    bool m_checking = false;
    // When the peer's word is given up waiting for, while it is awaited.
    std::optional<qint64> m_answerDeadline;
    // When the key exchange must be done by.
    std::optional<qint64> m_proofDeadline;
    // Client: the server's colour code was the last whole piece read; what
    // follows tells whether the server is a copy.
    bool m_colourJustSeen = false;
    // Bytes of a read kept for the next: the start of a plain move or code,
    // of the answer or acknowledgement, or of a frame.
    QByteArray m_pending;
    QList<TOutMessage> m_held;
    // Server: what went plain to a silent client, to go again sealed if it
    // turns out to be a copy.
    QList<TOutMessage> m_sentUnknown;
    QList<TQueued> m_queue;
    int m_batch = 0;
    std::optional<qint64> m_lastWrite;
    // Once sealed: the last sealed write and the last sealed read.
    std::optional<qint64> m_lastSealedWrite, m_lastSealedRead;
    int m_keepAliveMs = KeepAliveMs;
    int m_silenceMs = SilenceMs;
    bool m_failed = false;
};

// The framed form of a message the window sends, without FrameEnd.
QByteArray FrameBody(const TOutMessage& message);
// The framed form of plain bytes of one send: each message of them
// followed by FrameEnd.
QByteArray Framed(const QByteArray& plain);
// The messages of one send's plain bytes: a chat line whole, anything else
// cut into seven-byte pieces.
QList<QByteArray> SplitMessages(const QByteArray& plain);
