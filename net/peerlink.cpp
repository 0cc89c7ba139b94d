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

} // namespace

QByteArray Framed(const QByteArray& plain)
{
    QByteArray framed;
    if (plain.startsWith('[')) {
        framed.reserve(plain.size() + 1);
        framed = plain;
        framed.replace(FrameEnd, ' ');
        framed += FrameEnd;
        return framed;
    }
    framed.reserve(plain.size() + plain.size() / kPeerMessageSize + 1);
    for (qsizetype at = 0; at < plain.size(); at += kPeerMessageSize) {
        framed += QByteArrayView(plain).sliced(at, std::min<qsizetype>(kPeerMessageSize, plain.size() - at));
        framed += FrameEnd;
    }
    return framed;
}

TPeerLink::TPeerLink(TPeerRole role)
    : m_role(role)
    , m_in(role == TPeerRole::Server ? TIn::Undecided : TIn::Plain)
    , m_out(role == TPeerRole::Server ? TOut::Unannounced : TOut::Undecided)
{
}

TPeerLink::TRead TPeerLink::read(const QByteArray& bytes)
{
    QByteArray all = m_pending.isEmpty() ? bytes : m_pending + bytes;
    m_pending.clear();
    return m_role == TPeerRole::Server ? readAsServer(std::move(all)) : readAsClient(std::move(all));
}

TPeerLink::TRead TPeerLink::readAsServer(QByteArray all)
{
    TRead result;
    if (m_in == TIn::Undecided) {
        if (beginsCode(all.constData(), all.size(), AnswerCode)) {
            // A copy of its own: the read's bytes may not outlive it.
            m_pending = QByteArray(all.constData(), all.size());
            return result;
        }
        if (all.startsWith(AnswerCode)) {
            m_in = TIn::Framed;
            if (m_out == TOut::Undecided || m_out == TOut::Unannounced) {
                m_out = TOut::Framed;
                result.Reply = AcknowledgeCode + releaseHeld();
            }
            readFrames(all, kPeerMessageSize, result);
            return result;
        }
        m_in = TIn::Plain;
        if (m_out == TOut::Undecided) {
            result.Reply = releaseHeld();
            result.PeerIsPlain = true;
        }
        // Nothing to announce any more to a client that spoke first.
        m_out = TOut::Plain;
    }
    if (m_in == TIn::Framed)
        readFrames(all, 0, result);
    else
        result.Messages = ParseServerRead(m_pending, all);
    return result;
}

TPeerLink::TRead TPeerLink::readAsClient(QByteArray all)
{
    TRead result;
    if (m_in == TIn::Framed) {
        readFrames(all, 0, result);
        return result;
    }

    if (m_out != TOut::Undecided && m_in != TIn::AwaitingAcknowledge) {
        result.Messages = ParseClientRead(m_pending, all);
        return result;
    }

    // The plain part is cut into seven-byte pieces from its start, as the
    // plain parser cuts it; look there for the two places where the
    // protocol may change.
    const char* data = all.constData();
    const qsizetype size = all.size();
    qsizetype plainEnd = size;
    bool switching = false;
    const auto decide = [&](bool framed) {
        m_colourJustSeen = false;
        if (framed) {
            m_out = TOut::Framed;
            m_in = TIn::AwaitingAcknowledge;
            result.Reply = AnswerCode + releaseHeld();
        } else {
            m_out = TOut::Plain;
            result.Reply = releaseHeld();
            result.PeerIsPlain = true;
        }
    };
    qsizetype at = 0;
    for (; at < size; at += kPeerMessageSize) {
        const char* piece = data + at;
        const qsizetype left = size - at;
        if (m_colourJustSeen) {
            if (left >= kPeerMessageSize)
                decide(isCode(piece, AnnounceCode));
            else if (!beginsCode(piece, left, AnnounceCode))
                decide(false);
            // else: the announcement may be cut off; the next read tells.
        }
        if (piece[0] == '[' || left < kPeerMessageSize)
            break;
        if (m_out == TOut::Undecided && isColour(piece)) {
            m_colourJustSeen = true;
        } else if (m_in == TIn::AwaitingAcknowledge && isCode(piece, AcknowledgeCode)) {
            plainEnd = at;
            switching = true;
            break;
        }
    }
    // A colour code that ends the read has nothing behind it.
    if (m_colourJustSeen && at >= size)
        decide(false);

    result.Messages = ParseClientRead(m_pending, switching ? all.left(plainEnd) : all);
    if (switching) {
        m_pending.clear();
        m_in = TIn::Framed;
        readFrames(all, plainEnd + kPeerMessageSize, result);
    }
    return result;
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
        m_pending = QByteArray(data + unfinished, size - unfinished);
}

QByteArray TPeerLink::send(const QByteArray& plain)
{
    switch (m_out) {
    case TOut::Unannounced:
        return announce(plain);
    case TOut::Undecided:
        // Moves and codes cannot swallow the peer's word; a chat line can,
        // and nothing may overtake what is held.
        if (m_role == TPeerRole::Client || !m_held.isEmpty() || plain.startsWith('[')) {
            m_held.append(plain);
            return {};
        }
        return plain;
    case TOut::Plain:
        return plain;
    case TOut::Framed:
        return Framed(plain);
    }
    return plain;
}

QByteArray TPeerLink::announce(const QByteArray& plain)
{
    if (plain.startsWith('['))
        return plain;
    for (qsizetype at = 0; at + kPeerMessageSize <= plain.size(); at += kPeerMessageSize) {
        if (isColour(plain.constData() + at)) {
            m_out = TOut::Undecided;
            QByteArray announced = plain;
            announced.insert(at + kPeerMessageSize, AnnounceCode);
            return announced;
        }
    }
    return plain;
}

QByteArray TPeerLink::answerWaitOver()
{
    if (m_out != TOut::Undecided)
        return {};
    m_out = TOut::Plain;
    m_colourJustSeen = false;
    return releaseHeld();
}

bool TPeerLink::awaitsAnswer() const
{
    return m_out == TOut::Undecided;
}

QByteArray TPeerLink::releaseHeld()
{
    QByteArray out;
    for (const QByteArray& plain : std::as_const(m_held))
        out += m_out == TOut::Framed ? Framed(plain) : plain;
    m_held.clear();
    return out;
}
