// SPDX-License-Identifier: GPL-3.0-or-later

#include "net/peerlink.h"

#include <algorithm>
#include <cstring>
#include <utility>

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

// `proved`: the client used a password the server had to prove.
TLinkFailure failureOf(TSecureSession::TFailure failure, TPeerRole role, bool proved)
{
    switch (failure) {
    case TSecureSession::TFailure::None:
        return TLinkFailure::None;
    case TSecureSession::TFailure::Corrupted:
        return TLinkFailure::Corrupted;
    case TSecureSession::TFailure::WrongKey:
        if (role == TPeerRole::Server)
            return TLinkFailure::NotProven;
        return proved ? TLinkFailure::ServerUnproven : TLinkFailure::Corrupted;
    case TSecureSession::TFailure::Refused:
        return TLinkFailure::WrongPassword;
    case TSecureSession::TFailure::Busy:
        return TLinkFailure::Busy;
    case TSecureSession::TFailure::OtherVersion:
        return TLinkFailure::OtherVersion;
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
        m_requiresProof = m_password.has_value();
    } else if (m_password) {
        // Nothing of the game before the password is proven: the first
        // word says so, and the clock for the proof runs from here.
        m_locked = true;
        m_out = TOut::Holding;
        queueRaw(AnnouncePasswordCode);
        m_proofDeadline = now + proofWaitMs;
    }
}

void TPeerLink::setKeepAlive(int everyMs, int silenceMs)
{
    m_keepAliveMs = everyMs;
    m_silenceMs = silenceMs;
}

int TPeerLink::peerSteps() const
{
    return (m_answered ? 1 : 0) + (m_session ? m_session->peerSteps() : 0);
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
            m_answered = true;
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
            readSecuring(all.mid(kPeerMessageSize), result, now);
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
        readSecuring(all, result, now);
        break;
    case TIn::Sealed:
        readSealed(all, result, now);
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
        readSealed(all, result, now);
        break;
    case TIn::Securing:
        readSecuring(all, result, now);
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
    // A client with a password of its own takes nothing from a server
    // that does not ask for it first.
    if (m_requiresProof && !m_colourJustSeen) {
        if (beginsCode(data, size, AnnouncePasswordCode)) {
            m_pending = kept(data, size);
            return;
        }
        if (!all.startsWith(AnnouncePasswordCode)) {
            fail(result, TLinkFailure::ServerUnproven);
            return;
        }
    }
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
            m_answered = true;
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
            readSecuring(all.mid(end + switchBytes.size()), result, now);
            return;
        }
        if (QByteArrayView(all).sliced(end + 1).startsWith(KeyBusyCode)) {
            fail(result, TLinkFailure::Busy);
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
    m_session.emplace(m_role, password);
    if (!m_locked)
        m_proofDeadline = now + m_proofWaitMs;
    if (m_role == TPeerRole::Server) {
        TRead unused;
        follow(m_session->start(), unused, now);
    }
}

void TPeerLink::readSecuring(const QByteArray& all, TRead& result, qint64 now)
{
    qsizetype at = 0;
    while (m_in == TIn::Securing && !m_failed) {
        // A server with a password checks a proof only when it is let to.
        if (m_locked && m_session->checksNext() && !m_checking && at < all.size()) {
            m_unchecked = all.mid(at);
            return;
        }
        const qsizetype end = all.indexOf(FrameEnd, at);
        if (end < 0) {
            if (all.size() - at > kLongestExchangeFrame)
                fail(result, TLinkFailure::Corrupted);
            else
                m_pending = kept(all.constData() + at, all.size() - at);
            return;
        }
        follow(m_session->receive(QByteArrayView(all).sliced(at, end - at)), result, now);
        at = end + 1;
        if (!m_failed && m_session->opensInput())
            m_in = TIn::Sealed;
    }
    if (m_in == TIn::Sealed && at < all.size())
        readSealed(QByteArrayView(all).sliced(at), result, now);
}

