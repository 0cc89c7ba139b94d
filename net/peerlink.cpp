// SPDX-License-Identifier: GPL-3.0-or-later

#include "net/peerlink.h"

#include "net/securesession.h"

#include <algorithm>
#include <cstring>
#include <new>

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

// The longest frame of the key exchange, with room to spare.
constexpr qsizetype kLongestExchangeFrame = 300;

TLinkFailure failureOf(TSecureSession::TFailure failure, TPeerRole role)
{
    switch (failure) {
    case TSecureSession::TFailure::None:
        return TLinkFailure::None;
    case TSecureSession::TFailure::Corrupted:
        return TLinkFailure::Corrupted;
    case TSecureSession::TFailure::WrongKey:
        return role == TPeerRole::Client ? TLinkFailure::WrongPassword : TLinkFailure::NotProven;
    }
    return TLinkFailure::Corrupted;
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

QByteArray FrameBody(const TOutMessage& message)
{
    if (isChat(message.Plain)) {
        QByteArray body = message.Plain;
        body.replace(FrameEnd, ' ');
        return body;
    }
    return message.Stamp ? StampedMessage(message.Plain, *message.Stamp) : message.Plain;
}

QByteArray Framed(const QByteArray& plain)
{
    QByteArray framed;
    framed.reserve(plain.size() + plain.size() / kPeerMessageSize + 1);
    for (const QByteArray& message : SplitMessages(plain))
        framed += FrameBody(TOutMessage {message, std::nullopt}) + FrameEnd;
    return framed;
}

TPeerLink::TPeerLink(TPeerRole role, qint64 now, int answerWaitMs, std::optional<QByteArray> password, int proofWaitMs)
    : m_role(role)
    , m_answerWaitMs(answerWaitMs)
    , m_proofWaitMs(proofWaitMs)
    , m_in(TIn::Undecided)
    , m_out(role == TPeerRole::Server ? TOut::Unannounced : TOut::Holding)
    , m_password(std::move(password))
{
    if (role == TPeerRole::Client) {
        // The server's greeting comes at once: a client waits for it from
        // the start. The server's clock starts with its announcement.
        m_answerDeadline = now + answerWaitMs;
    } else if (m_password) {
        // Nothing of the game before the password is proven: the first
        // word says so, and the clock for the proof runs from here.
        m_locked = true;
        m_out = TOut::Holding;
        queueRaw(AnnouncePasswordCode);
        m_proofDeadline = now + proofWaitMs;
    }
}

TPeerLink::~TPeerLink() = default;

TPeerLink::TPeerLink(const TPeerLink& other)
    : m_role(other.m_role)
    , m_answerWaitMs(other.m_answerWaitMs)
    , m_proofWaitMs(other.m_proofWaitMs)
    , m_in(other.m_in)
    , m_out(other.m_out)
    , m_peerIsCopy(other.m_peerIsCopy)
    , m_locked(other.m_locked)
    , m_passwordAsked(other.m_passwordAsked)
    , m_password(other.m_password)
    , m_session(other.m_session ? std::make_unique<TSecureSession>(*other.m_session) : nullptr)
    , m_answerDeadline(other.m_answerDeadline)
    , m_proofDeadline(other.m_proofDeadline)
    , m_colourJustSeen(other.m_colourJustSeen)
    , m_pending(other.m_pending)
    , m_held(other.m_held)
    , m_sentUnknown(other.m_sentUnknown)
    , m_queue(other.m_queue)
    , m_batch(other.m_batch)
    , m_lastWrite(other.m_lastWrite)
    , m_failed(other.m_failed)
{
}

TPeerLink& TPeerLink::operator=(const TPeerLink& other)
{
    if (this != &other) {
        this->~TPeerLink();
        new (this) TPeerLink(other);
    }
    return *this;
}

TPeerLink::TRead TPeerLink::read(const QByteArray& bytes, qint64 now)
{
    if (m_failed)
        return {};
    QByteArray all = m_pending.isEmpty() ? bytes : m_pending + bytes;
    m_pending.clear();
    return m_role == TPeerRole::Server ? readAsServer(std::move(all), now) : readAsClient(std::move(all), now);
}

TPeerLink::TRead TPeerLink::readAsServer(QByteArray all, qint64 now)
{
    TRead result;
    if (m_in == TIn::Undecided) {
        if (beginsCode(all.constData(), all.size(), AnswerCode)) {
            m_pending = kept(all.constData(), all.size());
            return result;
        }
        m_answerDeadline.reset();
        if (all.startsWith(AnswerCode)) {
            m_in = TIn::Securing;
            m_peerIsCopy = true;
            // What went plain to a silent client goes again, sealed,
            // before what is still queued and what was held.
            QList<TOutMessage> again = m_sentUnknown;
            for (const TQueued& queued : std::as_const(m_queue))
                if (!queued.IsRaw)
                    again.append(queued.Message);
            m_held = again + m_held;
            m_sentUnknown.clear();
            m_queue.clear();
            m_out = TOut::Securing;
            queueRaw(acknowledgement());
            startSession(now);
            readSecuring(all.mid(kPeerMessageSize), result);
            return result;
        }
        if (m_locked) {
            // A peer that cannot prove the password gets nothing.
            fail(result, TLinkFailure::NotProven);
            return result;
        }
        m_in = TIn::Plain;
        decidePlain(&result);
    }
    switch (m_in) {
    case TIn::Securing:
        readSecuring(all, result);
        break;
    case TIn::Sealed:
        readSealed(all, result);
        break;
    default:
        readPlain(all, result);
        break;
    }
    return result;
}

TPeerLink::TRead TPeerLink::readAsClient(QByteArray all, qint64 now)
{
    TRead result;
    switch (m_in) {
    case TIn::Sealed:
        readSealed(all, result);
        break;
    case TIn::Securing:
        readSecuring(all, result);
        break;
    case TIn::Plain:
        readPlain(all, result);
        break;
    case TIn::AwaitingAcknowledge:
        readAwaitingAcknowledge(all, result, now);
        break;
    case TIn::Undecided:
        readUndecided(all, result, now);
        break;
    }
    return result;
}

// The read is cut into seven-byte pieces from its start, as the plain
// parser cuts it. A copy's greeting is its colour code, the half-moves of
// a game it hands over, and the announcement; a copy with a password says
// only that it wants one. Anything else behind the colour is a plain
// server's.
void TPeerLink::readUndecided(const QByteArray& all, TRead& result, qint64 now)
{
    const char* data = all.constData();
    const qsizetype size = all.size();
    for (qsizetype at = 0; at < size; at += kPeerMessageSize) {
        const char* piece = data + at;
        const qsizetype left = size - at;
        const bool locked = !m_colourJustSeen && left >= kPeerMessageSize && isCode(piece, AnnouncePasswordCode);
        if (locked || (m_colourJustSeen && left >= kPeerMessageSize && isCode(piece, AnnounceCode))) {
            readPlain(all.left(at), result);
            m_colourJustSeen = false;
            m_answerDeadline.reset();
            m_in = TIn::AwaitingAcknowledge;
            m_peerIsCopy = true;
            m_passwordAsked = locked;
            result.PasswordAsked = locked && !m_password;
            queueRaw(AnswerCode, true);
            readAwaitingAcknowledge(all.mid(at + kPeerMessageSize), result, now);
            return;
        }
        if (m_colourJustSeen) {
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

// Between its greeting and the switch a copy sends nothing but what it
// sends again, sealed, afterwards: plain bytes there are dropped, and the
// first FrameEnd begins the switch (plain data never holds one).
void TPeerLink::readAwaitingAcknowledge(const QByteArray& all, TRead& result, qint64 now)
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
            m_in = TIn::Securing;
            m_out = TOut::Securing;
            startSession(now);
            readSecuring(all.mid(end + switchBytes.size()), result);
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

void TPeerLink::startSession(qint64 now)
{
    // A client of a server that asked for no password uses none; one whose
    // server asked may have to ask its user first.
    std::optional<QByteArray> password;
    if (m_role == TPeerRole::Server)
        password = m_password.value_or(QByteArray());
    else if (!m_passwordAsked)
        password = QByteArray();
    else
        password = m_password;
    m_session = std::make_unique<TSecureSession>(m_role, password);
    if (!m_locked)
        m_proofDeadline = now + m_proofWaitMs;
    if (m_role == TPeerRole::Server) {
        TRead unused;
        const TSecureSession::TStep step = m_session->start();
        follow(step.Send, failureOf(step.Failure, m_role), unused);
    }
}

void TPeerLink::readSecuring(const QByteArray& all, TRead& result)
{
    qsizetype at = 0;
    while (m_in == TIn::Securing && !m_failed) {
        const qsizetype end = all.indexOf(FrameEnd, at);
        if (end < 0) {
            if (all.size() - at > kLongestExchangeFrame)
                fail(result, TLinkFailure::Corrupted);
            else
                m_pending = kept(all.constData() + at, all.size() - at);
            return;
        }
        const TSecureSession::TStep step = m_session->receive(QByteArrayView(all).sliced(at, end - at));
        follow(step.Send, failureOf(step.Failure, m_role), result);
        at = end + 1;
        if (!m_failed && m_session->opensInput())
            m_in = TIn::Sealed;
    }
    if (m_in == TIn::Sealed && at < all.size())
        readSealed(QByteArrayView(all).sliced(at), result);
}

void TPeerLink::follow(const QList<QByteArray>& frames, TLinkFailure failure, TRead& result)
{
    if (failure != TLinkFailure::None) {
        fail(result, failure);
        return;
    }
    for (const QByteArray& frame : frames)
        queueRaw(frame + FrameEnd);
    if (m_session->ready() && m_out != TOut::Sealed) {
        m_out = TOut::Sealed;
        m_in = TIn::Sealed;
        m_proofDeadline.reset();
        result.Secured = m_session->comparisonCode();
        releaseHeld();
    }
}

void TPeerLink::readSealed(QByteArrayView bytes, TRead& result)
{
    QList<QByteArray> bodies;
    const bool opened = m_session->open(bytes, bodies);
    for (QByteArray& body : bodies) {
        body += FrameEnd;
        if (m_role == TPeerRole::Server)
            ParseServerFrames(result.Messages, body.constData(), body.size());
        else
            ParseClientFrames(result.Messages, body.constData(), body.size());
    }
    if (!opened)
        fail(result, TLinkFailure::Corrupted);
}

void TPeerLink::fail(TRead& result, TLinkFailure failure)
{
    if (result.Failure == TLinkFailure::None)
        result.Failure = failure;
    m_failed = true;
    m_answerDeadline.reset();
    m_proofDeadline.reset();
    m_queue.clear();
    m_held.clear();
    m_pending.clear();
}

void TPeerLink::setPassword(const QByteArray& password, qint64 now)
{
    m_password = password;
    if (!m_session || m_failed)
        return;
    m_proofDeadline = now + m_proofWaitMs;
    TRead unused;
    const TSecureSession::TStep step = m_session->setPassword(password);
    follow(step.Send, failureOf(step.Failure, m_role), unused);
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
    if (messages.isEmpty() || m_failed)
        return;
    if (m_out == TOut::Unannounced && announce(messages, now))
        return;
    if (m_out == TOut::Holding || m_out == TOut::Securing) {
        m_held += messages;
        return;
    }
    const int batch = ++m_batch;
    for (const TOutMessage& message : messages)
        m_queue.append({{}, message, false, batch});
}

// The greeting of a server without a password: the send that holds its
// first colour code (and a game handed over behind it), with the
// announcement at its end, in one write. After that, all is held until the
// client's first word.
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

TPeerLink::TRead TPeerLink::tick(qint64 now)
{
    TRead result;
    if (m_failed)
        return result;
    if (m_proofDeadline && now >= *m_proofDeadline) {
        fail(result, m_role == TPeerRole::Server && m_locked ? TLinkFailure::NotProven : TLinkFailure::Stalled);
        return result;
    }
    if (!m_answerDeadline || now < *m_answerDeadline)
        return result;
    m_answerDeadline.reset();
    if (m_role == TPeerRole::Server) {
        // A silent client gets what was held in the form every client
        // reads; its answer may still come.
        if (m_out == TOut::Holding) {
            m_out = TOut::PlainUnknown;
            releaseHeld();
        }
        return result;
    }
    if (m_in == TIn::Undecided)
        decidePlain(&result);
    return result;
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
    if (m_proofDeadline)
        at = at ? std::min(*at, *m_proofDeadline) : *m_proofDeadline;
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

QByteArray TPeerLink::form(const TOutMessage& message)
{
    if (m_out == TOut::Sealed)
        return m_session->seal(FrameBody(message));
    // A client that turns out to be a copy looks for FrameEnd in what it
    // reads before the switch.
    if (m_out == TOut::PlainUnknown && isChat(message.Plain)) {
        QByteArray plain = message.Plain;
        plain.replace(FrameEnd, ' ');
        return plain;
    }
    return message.Plain;
}
