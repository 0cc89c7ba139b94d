// SPDX-License-Identifier: GPL-3.0-or-later

#include "net/admission.h"

#include <QHostAddress>

#include <algorithm>
#include <limits>

// Decides which connection gets the one seat behind a password, without doing any input or output:
// the caller passes in arrivals, bytes, ends and times, and gets back a TStep of bytes to send,
// connections to close and perhaps a seat. A peer in m_peers has Steps at 0 until it first
// answers, and is a candidate from then on. Bytes and ticks run through follow and then
// checkProofs, which hands a proven peer to seat; seat moves its link out and refuses everyone
// else. Refusing erases the peer, so a pointer to it must be looked up again by id after a call
// that may refuse.
QByteArray AddressGroup(const QString& address)
{
    const QHostAddress host(address);
    // The prefix keeps text that is no address apart from the real groups, which begin with 4 or
    // 6.
    if (host.isNull())
        return "?" + address.toUtf8();
    bool isIPv4 = false;
    quint32 v4 = host.toIPv4Address(&isIPv4);
    // An IPv6 loopback that did not convert is given the value of the IPv4 one, so that a local
    // peer falls in one group by either route.
    if (!isIPv4 && host.isLoopback()) {
        v4 = 0x7f000001;
        isIPv4 = true;
    }
    QByteArray group;
    if (isIPv4) {
        group = "4";
        for (int shift = 24; shift >= 0; shift -= 8)
            group += char((v4 >> shift) & 0xff);
        return group;
    }
    const Q_IPV6ADDR v6 = host.toIPv6Address();
    group = "6";
    group.append(reinterpret_cast<const char*>(v6.c), 8);
    return group;
}

TAdmission::TAdmission(QByteArray password, int answerWaitMs, int proofWaitMs, TLimits limits)
    : m_password(std::move(password))
    , m_answerWaitMs(answerWaitMs)
    , m_proofWaitMs(proofWaitMs)
    , m_limits(limits)
    , m_budget(limits.Guesses)
{
    m_peers.reserve(size_t(m_limits.MaxArrivals + m_limits.MaxCandidates + 2));
}

TAdmission::TPeer* TAdmission::find(TId id)
{
    for (const std::unique_ptr<TPeer>& peer : m_peers)
        if (peer->Id == id)
            return peer.get();
    return nullptr;
}

const TAdmission::TPeer* TAdmission::find(TId id) const
{
    for (const std::unique_ptr<TPeer>& peer : m_peers)
        if (peer->Id == id)
            return peer.get();
    return nullptr;
}

std::vector<std::unique_ptr<TAdmission::TPeer>>::iterator TAdmission::place(TId id)
{
    return std::find_if(m_peers.begin(), m_peers.end(), [id](const std::unique_ptr<TPeer>& p) { return p->Id == id; });
}

int TAdmission::arrivals() const
{
    return int(std::count_if(
        m_peers.begin(), m_peers.end(), [](const std::unique_ptr<TPeer>& p) { return p->Steps == 0; }));
}

int TAdmission::candidates() const
{
    return int(m_peers.size()) - arrivals();
}

TAdmission::TStep TAdmission::arrived(TId id, const QString& address, qint64 now)
{
    TStep step;
    const QByteArray group = AddressGroup(address);
    // One connection per address: the newer is the one its user waits on.
    const auto same = std::find_if(
        m_peers.begin(), m_peers.end(), [&](const std::unique_ptr<TPeer>& p) { return p->Group == group; });
    if (same != m_peers.end())
        refuse((*same)->Id, step);
    if (arrivals() >= m_limits.MaxArrivals) {
        const auto oldest = std::min_element(
            m_peers.begin(), m_peers.end(), [](const std::unique_ptr<TPeer>& a, const std::unique_ptr<TPeer>& b) {
                // Candidates compare as arriving last of all, so the minimum is an arrival
                // whenever there is one; MaxArrivals must be at least 1 for that.
                constexpr qint64 never = std::numeric_limits<qint64>::max();
                return (a->Steps == 0 ? a->Arrived : never) < (b->Steps == 0 ? b->Arrived : never);
            });
        refuse((*oldest)->Id, step);
    }
    m_peers.push_back(std::make_unique<TPeer>(TPeer {
        id, group, address, TPeerLink(TPeerRole::Server, now, m_answerWaitMs, m_password, m_proofWaitMs), now, now, 0}));
    takeWrites(*m_peers.back(), now, step);
    return step;
}

