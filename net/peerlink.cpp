// SPDX-License-Identifier: GPL-3.0-or-later

#include "net/peerlink.h"

#include <algorithm>
#include <cstring>

namespace
{

bool isCode(const char* piece, const char* code)
{
    return std::memcmp(piece, code, kPeerMessageSize) == 0;
}

bool isColour(const char* piece)
{
    return isCode(piece, ServerWhiteCode) || isCode(piece, ServerBlackCode);
}

// True when the bytes could still grow into the code.
bool beginsCode(const char* data, qsizetype size, const char* code)
{
    return size < kPeerMessageSize && std::memcmp(data, code, size_t(size)) == 0;
}

// The server's switch as it is written: FrameEnd, then AcknowledgeCode.
QByteArray acknowledgement()
{
    return FrameEnd + QByteArray(AcknowledgeCode);
}

bool isChat(const QByteArray& plain)
{
    return plain.startsWith('[');
}

// A copy of the bytes of its own: a read's bytes may not outlive it.
QByteArray kept(const char* data, qsizetype size)
{
    return QByteArray(data, size);
}

} // namespace

QList<QByteArray> SplitMessages(const QByteArray& plain)
{
    if (isChat(plain))
        return {plain};
    QList<QByteArray> messages;
    messages.reserve(plain.size() / kPeerMessageSize + 1);
    for (qsizetype at = 0; at < plain.size(); at += kPeerMessageSize)
        messages.append(plain.mid(at, kPeerMessageSize));
    return messages;
}

QByteArray Framed(const TOutMessage& message)
{
    QByteArray framed;
    if (isChat(message.Plain)) {
        framed.reserve(message.Plain.size() + 1);
        framed = message.Plain;
        framed.replace(FrameEnd, ' ');
    } else if (message.Stamp) {
        framed = StampedMessage(message.Plain, *message.Stamp);
    } else {
        framed = message.Plain;
    }
    framed += FrameEnd;
    return framed;
}

QByteArray Framed(const QByteArray& plain)
{
    QByteArray framed;
    framed.reserve(plain.size() + plain.size() / kPeerMessageSize + 1);
    for (const QByteArray& message : SplitMessages(plain))
        framed += Framed(TOutMessage {message, std::nullopt});
    return framed;
}

TPeerLink::TPeerLink(TPeerRole role, qint64 now, int answerWaitMs)
    : m_role(role)
    , m_answerWaitMs(answerWaitMs)
    , m_in(TIn::Undecided)
    , m_out(role == TPeerRole::Server ? TOut::Unannounced : TOut::Holding)
{
    // The server's greeting comes at once: a client waits for it from the
    // start. The server's clock starts with its announcement.
    if (role == TPeerRole::Client)
        m_answerDeadline = now + answerWaitMs;
}

TPeerLink::TRead TPeerLink::read(const QByteArray& bytes, qint64 now)
{
    QByteArray all = m_pending.isEmpty() ? bytes : m_pending + bytes;
    m_pending.clear();
    return m_role == TPeerRole::Server ? readAsServer(std::move(all), now) : readAsClient(std::move(all), now);
}

TPeerLink::TRead TPeerLink::readAsServer(QByteArray all, qint64)
{
    TRead result;
    if (m_in == TIn::Undecided) {
        if (beginsCode(all.constData(), all.size(), AnswerCode)) {
            m_pending = kept(all.constData(), all.size());
            return result;
        }
        m_answerDeadline.reset();
        if (all.startsWith(AnswerCode)) {
            m_in = TIn::Framed;
            m_peerIsCopy = true;
            // The switch goes before whatever is still queued; that and
            // what was held go framed, and need no spacing any more.
            // The switch goes first; behind it what the client was sent
            // plain while it was silent, which a copy drops, then what is
            // still queued and what was held, all framed.
            m_out = TOut::Framed;
            for (qsizetype i = m_sentUnknown.size() - 1; i >= 0; --i)
                m_queue.prepend({{}, m_sentUnknown[i], false, ++m_batch});
            m_sentUnknown.clear();
            queueRaw(acknowledgement(), true);
            releaseHeld();
            readFrames(all, kPeerMessageSize, result);
            return result;
        }
        m_in = TIn::Plain;
        decidePlain(&result);
    }
    if (m_in == TIn::Framed)
        readFrames(all, 0, result);
    else
        readPlain(all, result);
    return result;
}

