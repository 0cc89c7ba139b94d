// SPDX-License-Identifier: GPL-3.0-or-later

#include "net/meetingrecord.h"

#include <QtEndian>

#include <sodium.h>

namespace
{

// Turns an invitation code into two places and a sealing key, then seals and opens the records
// left at those places. StretchInviteCode runs the costly hash once and derives all three from its
// result, so both sides reach the same values without exchanging anything. OpenMeetingRecord reads
// exactly the layout SealMeetingRecord writes, so the two must change together. Opening says
// nothing about age; that is for MeetingRecordStands.
constexpr char kVersion = 1;
constexpr int kPlaceBytes = 20;
constexpr int kMeetingBytes = 16;
// The stretch's salt is fixed: both sides know nothing but the code.
constexpr unsigned char kSalt[crypto_pwhash_SALTBYTES] = {'b', 'u', 'r', 'm', 'o', 'n', 'y', ' ', 'm', 'e', 'e',
    't', 'i', 'n', 'g', '1'};
constexpr char kContext[crypto_kdf_CONTEXTBYTES] = {'m', 'e', 'e', 't', 'i', 'n', 'g', 's'};
// Version, kind and a nonce of 24 bytes: 26 bytes in the clear ahead of the sealed part.
constexpr int kHeadBytes = 2 + crypto_aead_xchacha20poly1305_ietf_NPUBBYTES;

// The id tells the keys of one master apart. Changing an id or kContext moves the places or
// changes the seal, and copies of the program that differ in them no longer find each other.
QByteArray derived(const unsigned char* master, int id, int size)
{
    QByteArray key(size, '\0');
    crypto_kdf_derive_from_key(reinterpret_cast<unsigned char*>(key.data()), size_t(size), uint64_t(id), kContext,
        master);
    return key;
}

// Host and Taken share the host's place, so a guest listening there hears of both.
const QByteArray& placeOf(TRecordKind kind, const TMeetingKeys& keys)
{
    return kind == TRecordKind::Guest ? keys.GuestPlace : keys.HostPlace;
}

QByteArray additionalData(char kind, const QByteArray& place)
{
    // This is authenticated but not sent: the reader rebuilds it from the kind byte and its own
    // keys. A Host record relabelled as Taken therefore fails to open.
    return QByteArray("burmony meeting") + kVersion + kind + place;
}

} // namespace

TMeetingKeys::~TMeetingKeys()
{
    if (!SealKey.isEmpty())
        sodium_memzero(SealKey.data(), size_t(SealKey.size()));
}

std::optional<TMeetingKeys> StretchInviteCode(const QString& code)
{
    if (sodium_init() < 0)
        return std::nullopt;
    const QByteArray password = code.toUtf8();
    unsigned char master[crypto_kdf_KEYBYTES];
    // The salt and both limits shape the result, so they must be the same on both sides, like the
    // code itself.
    if (crypto_pwhash(master, sizeof master, password.constData(), size_t(password.size()), kSalt,
            crypto_pwhash_OPSLIMIT_INTERACTIVE, crypto_pwhash_MEMLIMIT_INTERACTIVE, crypto_pwhash_ALG_ARGON2ID13)
        != 0)
        return std::nullopt;
    TMeetingKeys keys;
    keys.HostPlace = derived(master, 1, kPlaceBytes);
    keys.GuestPlace = derived(master, 2, kPlaceBytes);
    keys.SealKey = derived(master, 3, crypto_aead_xchacha20poly1305_ietf_KEYBYTES);
    // Everything else can be derived from the master, so it is wiped as soon as the three keys
    // exist.
    sodium_memzero(master, sizeof master);
    return keys;
}

