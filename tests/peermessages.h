// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "net/protocol.h"

#include <QStringList>

// A message from the peer in a few words, for comparing lists of them.
inline QString describeKind(const TPeerMessage& message);

// With a stamp: "move 1525401 @1.0".
inline QString describe(const TPeerMessage& message)
{
    QString text = describeKind(message);
    // The stamp is optional, and its presence shows in the text: equal messages, one stamped and
    // one not, compare as different.
    if (message.Stamp)
        text += QStringLiteral(" @%1.%2").arg(message.Stamp->Game).arg(message.Stamp->Step);
    return text;
}

inline QString describeKind(const TPeerMessage& message)
{
    switch (message.Kind) {
    case TPeerMessageKind::Chat:
        // Latin-1 gives each byte value its own character, so bytes that are not valid UTF-8 stay
        // distinguishable.
        return QStringLiteral("chat ") + QString::fromLatin1(message.Bytes);
    case TPeerMessageKind::Move:
        // Built again from the parsed squares and count, so the text shows what the parser
        // understood.
        return QStringLiteral("move ")
            + QString::fromLatin1(MoveMessage(message.Move.From, message.Move.To, message.Move.Taken));
    case TPeerMessageKind::NewGame:
        return QStringLiteral("new game");
    case TPeerMessageKind::ServerWhite:
        return QStringLiteral("server white");
    case TPeerMessageKind::ServerBlack:
        return QStringLiteral("server black");
    case TPeerMessageKind::Undo:
        return QStringLiteral("undo");
    case TPeerMessageKind::BadNumber:
        return QStringLiteral("bad ") + QString::fromLatin1(message.Bytes);
    case TPeerMessageKind::Reject:
        return QStringLiteral("reject");
    case TPeerMessageKind::TakeBack:
        // The reason appears as its enum number, so renumbering the enum changes this text.
        return QStringLiteral("take back %1").arg(int(message.Reason));
    }
    // Reached only by a kind with no case above; a stamp would still be appended to the empty
    // text.
    return {};
}

inline QStringList describe(const QList<TPeerMessage>& messages)
{
    QStringList out;
    for (const TPeerMessage& m : messages)
        out << describe(m);
    return out;
}