TPeerLink::TRead TPeerLink::readAsClient(QByteArray all, qint64)
{
    TRead result;
    switch (m_in) {
    case TIn::Framed:
        readFrames(all, 0, result);
        break;
    case TIn::Plain:
        readPlain(all, result);
        break;
    case TIn::AwaitingAcknowledge:
        readAwaitingAcknowledge(all, result);
        break;
    case TIn::Undecided:
        readUndecided(all, result);
        break;
    }
    return result;
}

// The read is cut into seven-byte pieces from its start, as the plain
// parser cuts it. A copy's greeting is its colour code, the half-moves of
// a game it hands over, and the announcement; anything else behind the
// colour is a plain server's.
void TPeerLink::readUndecided(const QByteArray& all, TRead& result)
{
    const char* data = all.constData();
    const qsizetype size = all.size();
    for (qsizetype at = 0; at < size; at += kPeerMessageSize) {
        const char* piece = data + at;
        const qsizetype left = size - at;
        if (m_colourJustSeen) {
            if (left >= kPeerMessageSize && isCode(piece, AnnounceCode)) {
                readPlain(all.left(at), result);
                m_colourJustSeen = false;
                m_answerDeadline.reset();
                m_in = TIn::AwaitingAcknowledge;
                m_peerIsCopy = true;
                queueRaw(AnswerCode, true);
                readAwaitingAcknowledge(all.mid(at + kPeerMessageSize), result);
                return;
            }
            if (piece[0] == '1')
                continue; // a half-move handed over, or the start of one
            if (left >= kPeerMessageSize || !beginsCode(piece, left, AnnounceCode)) {
                decidePlain(&result);
                readPlain(all, result);
                return;
            }
            break; // the announcement may be cut off: the next read tells
        }
        if (piece[0] == '[' || left < kPeerMessageSize)
            break;
        m_colourJustSeen = isColour(piece);
    }
    readPlain(all, result);
}

// Between its greeting and the switch, a copy sends nothing but what it
// sends again, framed, right after the switch: plain bytes there are
// dropped, and the first FrameEnd begins the switch (plain data never holds
// one).
void TPeerLink::readAwaitingAcknowledge(const QByteArray& all, TRead& result)
{
    const QByteArray switchBytes = acknowledgement();
    qsizetype from = 0;
    for (;;) {
        const qsizetype end = all.indexOf(FrameEnd, from);
        if (end < 0)
            return;
        const qsizetype left = all.size() - end;
        if (left < switchBytes.size() && switchBytes.startsWith(QByteArrayView(all).sliced(end))) {
            m_pending = kept(all.constData() + end, left);
            return;
        }
        if (QByteArrayView(all).sliced(end).startsWith(switchBytes)) {
            m_in = TIn::Framed;
            m_out = TOut::Framed;
            releaseHeld();
            readFrames(all, end + switchBytes.size(), result);
            return;
        }
        from = end + 1; // a stray line feed
    }
}

void TPeerLink::readPlain(const QByteArray& all, TRead& result)
{
    result.Messages
        += m_role == TPeerRole::Server ? ParseServerRead(m_pending, all) : ParseClientRead(m_pending, all);
}

void TPeerLink::readFrames(const QByteArray& all, qsizetype at, TRead& result)
{
    const qsizetype size = all.size() - at;
    const char* data = all.constData() + at;
    const qsizetype unfinished = m_role == TPeerRole::Server
        ? ParseServerFrames(result.Messages, data, size)
        : ParseClientFrames(result.Messages, data, size);
    if (unfinished < 0)
        result.TooLong = true;
    else if (unfinished < size)
        m_pending = kept(data + unfinished, size - unfinished);
}

void TPeerLink::decidePlain(TRead* result)
{
    m_in = TIn::Plain;
    m_colourJustSeen = false;
    m_answerDeadline.reset();
    m_sentUnknown.clear();
    // A server that never announced itself has nothing to tell.
    const bool announced = m_out != TOut::Unannounced;
    const bool held = m_out == TOut::Holding;
    m_out = TOut::Plain;
    if (held)
        releaseHeld();
    if (result && announced)
        result->PeerIsPlain = true;
}

