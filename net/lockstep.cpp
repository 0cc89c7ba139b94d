// SPDX-License-Identifier: GPL-3.0-or-later

#include "net/lockstep.h"

#include <cstring>

namespace
{

bool isAction(TPeerMessageKind kind)
{
    return kind == TPeerMessageKind::NewGame || kind == TPeerMessageKind::Move || kind == TPeerMessageKind::Undo;
}

// The kind of action a message of this window's is; Chat for anything that
// is none.
TPeerMessageKind actionOf(const QByteArray& plain)
{
    if (plain.size() != kPeerMessageSize)
        return TPeerMessageKind::Chat;
    if (plain.startsWith('1'))
        return TPeerMessageKind::Move;
    if (std::memcmp(plain.constData(), NewGameCode, kPeerMessageSize) == 0)
        return TPeerMessageKind::NewGame;
    if (std::memcmp(plain.constData(), UndoCode, kPeerMessageSize) == 0)
        return TPeerMessageKind::Undo;
    return TPeerMessageKind::Chat;
}

TTakeBackReason crossedBy(TPeerMessageKind kind)
{
    switch (kind) {
    case TPeerMessageKind::Undo:
        return TTakeBackReason::PeerUndid;
    case TPeerMessageKind::NewGame:
        return TTakeBackReason::PeerNewGame;
    default:
        return TTakeBackReason::PeerMoved;
    }
}

TPeerMessage takeBack(TTakeBackReason reason)
{
    TPeerMessage message;
    message.Kind = TPeerMessageKind::TakeBack;
    message.Reason = reason;
    return message;
}

} // namespace

TLockstep::TLockstep(TPeerRole role)
    : m_role(role)
{
}

TStamp TLockstep::count(TPeerMessageKind kind)
{
    const TStamp at = m_stamp;
    if (kind == TPeerMessageKind::NewGame)
        m_stamp = {m_stamp.Game + 1, 0};
    else
        ++m_stamp.Step;
    return at;
}

std::optional<TStamp> TLockstep::sent(const QByteArray& plain)
{
    const TPeerMessageKind kind = actionOf(plain);
    if (!isAction(kind))
        return std::nullopt;
    const TStamp at = count(kind);
    if (m_role == TPeerRole::Client && kind == TPeerMessageKind::Move)
        m_pending = at;
    return at;
}

QList<TPeerMessage> TLockstep::received(const TPeerMessage& message, bool copy, QList<TOutMessage>& replies)
{
    return m_role == TPeerRole::Server ? receivedByServer(message, copy, replies)
                                       : receivedByClient(message, copy);
}

QList<TPeerMessage> TLockstep::receivedByServer(
    const TPeerMessage& message, bool copy, QList<TOutMessage>& replies)
{
    if (message.Kind != TPeerMessageKind::Move || !copy)
        return {message};
    // A copy's half-move that no longer fits is not made; a copy always
    // stamps its half-moves.
    if (!message.Stamp)
        return {};
    if (!(*message.Stamp == m_stamp)) {
        replies.append({RejectCode, message.Stamp});
        return {};
    }
    return {message};
}

void TLockstep::settled(const TPeerMessage& move, bool made, bool copy, QList<TOutMessage>& replies)
{
    if (made)
        count(TPeerMessageKind::Move);
    else if (copy && move.Stamp)
        replies.append({RejectCode, move.Stamp});
}

QList<TPeerMessage> TLockstep::receivedByClient(const TPeerMessage& message, bool copy)
{
    if (message.Kind == TPeerMessageKind::Reject) {
        if (!m_pending || !message.Stamp || !(*message.Stamp == *m_pending))
            return {}; // one taken back already, or none of ours
        m_stamp = *m_pending;
        m_pending.reset();
        return {takeBack(TTakeBackReason::Refused), };
    }
    if (!isAction(message.Kind))
        return {message};

    QList<TPeerMessage> forWindow;
    if (copy) {
        // A plain message of a copy (sent before its switch) was made on
        // what the server had of ours: nothing of what this side holds back
        // until the switch.
        const TStamp at = message.Stamp.value_or(m_pending ? *m_pending : m_stamp);
        if (m_pending && at == *m_pending) {
            forWindow.append(takeBack(crossedBy(message.Kind)));
            m_pending.reset();
        } else if (m_pending && at.Game == m_pending->Game && at.Step == m_pending->Step + 1) {
            m_pending.reset();
        }
        // The server's count is the game's.
        m_stamp = at;
    } else {
        m_pending.reset();
    }
    count(message.Kind);
    forWindow.append(message);
    return forWindow;
}
