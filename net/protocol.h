// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "game/board.h"
#include "game/moves.h"
#include "net/wirecodes.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <cstdint>
#include <optional>

// The two ends of a connection.
enum class TPeerRole { Server, Client };

// The seven ASCII characters of a move sent to the peer: "1", the source
// file and rank, the destination file and rank (one digit each, in the
// board's own coordinates), and the count of pieces in two digits.
QByteArray MoveMessage(TSquare from, TSquare to, int taken);

// A chat line as sent: the stamp ("[14:05:09"), the sender's marker ("]
// Сервер: " or "] Клиент: ") and the typed text, in Windows-1251 with no
// line end. A character the code page lacks goes out as "?".
QByteArray ChatMessage(const QString& stamp, bool fromServer, const QString& text);

// Between two copies of the program every game action carries what it
// applies to: the game of the connection (counted from 1 by the new games
// the server announced on it) and how many actions of that game (half-moves
// and moves taken back) came before it.
struct TStamp {
    std::int32_t Game = 0;
    std::int32_t Step = 0;
    friend bool operator==(const TStamp&, const TStamp&) = default;
};

// Why a half-move of this window's is taken back again.
enum class TTakeBackReason {
    PeerUndid, // the peer took back a half-move first
    PeerNewGame, // the peer started a new game first
    PeerMoved, // the peer made a half-move first
    Refused, // the peer refused it
};

enum class TPeerMessageKind {
    Chat, // Bytes: the whole chat line, Windows-1251
    Move, // Move: the squares and count as received, not range-checked
    NewGame,
    ServerWhite,
    ServerBlack,
    Undo,
    // A move whose digits do not convert. Bytes: its seven bytes; BadText:
    // the one- or two-character text that is not a number.
    BadNumber,
    Reject, // client: the half-move with Stamp was not made by the server
    // Not on the wire: this window's last half-move, which the peer never
    // accepted, is to be taken back (Reason says why) before what follows.
    TakeBack,
};

// One thing a read from the peer asks the window to do.
struct TPeerMessage {
    TPeerMessageKind Kind = TPeerMessageKind::Chat;
    QByteArray Bytes;
    TMove Move;
    QByteArray BadText;
    // The stamp a framed game action came with; none in the plain protocol.
    std::optional<TStamp> Stamp;
    TTakeBackReason Reason = TTakeBackReason::Refused;
};
Q_DECLARE_TYPEINFO(TPeerMessage, Q_RELOCATABLE_TYPE);

// The parsers turn the bytes of one read into the messages they hold, in
// order. `pending` belongs to the connection: it holds the start of a move or
// code cut off at the end of one read, to be completed by the next; forget
// it when the connection ends.
//
// A read (with the pending bytes put before it) that begins with "[" is one chat
// line. Otherwise the client cuts it into seven-byte pieces: moves and
// control codes are taken, anything else is skipped, and a piece beginning
// with "[" makes the rest one chat line, so that a chat line sent right
// behind a move is never read as moves. The server takes only a move at the
// start of the read and ignores the rest. A move that does not convert ends
// the list with BadNumber and drops what follows it.
QList<TPeerMessage> ParseClientRead(QByteArray& pending, const QByteArray& read);
QList<TPeerMessage> ParseServerRead(QByteArray& pending, const QByteArray& read);

// Between two copies of the program every message travels in a frame
// (wirecodes.h).

// The frame of a game action between two copies: its seven characters, a
// blank, the game and the step in decimal ("1525401 1 0").
QByteArray StampedMessage(const QByteArray& plain, TStamp stamp);

// Appends the messages of the whole frames in `data` to `messages`: a chat
// line (it begins with "["), a move, or on the client a control code or a
// rejection; a move or code may carry a stamp. A frame that is none of
// these adds nothing, a move that does not convert adds BadNumber. Returns where the unfinished frame at the end begins
// (`size` when there is none), or -1 when a frame outgrows kMaxFrameSize;
// the messages before it are appended.
qsizetype ParseClientFrames(QList<TPeerMessage>& messages, const char* data, qsizetype size);
qsizetype ParseServerFrames(QList<TPeerMessage>& messages, const char* data, qsizetype size);
// One frame's message, without its FrameEnd, appended as above.
void ParseClientFrame(QList<TPeerMessage>& messages, const char* data, qsizetype size);
void ParseServerFrame(QList<TPeerMessage>& messages, const char* data, qsizetype size);