TAdmission::TStep TAdmission::read(TId id, const QByteArray& bytes, qint64 now)
{
    TStep step;
    TPeer* peer = find(id);
    if (!peer)
        return step;
    const TPeerLink::TRead read = peer->Link.read(bytes, now);
    follow(id, read, now, step);
    checkProofs(now, step);
    return step;
}

TAdmission::TStep TAdmission::ended(TId id, qint64 now)
{
    TStep step;
    const auto it = place(id);
    if (it != m_peers.end()) {
        // Gone without proving the password: it did not get in.
        ++step.Refused;
        step.LastRefused = (*it)->Address;
        m_peers.erase(it);
    }
    // A proof that waited behind it may be checked now.
    checkProofs(now, step);
    return step;
}

TAdmission::TStep TAdmission::tick(qint64 now)
{
    TStep step;
    // The ids are copied because refusing erases from m_peers, and one peer's progress can send
    // another away; hence the second look-up below.
    QList<TId> ids;
    for (const std::unique_ptr<TPeer>& peer : m_peers)
        ids.append(peer->Id);
    for (TId id : std::as_const(ids)) {
        TPeer* peer = find(id);
        if (!peer)
            continue;
        if (peer->Steps == 0 && now - peer->Arrived >= m_limits.SilentMs) {
            refuse(id, step);
            continue;
        }
        // Asked before the link's tick, which may end the wait: follow needs it to tell Busy from
        // Quietly.
        const bool waited = peer->Link.awaitingCheck();
        const TPeerLink::TRead read = peer->Link.tick(now);
        follow(id, read, now, step, waited);
    }
    checkProofs(now, step);
    return step;
}

std::optional<qint64> TAdmission::wakeAt() const
{
    std::optional<qint64> at;
    const auto soonest = [&at](std::optional<qint64> when) {
        if (when)
            at = at ? std::min(*at, *when) : *when;
    };
    for (const std::unique_ptr<TPeer>& peer : m_peers) {
        if (peer->Steps == 0)
            soonest(peer->Arrived + m_limits.SilentMs);
        soonest(peer->Link.wakeAt());
        // A proof needs both the budget and its address to allow it, so the later time counts:
        // 5000 and 7000 give 7000.
        if (peer->Link.awaitingCheck())
            soonest(std::max(m_budget.nextCheckAt(), addressWaitUntil(peer->Group).value_or(0)));
    }
    return at;
}

TAdmission::TStep TAdmission::closeAll()
{
    TStep step;
    while (!m_peers.empty())
        refuse(m_peers.back()->Id, step);
    return step;
}

void TAdmission::follow(TId id, const TPeerLink::TRead& read, qint64 now, TStep& step, bool waited)
{
    TPeer* peer = find(id);
    if (!peer)
        return;
    // Taken before a refusal can erase the peer, and the link's last bytes with it.
    takeWrites(*peer, now, step);
    if (read.Failure != TLinkFailure::None) {
        // A proof that came in time but could not be checked in time is
        // the server's doing, and its peer hears so.
        refuse(id, step, waited ? TRefusal::Busy : TRefusal::Quietly);
        return;
    }
    const int steps = peer->Link.peerSteps();
    // Only a further step renews LastStep, so bytes that complete nothing do not make a peer look
    // less idle.
    if (steps > peer->Steps) {
        const bool answered = peer->Steps == 0;
        peer->Steps = steps;
        peer->LastStep = now;
        if (answered)
            makeCandidate(*peer, step);
    }
}

void TAdmission::makeCandidate(TPeer& peer, TStep& step)
{
    // The newcomer already counts, as follow has set its Steps: with room for 32, the 33rd makes
    // the idlest of the others give way.
    if (candidates() <= m_limits.MaxCandidates)
        return;
    const TId newcomer = peer.Id;
    const TPeer* idlest = nullptr;
    for (const std::unique_ptr<TPeer>& other : m_peers) {
        if (other->Steps == 0 || other->Id == newcomer)
            continue;
        if (!idlest || other->LastStep < idlest->LastStep
            || (other->LastStep == idlest->LastStep && other->Arrived < idlest->Arrived))
            idlest = other.get();
    }
    if (idlest)
        refuse(idlest->Id, step, TRefusal::Busy);
}

