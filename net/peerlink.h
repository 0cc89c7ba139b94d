// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "net/protocol.h"

#include <QByteArray>
#include <QList>

// Two copies of this program frame their messages, so that a chat line and
// a move sent back to back stay two messages however TCP joins or cuts
// them; with any other peer the bytes stay those of the plain protocol.
//
// How two copies find each other, one direction at a time:
// - Server to client. The server's first colour code on a connection
//   carries AnnounceCode right behind it, in the same write; a plain client
//   skips it as it skips any code it does not know. A client that finds it
//   there answers with AnswerCode and frames everything it sends from then
//   on. A server that gets AnswerCode as the client's very first bytes
//   frames what it receives after them, sends AcknowledgeCode and frames
//   everything it sends after that; the client frames what it receives
//   after AcknowledgeCode.
// - Until it knows, each side holds back what could swallow the other's
//   code: the client all it sends (it learns at the server's colour code,
//   which every server sends at once), the server its chat lines and what
//   follows them (it learns at the client's first bytes). A peer that stays
//   silent is taken for a plain one after AnswerWaitMs, so that a plain
//   client gets the server's greeting in time; an answer later than that
//   still frames the client's direction, and the server's stays plain.
//
// A frame is one message followed by FrameEnd (net/protocol.h). A chat
// line's text never holds FrameEnd: one typed into it goes out as a blank.
inline constexpr char AnnounceCode[] = "2000010";
inline constexpr char AnswerCode[] = "2000011";
inline constexpr char AcknowledgeCode[] = "2000012";
inline constexpr int AnswerWaitMs = 5000;

enum class TPeerRole { Server, Client };

// The protocol state of one connection, seen from one end. Pure: it is fed
// the bytes read and the bytes the window sends, and says what goes on the
// wire and what the window must act on.
class TPeerLink
{
public:
    explicit TPeerLink(TPeerRole role);

    struct TRead {
        // What the window acts on, in order.
        QList<TPeerMessage> Messages;
        // Bytes to send to the peer at once, before the window acts.
        QByteArray Reply;
        // Learnt just now: the peer speaks the plain protocol only.
        bool PeerIsPlain = false;
        // The peer's frame outgrew kMaxFrameSize: end the connection.
        bool TooLong = false;
    };
    TRead read(const QByteArray& bytes);

    // What to write for the bytes the window sends (one message, or
    // several back to back in their plain form); empty while held back.
    QByteArray send(const QByteArray& plain);

    // The peer has not said which protocol it speaks in time: from now on
    // it is a plain one. Gives what was held back, to be sent now.
    QByteArray answerWaitOver();
    // True while something waits for the peer's first word, so that the
    // caller runs the answer clock.
    bool awaitsAnswer() const;

    bool readsFramed() const { return m_in == TIn::Framed; }
    bool writesFramed() const { return m_out == TOut::Framed; }

private:
    enum class TIn {
        Undecided, // server: the client's first bytes decide
        Plain,
        AwaitingAcknowledge, // client: answered, the server's switch to come
        Framed,
    };
    enum class TOut {
        Unannounced, // server: no colour code sent yet
        Undecided, // the peer's first word awaited; something may be held
        Plain,
        Framed,
    };

    TRead readAsServer(QByteArray all);
    TRead readAsClient(QByteArray all);
    void readFrames(const QByteArray& all, qsizetype at, TRead& result);
    // Sends what was held back in the form now decided.
    QByteArray releaseHeld();
    QByteArray announce(const QByteArray& plain);

    TPeerRole m_role;
    TIn m_in;
    TOut m_out;
    // Client: the server's colour code was the last whole piece of a read;
    // the next piece tells whether the announcement follows it.
    bool m_colourJustSeen = false;
    QByteArray m_pending;
    QList<QByteArray> m_held;
};

// The framed form of bytes the window sends: each message of them followed
// by FrameEnd.
QByteArray Framed(const QByteArray& plain);
