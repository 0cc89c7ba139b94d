// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "net/protocol.h"

#include <QByteArray>
#include <QList>

#include <optional>

// Two copies of this program frame their messages, so that a chat line and
// a move sent back to back stay two messages however TCP joins or cuts
// them, and stamp their game actions; with any other peer the bytes stay
// those of the plain protocol.
//
// How two copies find each other:
// - The server's greeting, the send with its first colour code and the
//   half-moves of any game it hands over, ends with AnnounceCode, in the
//   same write; a plain client skips it as it skips any code it does not
//   know. A client that finds it there answers with AnswerCode, which is
//   its very first word.
// - A server whose client's very first bytes are AnswerCode sends FrameEnd
//   and AcknowledgeCode, and from then on frames all it sends and reads.
//   Plain data never holds FrameEnd, so the client finds the
//   acknowledgement wherever it comes.
// - Until it knows, each side holds back all it would send: the client
//   until the acknowledgement (or until it learns the server is a plain
//   one), the server, after its greeting, until the client's first word. A
//   silent client is sent what was held, in the plain form, after
//   AnswerWaitMs, so that a plain client gets the server's lines and moves
//   in time. An answer that comes later still switches both directions:
//   what went plain meanwhile goes again, framed, right behind the
//   acknowledgement, and a copy drops the plain bytes it got before it, so
//   that nothing joined on the way is taken for what it is not.
// - What was held goes out one message a write. To a peer that may speak
//   only the plain protocol, which reads as bytes arrive and takes a whole
//   read for one chat line, every write is PlainSpacingMs after the one
//   before, as a person typing would send them.
//
// A frame is one message followed by FrameEnd (net/protocol.h). A chat
// line's text never holds FrameEnd: one typed into it goes out as a blank.
inline constexpr char AnnounceCode[] = "2000020";
inline constexpr char AnswerCode[] = "2000021";
inline constexpr char AcknowledgeCode[] = "2000022";
inline constexpr int AnswerWaitMs = 5000;
inline constexpr int PlainSpacingMs = 100;

enum class TPeerRole { Server, Client };

// One message the window sends: its plain form, and for a game action
// between two copies the stamp it is framed with.
struct TOutMessage {
    QByteArray Plain;
    std::optional<TStamp> Stamp;
};

// The protocol state of one connection, seen from one end. Pure: it is fed
// the bytes read, the messages the window sends and the time (milliseconds
// on any steady clock), and says what to write and what the window must act
// on.
class TPeerLink
{
public:
    TPeerLink(TPeerRole role, qint64 now, int answerWaitMs = AnswerWaitMs);

    struct TRead {
        // What the window acts on, in order.
        QList<TPeerMessage> Messages;
        // Learnt just now: the peer speaks the plain protocol only.
        bool PeerIsPlain = false;
        // The peer's frame outgrew kMaxFrameSize: end the connection.
        bool TooLong = false;
    };
    TRead read(const QByteArray& bytes, qint64 now);

    // Queues the window's messages of one send, in order; those sent in one
    // call go out in one write unless they are held.
    void send(const QList<TOutMessage>& messages, qint64 now);

    // Lets the time pass: the answer clock may run out. True when that made
    // the peer a plain one.
    bool tick(qint64 now);
    // The writes due by `now`, in order, each a write of its own.
    QList<QByteArray> takeWrites(qint64 now);
    // When tick and takeWrites are next to be called, if ever.
    std::optional<qint64> wakeAt() const;

    bool readsFramed() const { return m_in == TIn::Framed; }
    bool writesFramed() const { return m_out == TOut::Framed; }
    // The peer is known to be a copy of this program: game actions are
    // stamped both ways (what this side sends may still be held).
    bool peerIsCopy() const { return m_peerIsCopy; }
    // Nothing written yet is to be written: nothing held or queued.
    bool idle() const { return m_held.isEmpty() && m_queue.isEmpty(); }

private:
    enum class TIn {
        Undecided, // server: the client's first bytes decide; client: the colour code and what follows it
        Plain,
        AwaitingAcknowledge, // client: answered, the server's switch to come
        Framed,
    };
    enum class TOut {
        Unannounced, // server: no colour code sent yet
        Holding, // the peer is not known yet: all is held
        PlainUnknown, // server: the client stayed silent; plain, spaced
        Plain,
        Framed,
    };
    struct TQueued {
        // Written as it is (a code of the switch), or as the message's form
        // when it is written.
        QByteArray Raw;
        TOutMessage Message;
        bool IsRaw = false;
        // Messages of one batch go out in one write.
        int Batch = 0;
    };

    TRead readAsServer(QByteArray all, qint64 now);
    TRead readAsClient(QByteArray all, qint64 now);
    // The client's plain reads while the colour code and the piece after it
    // are awaited.
    void readUndecided(const QByteArray& all, TRead& result);
    // The client's reads between its answer and the acknowledgement.
    void readAwaitingAcknowledge(const QByteArray& all, TRead& result);
    void readPlain(const QByteArray& all, TRead& result);
    void readFrames(const QByteArray& all, qsizetype at, TRead& result);
    void decidePlain(TRead* result);
    void queueRaw(const QByteArray& bytes, bool first = false);
    // Puts what was held into the queue, one write a message.
    void releaseHeld();
    // The next write waits PlainSpacingMs after the one before.
    bool spacedNow() const;
    QByteArray form(const TOutMessage& message) const;
    bool announce(const QList<TOutMessage>& messages, qint64 now);

    TPeerRole m_role;
    int m_answerWaitMs;
    TIn m_in;
    TOut m_out;
    bool m_peerIsCopy = false;
    // When the peer's word is given up waiting for, while it is awaited.
    std::optional<qint64> m_answerDeadline;
    // Client: the server's colour code was the last whole piece read; the
    // next piece tells whether the announcement follows it.
    bool m_colourJustSeen = false;
    // Bytes of a read kept for the next: the start of a plain move or code,
    // of the answer or acknowledgement, or of a frame.
    QByteArray m_pending;
    QList<TOutMessage> m_held;
    // Server: what went plain to a silent client, to go again framed if it
    // turns out to be a copy.
    QList<TOutMessage> m_sentUnknown;
    QList<TQueued> m_queue;
    int m_batch = 0;
    std::optional<qint64> m_lastWrite;
};

// The framed form of a message the window sends.
QByteArray Framed(const TOutMessage& message);
// The framed form of plain bytes of one send: each message of them
// followed by FrameEnd.
QByteArray Framed(const QByteArray& plain);
// The messages of one send's plain bytes: a chat line whole, anything else
// cut into seven-byte pieces.
QList<QByteArray> SplitMessages(const QByteArray& plain);
