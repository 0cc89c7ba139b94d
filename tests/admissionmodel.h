// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// A server's admission and the peers that knock at its door, over a wire
// that carries each write after a delay, on a clock of the model's own.
#include "net/admission.h"

#include <QByteArray>
#include <QString>

#include <deque>
#include <functional>
#include <map>
#include <optional>

// How a peer at the door behaves.
enum class TGuestKind {
    Silent, // connects and says nothing
    StallsAfterAnswer, // a copy that stops after its first word
    StallsAfterCommitment, // a copy that stops in mid-exchange
    Guesser, // a copy with a wrong password
    Partner, // a copy with the right password
    Plain, // a peer of the plain protocol, which sends a half-move
};

struct TModelGuest {
    TGuestKind Kind;
    QString Address;
    std::optional<TPeerLink> Link;
    // How many of its writes go on the wire before it stops.
    int WritesLeft = 1 << 30;
    TLinkFailure Failure = TLinkFailure::None;
    bool Secured = false;
    // Changes a write of the guest's on its way; its number counts from 0.
    int Written = 0;
};

struct TAdmissionModel {
    static constexpr char kPassword[] = "ключ от двери";

    TAdmission Admission;
    qint64 Now = 0;
    int LatencyMs = 1;
    std::map<TAdmission::TId, TModelGuest> Guests;
    struct TInFlight {
        qint64 At;
        TAdmission::TId Id;
        bool ToServer;
        QByteArray Bytes;
    };
    std::deque<TInFlight> Wire;
    TAdmission::TId NextId = 1;
    // What the server did: the times of its wrong guesses, who it refused
    // and whom it seated, and the most it ever held.
    QList<qint64> WrongGuessTimes;
    int Refused = 0;
    std::optional<TAdmission::TId> Seated;
    std::optional<qint64> SeatedAt;
    int MostArrivals = 0, MostCandidates = 0;
    // Guests that ended: the failure each was told of.
    std::map<TAdmission::TId, TLinkFailure> Ended;
    // Changes a guest's write on its way, by the write's number.
    std::function<void(TModelGuest&, QByteArray&)> OnTheWay;

    explicit TAdmissionModel(TAdmission::TLimits limits = {})
        : Admission(kPassword, AnswerWaitMs, ProofWaitMs, limits)
    {
    }

    TAdmission::TId knock(TGuestKind kind, const QString& address)
    {
        const TAdmission::TId id = NextId++;
        TModelGuest guest {kind, address, std::nullopt};
        switch (kind) {
        case TGuestKind::Silent:
        case TGuestKind::Plain:
            break;
        case TGuestKind::StallsAfterAnswer:
            guest.WritesLeft = 1;
            guest.Link.emplace(TPeerRole::Client, Now, AnswerWaitMs, QByteArray("не тот"));
            break;
        case TGuestKind::StallsAfterCommitment:
            guest.WritesLeft = 2;
            guest.Link.emplace(TPeerRole::Client, Now, AnswerWaitMs, QByteArray("не тот"));
            break;
        case TGuestKind::Guesser:
            guest.Link.emplace(TPeerRole::Client, Now, AnswerWaitMs, QByteArray("не тот"));
            break;
        case TGuestKind::Partner:
            guest.Link.emplace(TPeerRole::Client, Now, AnswerWaitMs, QByteArray(kPassword));
            break;
        }
        Guests.emplace(id, std::move(guest));
        apply(Admission.arrived(id, address, Now));
        return id;
    }

    void apply(TAdmission::TStep step)
    {
        for (auto& [id, bytes] : step.Writes)
            Wire.push_back({Now + LatencyMs, id, false, bytes});
        for (int i = 0; i < step.WrongGuesses; ++i)
            WrongGuessTimes.append(Now);
        Refused += step.Refused;
        if (step.Seat) {
            Seated = step.Seat->Id;
            SeatedAt = Now;
        }
        // A closed guest reads what was written before the close, then ends.
        for (TAdmission::TId id : std::as_const(step.Closes))
            Wire.push_back({Now + LatencyMs, id, false, QByteArray()});
        MostArrivals = std::max(MostArrivals, Admission.arrivals());
        MostCandidates = std::max(MostCandidates, Admission.candidates());
    }

    void guestReads(TAdmission::TId id, const QByteArray& bytes)
    {
        const auto it = Guests.find(id);
        if (it == Guests.end())
            return;
        TModelGuest& guest = it->second;
        if (bytes.isEmpty()) {
            // The server closed the connection.
            Ended[id] = guest.Failure;
            Guests.erase(it);
            return;
        }
        if (guest.Kind == TGuestKind::Plain) {
            send(id, guest, "1525401");
            return;
        }
        if (!guest.Link)
            return;
        const TPeerLink::TRead read = guest.Link->read(bytes, Now);
        if (read.Failure != TLinkFailure::None && guest.Failure == TLinkFailure::None)
            guest.Failure = read.Failure;
        guest.Secured = guest.Link->secured();
        for (const QByteArray& write : guest.Link->takeWrites(Now))
            send(id, guest, write);
    }

    void send(TAdmission::TId id, TModelGuest& guest, QByteArray bytes)
    {
        if (guest.WritesLeft <= 0)
            return;
        --guest.WritesLeft;
        if (OnTheWay)
            OnTheWay(guest, bytes);
        ++guest.Written;
        Wire.push_back({Now + LatencyMs, id, true, bytes});
    }

    // Lets `ms` pass: what arrives is read as it arrives, and the
    // admission's clock runs.
    void pass(qint64 ms)
    {
        const qint64 until = Now + ms;
        for (;;) {
            qint64 next = until;
            if (!Wire.empty())
                next = std::min(next, Wire.front().At);
            if (const std::optional<qint64> at = Admission.wakeAt())
                next = std::min(next, std::max(*at, Now));
            Now = next;
            while (!Wire.empty() && Wire.front().At <= Now) {
                const TInFlight item = std::move(Wire.front());
                Wire.pop_front();
                if (item.ToServer)
                    apply(Admission.read(item.Id, item.Bytes, Now));
                else
                    guestReads(item.Id, item.Bytes);
            }
            if (const std::optional<qint64> at = Admission.wakeAt(); at && *at <= Now)
                apply(Admission.tick(Now));
            if (Now >= until && (Wire.empty() || Wire.front().At > Now))
                return;
        }
    }

    // The most wrong guesses checked in any window of `ms`.
    int mostGuessesWithin(qint64 ms) const
    {
        int most = 0;
        for (qsizetype i = 0; i < WrongGuessTimes.size(); ++i) {
            int in = 0;
            for (qsizetype j = i; j < WrongGuessTimes.size() && WrongGuessTimes[j] < WrongGuessTimes[i] + ms; ++j)
                ++in;
            most = std::max(most, in);
        }
        return most;
    }
};

// An address of its own for the n-th stranger: 127.1.x.y.
inline QString StrangerAddress(int n)
{
    return QStringLiteral("127.1.%1.%2").arg((n / 250) % 250).arg(1 + n % 250);
}
