// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

// What two sides leave for each other at the meeting point, and the keys
// they find it by. Everything comes from one stretch of the invitation code
// (Argon2id, libsodium's crypto_pwhash): the two places (the meeting
// point's keys) the host's and the guest's records lie at, and the key that
// seals each record. A node of the meeting point sees places and sealed
// bytes only; whoever would try codes offline pays a stretch for each.

// The stretch's cost: libsodium's interactive limits (64 MiB, two passes).
struct TMeetingKeys {
    QByteArray HostPlace; // 20 bytes
    QByteArray GuestPlace; // 20 bytes
    QByteArray SealKey; // 32 bytes
    ~TMeetingKeys();
};

// The keys of a code as ParseInviteCode gives it; nothing when the machine
// has not the memory for the stretch.
std::optional<TMeetingKeys> StretchInviteCode(const QString& code);

enum class TRecordKind : char {
    Host = 'H', // the host's addresses, at the host's place
    Guest = 'G', // a guest's addresses, at the guest's place
    Taken = 'T', // at the host's place: the code has served its meeting
};

struct TMeetingRecord {
    TRecordKind Kind = TRecordKind::Host;
    // When it was made (ms since the epoch) and how long it stands.
    qint64 CreatedMs = 0;
    qint32 LifetimeSeconds = 0;
    // The host's meeting (16 random bytes), echoed by its guest; the guest's
    // own (16 bytes) in a guest's record and in the taken mark.
    QByteArray Meeting;
    QByteArray Guest;
    // The side's ICE description (none in the taken mark).
    QByteArray Description;
    bool operator==(const TMeetingRecord&) const = default;
};

// The most a sealed record may take; longer ones are refused unread.
inline constexpr qsizetype kMaxSealedRecord = 16 * 1024;

// The record sealed (XChaCha20-Poly1305, a random nonce) with its kind and
// place bound to it, so that no record can be passed off as another kind or
// moved to another place.
QByteArray SealMeetingRecord(const TMeetingRecord& record, const TMeetingKeys& keys);
// The record, or nothing when the bytes were not sealed with these keys for
// that place, were changed, or are malformed.
std::optional<TMeetingRecord> OpenMeetingRecord(const QByteArray& sealed, const TMeetingKeys& keys);
// Whether a record still stands at `nowMs`.
bool MeetingRecordStands(const TMeetingRecord& record, qint64 nowMs);