TPeerLink::TRead TPeerLink::checkProof(qint64 now)
{
    TRead result;
    if (m_failed || m_unchecked.isEmpty())
        return result;
    const QByteArray proof = std::exchange(m_unchecked, {});
    m_checking = true;
    readSecuring(proof, result, now);
    m_checking = false;
    return result;
}

void TPeerLink::follow(const TSecureSession::TStep& step, TRead& result, qint64 now)
{
    if (step.Failure != TSecureSession::TFailure::None) {
        fail(result, failureOf(step.Failure, m_role, m_passwordAsked || m_requiresProof));
        // A refusal still goes out, for the peer to say why it ended.
        for (const QByteArray& frame : step.Send)
            queueRaw(frame + FrameEnd);
        return;
    }
    for (const QByteArray& frame : step.Send)
        queueRaw(frame + FrameEnd);
    if (m_session->ready() && m_out != TOut::Sealed) {
        m_out = TOut::Sealed;
        m_in = TIn::Sealed;
        m_proofDeadline.reset();
        m_lastSealedRead = now;
        m_lastSealedWrite = now;
        result.Secured = m_session->comparisonCode();
        releaseHeld();
    }
}

void TPeerLink::readSealed(QByteArrayView bytes, TRead& result, qint64 now)
{
    QList<QByteArray> bodies;
    const bool opened = m_session->open(bytes, bodies);
    if (!bodies.isEmpty())
        m_lastSealedRead = now;
    for (const QByteArray& body : std::as_const(bodies)) {
        if (body.isEmpty())
            continue; // a keep-alive
        if (m_role == TPeerRole::Server)
            ParseServerFrame(result.Messages, body.constData(), body.size());
        else
            ParseClientFrame(result.Messages, body.constData(), body.size());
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
    m_unchecked.clear();
    m_lastSealedWrite.reset();
    m_lastSealedRead.reset();
}

void TPeerLink::turnAway()
{
    TRead unused;
    if (!m_failed)
        fail(unused, TLinkFailure::Busy);
    // Before the switch to frames the refusal stands on a line of its own.
    queueRaw(m_in == TIn::Undecided ? FrameEnd + QByteArray(KeyBusyCode) + FrameEnd
                                    : QByteArray(KeyBusyCode) + FrameEnd);
}

void TPeerLink::setPassword(const QByteArray& password, qint64 now)
{
    m_password = password;
    if (!m_session || m_failed)
        return;
    m_proofDeadline = now + m_proofWaitMs;
    TRead unused;
    follow(m_session->setPassword(password), unused, now);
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
    if (result && announced && !m_toldUnprotected)
        result->PeerIsPlain = true;
    m_toldUnprotected = true;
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
    if (m_lastSealedRead && now >= *m_lastSealedRead + m_silenceMs) {
        fail(result, TLinkFailure::Corrupted);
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
            result.SilentPeer = true;
            m_toldUnprotected = true;
        }
        return result;
    }
    if (m_in == TIn::Undecided) {
        if (m_requiresProof)
            fail(result, TLinkFailure::ServerUnproven);
        else
            decidePlain(&result);
    }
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
        if (m_lastSealedWrite)
            m_lastSealedWrite = now;
    }
    // A sealed connection that has had nothing to say for a while says so.
    if (m_lastSealedWrite && now >= *m_lastSealedWrite + m_keepAliveMs) {
        writes.append(m_session->seal({}));
        m_lastSealedWrite = now;
    }
    return writes;
}

std::optional<qint64> TPeerLink::wakeAt() const
{
    std::optional<qint64> at;
    const auto soonest = [&at](std::optional<qint64> when) {
        if (when)
            at = at ? std::min(*at, *when) : *when;
    };
    soonest(m_answerDeadline);
    soonest(m_proofDeadline);
    if (spacedNow() && m_lastWrite)
        soonest(*m_lastWrite + PlainSpacingMs);
    if (m_lastSealedWrite)
        soonest(*m_lastSealedWrite + m_keepAliveMs);
    if (m_lastSealedRead)
        soonest(*m_lastSealedRead + m_silenceMs);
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