void TPeerLink::send(const QList<TOutMessage>& messages, qint64 now)
{
    if (messages.isEmpty())
        return;
    if (m_out == TOut::Unannounced && announce(messages, now))
        return;
    if (m_out == TOut::Holding) {
        m_held += messages;
        return;
    }
    const int batch = ++m_batch;
    for (const TOutMessage& message : messages)
        m_queue.append({{}, message, false, batch});
}

// The server's greeting: the send that holds its first colour code (and a
// game handed over behind it), with the announcement at its end, in one
// write. After that, all is held until the client's first word.
bool TPeerLink::announce(const QList<TOutMessage>& messages, qint64 now)
{
    const auto colour = std::find_if(messages.begin(), messages.end(), [](const TOutMessage& m) {
        return m.Plain.size() == kPeerMessageSize && isColour(m.Plain.constData());
    });
    if (colour == messages.end())
        return false;
    const int batch = ++m_batch;
    for (const TOutMessage& message : messages)
        m_queue.append({{}, message, false, batch});
    m_queue.append({AnnounceCode, {}, true, batch});
    m_out = TOut::Holding;
    m_answerDeadline = now + m_answerWaitMs;
    return true;
}

bool TPeerLink::tick(qint64 now)
{
    if (!m_answerDeadline || now < *m_answerDeadline)
        return false;
    m_answerDeadline.reset();
    if (m_role == TPeerRole::Server) {
        // A silent client gets what was held in the form every client
        // reads; its answer may still come.
        if (m_out == TOut::Holding) {
            m_out = TOut::PlainUnknown;
            releaseHeld();
        }
        return false;
    }
    if (m_in != TIn::Undecided)
        return false;
    decidePlain(nullptr);
    return true;
}

QList<QByteArray> TPeerLink::takeWrites(qint64 now)
{
    QList<QByteArray> writes;
    while (!m_queue.isEmpty()) {
        if (spacedNow() && m_lastWrite && now < *m_lastWrite + PlainSpacingMs)
            break;
        const int batch = m_queue.constFirst().Batch;
        QByteArray bytes;
        while (!m_queue.isEmpty() && m_queue.constFirst().Batch == batch) {
            const TQueued queued = m_queue.takeFirst();
            bytes += queued.IsRaw ? queued.Raw : form(queued.Message);
            if (m_out == TOut::PlainUnknown && !queued.IsRaw)
                m_sentUnknown.append(queued.Message);
        }
        writes.append(bytes);
        m_lastWrite = now;
    }
    return writes;
}

std::optional<qint64> TPeerLink::wakeAt() const
{
    std::optional<qint64> at = m_answerDeadline;
    if (spacedNow() && m_lastWrite) {
        const qint64 next = *m_lastWrite + PlainSpacingMs;
        at = at ? std::min(*at, next) : next;
    }
    return at;
}

void TPeerLink::queueRaw(const QByteArray& bytes, bool first)
{
    const TQueued queued {bytes, {}, true, ++m_batch};
    if (first)
        m_queue.prepend(queued);
    else
        m_queue.append(queued);
}

void TPeerLink::releaseHeld()
{
    for (const TOutMessage& message : std::as_const(m_held))
        m_queue.append({{}, message, false, ++m_batch});
    m_held.clear();
}

// A peer that may speak only the plain protocol reads as bytes arrive and
// takes a whole read for one chat line: each write of the window's waits
// for the one before it to be read on its own.
bool TPeerLink::spacedNow() const
{
    return !m_queue.isEmpty() && !m_queue.constFirst().IsRaw
        && (m_out == TOut::Plain || m_out == TOut::PlainUnknown);
}

QByteArray TPeerLink::form(const TOutMessage& message) const
{
    if (m_out == TOut::Framed)
        return Framed(message);
    // A client that turns out to be a copy looks for FrameEnd in what it
    // reads before the switch.
    if (m_out == TOut::PlainUnknown && isChat(message.Plain)) {
        QByteArray plain = message.Plain;
        plain.replace(FrameEnd, ' ');
        return plain;
    }
    return message.Plain;
}