QByteArray SealMeetingRecord(const TMeetingRecord& record, const TMeetingKeys& keys)
{
    // Big-endian numbers read the same on every machine. The offsets are 0 for the time, 8 for the
    // lifetime, 12 for Meeting, 28 for Guest and 44 for Description.
    QByteArray plain(8 + 4, '\0');
    qToBigEndian<qint64>(record.CreatedMs, plain.data());
    qToBigEndian<qint32>(record.LifetimeSeconds, plain.data() + 8);
    // Padded or cut to 16 bytes, so that the later offsets hold. An empty Guest is read back as 16
    // zero bytes, not as empty.
    plain += record.Meeting.leftJustified(kMeetingBytes, '\0', true);
    plain += record.Guest.leftJustified(kMeetingBytes, '\0', true);
    plain += record.Description;
    const char kind = char(record.Kind);
    const QByteArray ad = additionalData(kind, placeOf(record.Kind, keys));
    QByteArray sealed(kHeadBytes + plain.size() + crypto_aead_xchacha20poly1305_ietf_ABYTES, '\0');
    sealed[0] = kVersion;
    sealed[1] = kind;
    auto* nonce = reinterpret_cast<unsigned char*>(sealed.data() + 2);
    // One SealKey seals every record of a code, so each needs a fresh nonce; repeating one would
    // undo the cipher's protection.
    randombytes_buf(nonce, crypto_aead_xchacha20poly1305_ietf_NPUBBYTES);
    unsigned long long length = 0;
    crypto_aead_xchacha20poly1305_ietf_encrypt(reinterpret_cast<unsigned char*>(sealed.data() + kHeadBytes), &length,
        reinterpret_cast<const unsigned char*>(plain.constData()), size_t(plain.size()),
        reinterpret_cast<const unsigned char*>(ad.constData()), size_t(ad.size()), nullptr, nonce,
        reinterpret_cast<const unsigned char*>(keys.SealKey.constData()));
    sodium_memzero(plain.data(), size_t(plain.size()));
    return sealed;
}

std::optional<TMeetingRecord> OpenMeetingRecord(const QByteArray& sealed, const TMeetingKeys& keys)
{
    // The lower bound, 26 + 16 = 42 bytes, keeps the reads of the head in range and the size of
    // the plain text from going negative. The key's size is checked because the cipher reads 32
    // bytes whatever the array holds.
    if (sealed.size() > kMaxSealedRecord || sealed.size() < kHeadBytes + crypto_aead_xchacha20poly1305_ietf_ABYTES
        || sealed[0] != kVersion || keys.SealKey.size() != crypto_aead_xchacha20poly1305_ietf_KEYBYTES)
        return std::nullopt;
    const char kind = sealed[1];
    if (kind != char(TRecordKind::Host) && kind != char(TRecordKind::Guest) && kind != char(TRecordKind::Taken))
        return std::nullopt;
    const QByteArray ad = additionalData(kind, placeOf(TRecordKind(kind), keys));
    QByteArray plain(sealed.size() - kHeadBytes - crypto_aead_xchacha20poly1305_ietf_ABYTES, '\0');
    unsigned long long length = 0;
    // Nothing is taken from the plain text until its tag has been verified. It must then hold the
    // 44 fixed bytes; the description may be empty.
    if (crypto_aead_xchacha20poly1305_ietf_decrypt(reinterpret_cast<unsigned char*>(plain.data()), &length, nullptr,
            reinterpret_cast<const unsigned char*>(sealed.constData() + kHeadBytes),
            size_t(sealed.size() - kHeadBytes), reinterpret_cast<const unsigned char*>(ad.constData()),
            size_t(ad.size()), reinterpret_cast<const unsigned char*>(sealed.constData() + 2),
            reinterpret_cast<const unsigned char*>(keys.SealKey.constData()))
            != 0
        || plain.size() < 12 + 2 * kMeetingBytes)
        return std::nullopt;
    TMeetingRecord record;
    record.Kind = TRecordKind(kind);
    record.CreatedMs = qFromBigEndian<qint64>(plain.constData());
    record.LifetimeSeconds = qFromBigEndian<qint32>(plain.constData() + 8);
    record.Meeting = plain.mid(12, kMeetingBytes);
    record.Guest = plain.mid(12 + kMeetingBytes, kMeetingBytes);
    record.Description = plain.mid(12 + 2 * kMeetingBytes);
    sodium_memzero(plain.data(), size_t(plain.size()));
    return record;
}

bool MeetingRecordStands(const TMeetingRecord& record, qint64 nowMs)
{
    // A clock a little ahead of the other side's does not void a fresh record.
    constexpr qint64 kSkewMs = 60 * 1000;
    // Made at 1,000,000 ms for 600 seconds, a record stands from 940,000 to 1,599,999. Without the
    // first test, a lifetime of 0 would stand during the skew. The product is taken in 64 bits
    // because a long lifetime in milliseconds overflows 32.
    return record.LifetimeSeconds > 0 && nowMs >= record.CreatedMs - kSkewMs
        && nowMs - record.CreatedMs < qint64(record.LifetimeSeconds) * 1000;
}
