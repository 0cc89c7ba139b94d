// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "net/peerlink.h"
#include "net/protocol.h"

#include <QByteArray>
#include <QList>

#include <optional>

// One game on two boards. Between two copies of the program the server's
// order of game actions is the game: every new game, half-move and Undo is
// stamped with the game of the connection it was made in and the number of
// actions of that game before it (TStamp), and both ends count the same
// actions.
//
// - The server makes the client's half-move only when its stamp is the
//   server's count, that is, when it was made on the position the server
//   still has; one that crossed an action of the server's (a half-move, an
//   Undo, a new game) is rejected with RejectCode and its stamp.
// - The client makes every action of the server's. Its own half-move stays
//   pending until the server's next action shows whether the server made
//   it: an action stamped one past it confirms it, an action stamped as it
//   (or a rejection) means the server never did, and the client takes its
//   half-move back first (TakeBack), so that both boards are the server's.
//
// With a peer that speaks the plain protocol nothing is stamped or checked:
// it keeps the plain protocol, its races included.
class TLockstep
{
public:
    explicit TLockstep(TPeerRole role);

    // The stamp of a message this window sends, counted as the action it is
    // (a new game, a half-move or an Undo); none for anything else.
    std::optional<TStamp> sent(const QByteArray& plain);

    // What the window is to act on for one message of the peer's, in order;
    // `copy` while the peer is known to be a copy of this program. Replies
    // for the peer are appended to `replies`.
    QList<TPeerMessage> received(const TPeerMessage& message, bool copy, QList<TOutMessage>& replies);

    // Server: the window made the peer's half-move just passed on to it, or
    // refused it. A copy is told of a refusal.
    void settled(const TPeerMessage& move, bool made, bool copy, QList<TOutMessage>& replies);

    // For inspection: the game and the count of its actions as this end
    // has them, and the client's half-move waiting for the server's word.
    TStamp stamp() const { return m_stamp; }
    std::optional<TStamp> pending() const { return m_pending; }

private:
    QList<TPeerMessage> receivedByServer(const TPeerMessage& message, bool copy, QList<TOutMessage>& replies);
    QList<TPeerMessage> receivedByClient(const TPeerMessage& message, bool copy);
    // Counts an action made at `stamp` and returns that stamp.
    TStamp count(TPeerMessageKind kind);

    TPeerRole m_role;
    TStamp m_stamp;
    std::optional<TStamp> m_pending;
};