void TAdmission::checkProofs(qint64 now, TStep& step)
{
    for (;;) {
        // Asked again for each proof, since a wrong one just before may have used up the budget.
        if (!m_budget.mayCheck(now))
            return;
        // The proof that has waited the longest and whose address may try.
        const TPeer* next = nullptr;
        for (const std::unique_ptr<TPeer>& peer : m_peers) {
            // A proof whose address must wait is passed over and does not hold up the others.
            if (!peer->Link.awaitingCheck() || addressWaitUntil(peer->Group).value_or(0) > now)
                continue;
            if (!next || peer->LastStep < next->LastStep)
                next = peer.get();
        }
        if (!next)
            return;
        const TId id = next->Id;
        TPeer& peer = *find(id);
        const TPeerLink::TRead read = peer.Link.checkProof(now);
        takeWrites(peer, now, step);
        if (read.Failure == TLinkFailure::NotProven) {
            m_budget.failed(now);
            addressFailed(peer.Group, now);
            step.LastGuesser = peer.Address;
            ++step.WrongGuesses;
            refuse(id, step, TRefusal::WrongGuess);
        } else if (read.Failure != TLinkFailure::None) {
            refuse(id, step);
        } else if (peer.Link.secured()) {
            seat(id, read, step);
            // Every peer is gone after seat, so neither the reference nor the loop can be used
            // further.
            return;
        }
    }
}

void TAdmission::seat(TId id, const TPeerLink::TRead& read, TStep& step)
{
    const auto it = place(id);
    TPeer& peer = **it;
    // Proving the password clears the address's failures; a Count of 0 also frees the slot for
    // addressFailed.
    for (TAddressFailures& failures : m_addressFailures)
        if (failures.Group == peer.Group)
            failures = {};
    // The link is moved out and the peer erased before closeAll, so the winner is not among the
    // refused.
    step.Seat.emplace(TSeat {id, std::move(peer.Link), peer.Address, read.Secured, read.Messages});
    m_peers.erase(it);
    const TStep rest = closeAll();
    step.Writes += rest.Writes;
    step.Closes += rest.Closes;
    step.Refused += rest.Refused;
    if (!rest.LastRefused.isEmpty())
        step.LastRefused = rest.LastRefused;
}

void TAdmission::refuse(TId id, TStep& step, TRefusal how)
{
    // The id is passed by value because callers give the Id field of the very peer erased below.
    const auto it = place(id);
    if (it == m_peers.end())
        return;
    TPeer& peer = **it;
    if (how == TRefusal::Busy) {
        peer.Link.turnAway();
        takeWrites(peer, m_lastNow, step);
    }
    // checkProofs counts a wrong guess under WrongGuesses, so that peer is not counted here as
    // well.
    if (how != TRefusal::WrongGuess) {
        ++step.Refused;
        step.LastRefused = peer.Address;
    }
    step.Closes.append(id);
    m_peers.erase(it);
}

void TAdmission::takeWrites(TPeer& peer, qint64 now, TStep& step)
{
    m_lastNow = std::max(m_lastNow, now);
    for (const QByteArray& bytes : peer.Link.takeWrites(now))
        step.Writes.append({peer.Id, bytes});
}

std::optional<qint64> TAdmission::addressWaitUntil(const QByteArray& group) const
{
    // Count is not reset when the wait ends: with the defaults, a third wrong guess at 10000
    // blocks the address until 13000, and a fourth at 13500 until 16500.
    for (const TAddressFailures& failures : m_addressFailures)
        if (failures.Count >= m_limits.AddressFailures && failures.Group == group)
            return failures.Last + m_limits.AddressWaitMs;
    return std::nullopt;
}

void TAdmission::addressFailed(const QByteArray& group, qint64 now)
{
    // The address's own slot is preferred, then a free one, then the one with the oldest failure.
    // The search goes on past a free slot, because the address's own may come later.
    TAddressFailures* slot = nullptr;
    for (TAddressFailures& failures : m_addressFailures) {
        if (failures.Group == group) {
            slot = &failures;
            break;
        }
        // Room is made by forgetting the address that failed longest ago.
        if (!slot || failures.Count == 0 || (slot->Count != 0 && failures.Last < slot->Last))
            slot = &failures;
    }
    if (slot->Group != group)
        *slot = {group, 0, 0};
    ++slot->Count;
    slot->Last = now;
}
