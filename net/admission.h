// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "net/guessbudget.h"
#include "net/peerlink.h"
#include "net/protocol.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <array>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

// The numbers of TAdmission.
struct TAdmissionLimits {
    int MaxArrivals = 64;
    int MaxCandidates = 32;
    int SilentMs = 2000;
    int AddressFailures = 3;
    int AddressWaitMs = 3000;
    TGuessLimits Guesses;
};

// Who takes the seat of a server that has a game password. Pure, as a link
// is: it is told of connections, their bytes, their ends and the time, and
// says what to write, which connections to close, and who proved the
// password.
//
// - A connection that says nothing is closed after SilentMs (a copy of the
//   program answers the announcement at once). Up to MaxArrivals wait for
//   their first word; the oldest gives way to a newcomer.
// - A connection that has answered is a candidate: up to MaxCandidates go
//   through the key exchange at once; one more takes the place of the
//   candidate that has been idle the longest, so that a peer that stops in
//   mid-exchange holds no place against one that keeps going. A stranger
//   that opens connections faster than the partner's round trip times the
//   number of places could still push the partner out: the places are many
//   and cheap (no key is worked out before a commitment comes), so that
//   takes thousands of connections a second.
// - One connection per address: an IPv4 address, or the /64 of an IPv6
//   one (IPv4 mapped into IPv6 and the loopback addresses of both kinds
//   count as IPv4). A newcomer takes the place of the one already there.
// - A proof is checked only when the budget of wrong guesses (TGuessBudget,
//   one for the whole server) and its address allow: after AddressFailures
//   wrong ones, an address waits AddressWaitMs after each. Until then the
//   proof waits, and the peer with it; a wait that outlasts the proof time
//   ends with the peer told that the server is busy, and costs no guess.
// - The whole proof is due within the proof time of the connection.
// Everything is counted in fixed room, whatever a flood of peers does.
class TAdmission
{
public:
    using TId = quint64;

    using TLimits = TAdmissionLimits;

    struct TSeat {
        TId Id;
        TPeerLink Link;
        QString Address;
        // The comparison code and the messages that came with the proof.
        QString Code;
        QList<TPeerMessage> Messages;
    };

    // What to do after an event, in this order: the writes, then the
    // closes.
    struct TStep {
        QList<std::pair<TId, QByteArray>> Writes;
        QList<TId> Closes;
        std::optional<TSeat> Seat;
        // Peers that did not get in (sent away, or gone without proving
        // the password), and wrong guesses, in this step; with the address
        // of the last of each.
        int Refused = 0;
        QString LastRefused;
        int WrongGuesses = 0;
        QString LastGuesser;
    };

    TAdmission(QByteArray password, int answerWaitMs = AnswerWaitMs, int proofWaitMs = ProofWaitMs,
        TLimits limits = {});

    // For connections from now on.
    void setPassword(const QByteArray& password) { m_password = password; }

    TStep arrived(TId id, const QString& address, qint64 now);
    TStep read(TId id, const QByteArray& bytes, qint64 now);
    // The peer's end of the connection closed.
    TStep ended(TId id, qint64 now);
    TStep tick(qint64 now);
    // When tick is next to be called, if ever.
    std::optional<qint64> wakeAt() const;
    // Everyone still waiting is sent away (the seat is taken, or the server
    // closes).
    TStep closeAll();

    bool knows(TId id) const { return find(id) != nullptr; }
    int arrivals() const;
    int candidates() const;
    const TGuessBudget& budget() const { return m_budget; }

private:
    struct TPeer {
        TId Id;
        QByteArray Group;
        QString Address;
        TPeerLink Link;
        qint64 Arrived;
        qint64 LastStep;
        int Steps = 0;
    };
    struct TAddressFailures {
        QByteArray Group;
        int Count = 0;
        qint64 Last = 0;
    };

    TPeer* find(TId id);
    std::vector<std::unique_ptr<TPeer>>::iterator place(TId id);
    const TPeer* find(TId id) const;
    // Acts on what the peer's link said; the peer may be gone afterwards.
    // `waited`: its proof had been waiting to be checked.
    void follow(TId id, const TPeerLink::TRead& read, qint64 now, TStep& step, bool waited = false);
    // A peer that answered takes a candidate's place.
    void makeCandidate(TPeer& peer, TStep& step);
    // Checks the proofs whose time has come, oldest first.
    void checkProofs(qint64 now, TStep& step);
    void seat(TId id, const TPeerLink::TRead& read, TStep& step);
    // How a peer is sent away.
    enum class TRefusal {
        Quietly, // closed: it said nothing, its time is up, the seat is taken
        Busy, // told that the server will not check its proof now
        WrongGuess, // its proof was wrong, as it has been told
    };
    void refuse(TId id, TStep& step, TRefusal how = TRefusal::Quietly);
    void takeWrites(TPeer& peer, qint64 now, TStep& step);
    std::optional<qint64> addressWaitUntil(const QByteArray& group) const;
    void addressFailed(const QByteArray& group, qint64 now);

    QByteArray m_password;
    int m_answerWaitMs;
    int m_proofWaitMs;
    TLimits m_limits;
    // Held by pointer, so that sending one away moves no link.
    std::vector<std::unique_ptr<TPeer>> m_peers;
    TGuessBudget m_budget;
    std::array<TAddressFailures, 64> m_addressFailures {};
    qint64 m_lastNow = 0;
};

// The group an address counts in, as above.
QByteArray AddressGroup(const QString& address);
