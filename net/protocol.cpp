// SPDX-License-Identifier: GPL-3.0-or-later

#include "net/protocol.h"

#include "files/codec.h"
#include "files/integer.h"

#include <QStringView>

#include <cstring>
#include <optional>

namespace
{

// The decimal value of one or two bytes of a move, by the same rules as
// every other number the program reads. The bytes are widened one to one;
// anything that is not ASCII fails anyway.
std::optional<std::int32_t> convert(const char* text, qsizetype size)
{
    char16_t wide[2] = {};
    for (qsizetype i = 0; i < size; ++i)
        wide[i] = static_cast<unsigned char>(text[i]);
    return ParseInt32(QStringView(wide, size));
}

bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

bool allDigits(const char* text, qsizetype size)
{
    for (qsizetype i = 0; i < size; ++i)
        if (!isDigit(text[i]))
            return false;
    return true;
}

// The seven bytes at `piece` (the first is "1") as a move, or BadNumber
// naming the first text that does not convert. All five are converted
// before the move is handed on.
TPeerMessage parseMove(const char* piece)
{
    // Six digits, as every move the program sends: nothing to look up.
    if (allDigits(piece + 1, kPeerMessageSize - 1)) {
        TPeerMessage move;
        move.Kind = TPeerMessageKind::Move;
        move.Move = {{piece[1] - '0', piece[2] - '0'}, {piece[3] - '0', piece[4] - '0'},
            (piece[5] - '0') * 10 + (piece[6] - '0')};
        return move;
    }

    struct TField {
        qsizetype offset, size;
    };
    static constexpr TField kFields[] = {{1, 1}, {2, 1}, {3, 1}, {4, 1}, {5, 2}};
    std::int32_t values[5] = {};
    for (int i = 0; i < 5; ++i) {
        const TField& field = kFields[i];
        const std::optional<std::int32_t> value = convert(piece + field.offset, field.size);
        if (!value) {
            TPeerMessage bad;
            bad.Kind = TPeerMessageKind::BadNumber;
            bad.Bytes = QByteArray(piece, kPeerMessageSize);
            bad.BadText = QByteArray(piece + field.offset, field.size);
            return bad;
        }
        values[i] = *value;
    }
    TPeerMessage move;
    move.Kind = TPeerMessageKind::Move;
    move.Move = {{values[0], values[1]}, {values[2], values[3]}, values[4]};
    return move;
}

TPeerMessage chat(const char* text, qsizetype size)
{
    TPeerMessage message;
    message.Kind = TPeerMessageKind::Chat;
    message.Bytes = QByteArray(text, size);
    return message;
}

TPeerMessage control(TPeerMessageKind kind)
{
    TPeerMessage message;
    message.Kind = kind;
    return message;
}

std::optional<TPeerMessageKind> controlCode(const char* piece)
{
    if (std::memcmp(piece, NewGameCode, kPeerMessageSize) == 0)
        return TPeerMessageKind::NewGame;
    if (std::memcmp(piece, ServerWhiteCode, kPeerMessageSize) == 0)
        return TPeerMessageKind::ServerWhite;
    if (std::memcmp(piece, ServerBlackCode, kPeerMessageSize) == 0)
        return TPeerMessageKind::ServerBlack;
    if (std::memcmp(piece, UndoCode, kPeerMessageSize) == 0)
        return TPeerMessageKind::Undo;
    return std::nullopt;
}

// The pending bytes and the new ones as one text; the pending ones are used up.
QByteArray joinPending(QByteArray& pending, const QByteArray& read)
{
    if (pending.isEmpty())
        return read;
    QByteArray joined = pending + read;
    pending.clear();
    return joined;
}

} // namespace

QByteArray MoveMessage(TSquare from, TSquare to, int taken)
{
    QByteArray message("1");
    for (int digit : {from.file, from.rank, to.file, to.rank})
        message += QByteArray::number(digit);
    if (taken < 10)
        message += '0';
    message += QByteArray::number(taken);
    return message;
}

QByteArray ChatMessage(const QString& stamp, bool fromServer, const QString& text)
{
    const QString marker = fromServer ? QStringLiteral("] Сервер: ") : QStringLiteral("] Клиент: ");
    return toCp1251(stamp + marker + text);
}

QList<TPeerMessage> ParseClientRead(QByteArray& pending, const QByteArray& read)
{
    const QByteArray all = joinPending(pending, read);
    const char* data = all.constData();
    const qsizetype size = all.size();
    QList<TPeerMessage> messages;
    if (size == 0)
        return messages;
    if (data[0] == '[') {
        messages.append(chat(data, size));
        return messages;
    }

    messages.reserve(size / kPeerMessageSize);
    qsizetype at = 0;
    for (; size - at >= kPeerMessageSize; at += kPeerMessageSize) {
        const char* piece = data + at;
        if (piece[0] == '[') {
            messages.append(chat(piece, size - at));
            return messages;
        }
        if (piece[0] == '1') {
            messages.append(parseMove(piece));
            if (messages.constLast().Kind == TPeerMessageKind::BadNumber)
                return messages;
        } else if (const std::optional<TPeerMessageKind> kind = controlCode(piece)) {
            messages.append(control(*kind));
        }
    }

    // What is left is shorter than a message. Only the start of a move or a
    // code can be finished by the next read; anything else is dropped.
    const qsizetype left = size - at;
    if (left > 0 && (data[at] == '1' || data[at] == '2') && allDigits(data + at, left))
        pending = QByteArray(data + at, left);
    return messages;
}

QList<TPeerMessage> ParseServerRead(QByteArray& pending, const QByteArray& read)
{
    const QByteArray all = joinPending(pending, read);
    const char* data = all.constData();
    const qsizetype size = all.size();
    QList<TPeerMessage> messages;
    if (size == 0)
        return messages;
    if (data[0] == '[') {
        messages.append(chat(data, size));
        return messages;
    }
    if (data[0] != '1')
        return messages;
    // One move per read: whatever follows it is ignored.
    if (size >= kPeerMessageSize)
        messages.append(parseMove(data));
    else if (allDigits(data, size))
        pending = QByteArray(data, size);
    return messages;
}

std::optional<TPeerMessage> ParseClientFrame(const char* data, qsizetype size)
{
    if (size > 0 && data[0] == '[')
        return chat(data, size);
    if (size != kPeerMessageSize)
        return std::nullopt;
    if (data[0] == '1')
        return parseMove(data);
    if (const std::optional<TPeerMessageKind> kind = controlCode(data))
        return control(*kind);
    return std::nullopt;
}

std::optional<TPeerMessage> ParseServerFrame(const char* data, qsizetype size)
{
    if (size > 0 && data[0] == '[')
        return chat(data, size);
    if (size == kPeerMessageSize && data[0] == '1')
        return parseMove(data);
    return std::nullopt;
}
