// SPDX-License-Identifier: GPL-3.0-or-later

#include "net/protocol.h"

#include "files/codec.h"
#include "files/integer.h"

#include <QStringView>

#include <algorithm>
#include <bit>
#include <cstdint>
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

QByteArray StampedMessage(const QByteArray& plain, TStamp stamp)
{
    QByteArray text = plain;
    text += ' ';
    text += QByteArray::number(stamp.Game);
    text += ' ';
    text += QByteArray::number(stamp.Step);
    return text;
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

namespace
{

// A number of a stamp: one to nine decimal digits.
std::optional<std::int32_t> stampNumber(const char* text, qsizetype size)
{
    if (size < 1 || size > 9 || !allDigits(text, size))
        return std::nullopt;
    std::int32_t value = 0;
    for (qsizetype i = 0; i < size; ++i)
        value = value * 10 + (text[i] - '0');
    return value;
}

// What follows the seven characters of a framed action: nothing, or a
// blank, the game, a blank and the step. False when it is anything else.
bool readStamp(const char* data, qsizetype size, std::optional<TStamp>& stamp)
{
    if (size == kPeerMessageSize)
        return true;
    const char* text = data + kPeerMessageSize;
    const qsizetype length = size - kPeerMessageSize;
    if (text[0] != ' ')
        return false;
    const void* blank = std::memchr(text + 1, ' ', size_t(length - 1));
    if (!blank)
        return false;
    const qsizetype split = static_cast<const char*>(blank) - text;
    const std::optional<std::int32_t> game = stampNumber(text + 1, split - 1);
    const std::optional<std::int32_t> step = stampNumber(text + split + 1, length - split - 1);
    if (!game || !step)
        return false;
    stamp = TStamp {*game, *step};
    return true;
}

void parseClientFrame(QList<TPeerMessage>& messages, const char* data, qsizetype size)
{
    if (data[0] == '[') {
        messages.append(chat(data, size));
        return;
    }
    std::optional<TStamp> stamp;
    if (size < kPeerMessageSize || !readStamp(data, size, stamp))
        return;
    TPeerMessage message;
    if (data[0] == '1')
        message = parseMove(data);
    else if (const std::optional<TPeerMessageKind> kind = controlCode(data))
        message = control(*kind);
    else if (stamp && std::memcmp(data, RejectCode, kPeerMessageSize) == 0)
        message = control(TPeerMessageKind::Reject);
    else
        return;
    message.Stamp = stamp;
    messages.append(std::move(message));
}

void parseServerFrame(QList<TPeerMessage>& messages, const char* data, qsizetype size)
{
    std::optional<TStamp> stamp;
    if (data[0] == '[')
        messages.append(chat(data, size));
    else if (size >= kPeerMessageSize && data[0] == '1' && readStamp(data, size, stamp)) {
        messages.append(parseMove(data));
        messages.last().Stamp = stamp;
    }
}

// Where the first FrameEnd lies among the first `size` bytes (at most 8),
// or `size` when there is none. Eight bytes are looked at in one word.
qsizetype firstFrameEnd(const char* data, qsizetype size)
{
    static_assert(FrameEnd == 0x0a);
    if constexpr (std::endian::native == std::endian::little) {
        if (size == 8) {
            std::uint64_t word;
            std::memcpy(&word, data, 8);
            const std::uint64_t x = word ^ 0x0a0a0a0a0a0a0a0aULL;
            // The lowest byte of x that is zero marks the first end.
            const std::uint64_t zero = (x - 0x0101010101010101ULL) & ~x & 0x8080808080808080ULL;
            return zero ? std::countr_zero(zero) / 8 : 8;
        }
    }
    qsizetype at = 0;
    while (at < size && data[at] != FrameEnd)
        ++at;
    return at;
}

template<bool Server>
qsizetype parseFrames(QList<TPeerMessage>& messages, const char* data, qsizetype size)
{
    messages.reserve(messages.size() + size / (kPeerMessageSize + 1) + 1);
    qsizetype at = 0;
    while (at < size) {
        // Most frames are a move or a code: a short look finds their end
        // before a search is worth starting.
        const char* frame = data + at;
        const qsizetype left = size - at;
        const qsizetype shortLook = std::min<qsizetype>(left, kPeerMessageSize + 1);
        qsizetype frameSize = firstFrameEnd(frame, shortLook);
        if (frameSize == shortLook) {
            const void* end = std::memchr(frame + shortLook, FrameEnd, size_t(left - shortLook));
            frameSize = end ? static_cast<const char*>(end) - frame : left;
        }
        if (frameSize > kMaxFrameSize)
            return -1;
        if (frameSize == left)
            return at; // unfinished
        if (frameSize > 0) {
            if constexpr (Server)
                parseServerFrame(messages, frame, frameSize);
            else
                parseClientFrame(messages, frame, frameSize);
        }
        at += frameSize + 1;
    }
    return size;
}

} // namespace

qsizetype ParseClientFrames(QList<TPeerMessage>& messages, const char* data, qsizetype size)
{
    return parseFrames<false>(messages, data, size);
}

qsizetype ParseServerFrames(QList<TPeerMessage>& messages, const char* data, qsizetype size)
{
    return parseFrames<true>(messages, data, size);
}
