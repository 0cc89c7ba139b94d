// SPDX-License-Identifier: GPL-3.0-or-later

#include "net/cpace.h"

#include <sodium.h>

#include <algorithm>

namespace
{

constexpr char kDsi[] = "CPaceRistretto255";
// SHA-512 takes its input in blocks of this many bytes.
constexpr qsizetype kHashBlockBytes = 128;

bool initialised()
{
    // sodium_init may run more than once; the first run picks the fastest
    // code for this processor and seeds the random generator.
    static const bool ready = sodium_init() >= 0;
    return ready;
}

const unsigned char* bytes(QByteArrayView view)
{
    return reinterpret_cast<const unsigned char*>(view.data());
}

QByteArray lengthPrefix(qsizetype length)
{
    QByteArray prefix;
    do {
        unsigned char byte = length & 0x7f;
        length >>= 7;
        if (length > 0)
            byte |= 0x80;
        prefix += char(byte);
    } while (length > 0);
    return prefix;
}

} // namespace

bool CPaceAvailable()
{
    return initialised();
}

QByteArray CPaceLvCat(std::initializer_list<QByteArrayView> strings)
{
    QByteArray out;
    for (QByteArrayView s : strings) {
        out += lengthPrefix(s.size());
        out += s;
    }
    return out;
}

QByteArray CPaceGeneratorString(QByteArrayView prs, QByteArrayView ci, QByteArrayView sid)
{
    const QByteArrayView dsi(kDsi);
    const qsizetype zeros = std::max<qsizetype>(
        0, kHashBlockBytes - 1 - lengthPrefix(prs.size()).size() - prs.size() - lengthPrefix(dsi.size()).size()
            - dsi.size());
    return CPaceLvCat({dsi, prs, QByteArray(zeros, '\0'), ci, sid});
}

TCPacePoint CPaceGenerator(QByteArrayView prs, QByteArrayView ci, QByteArrayView sid)
{
    initialised();
    QByteArray generatorString = CPaceGeneratorString(prs, ci, sid);
    TCPaceKey hash = Sha512(generatorString);
    TCPacePoint g {};
    crypto_core_ristretto255_from_hash(g.data(), hash.data());
    // The string and its hash hold the password.
    sodium_memzero(generatorString.data(), size_t(generatorString.size()));
    sodium_memzero(hash.data(), hash.size());
    return g;
}

TCPaceScalar CPaceRandomScalar()
{
    initialised();
    TCPaceScalar y {};
    crypto_core_ristretto255_scalar_random(y.data());
    return y;
}

TCPacePoint CPaceShare(const TCPaceScalar& y, const TCPacePoint& g)
{
    initialised();
    TCPacePoint share {};
    // Fails only for a product that is the neutral element, which a scalar
    // below the group order never gives with a generator; the share is then
    // all zeros, which the peer refuses.
    if (crypto_scalarmult_ristretto255(share.data(), y.data(), g.data()) != 0)
        share.fill(0);
    return share;
}

std::optional<TCPacePoint> CPaceSharedPoint(const TCPaceScalar& y, QByteArrayView otherShare)
{
    initialised();
    if (otherShare.size() != crypto_core_ristretto255_BYTES)
        return std::nullopt;
    TCPacePoint k {};
    // Fails for an encoding that is not canonical or not of a group
    // element, and for a product that is the neutral element.
    if (crypto_scalarmult_ristretto255(k.data(), y.data(), bytes(otherShare)) != 0)
        return std::nullopt;
    return k;
}

TCPaceKey CPaceIntermediateKey(QByteArrayView sid, const TCPacePoint& k, QByteArrayView ya,
    QByteArrayView ada, QByteArrayView yb, QByteArrayView adb)
{
    const QByteArray dsi = QByteArray(kDsi) + "_ISK";
    const QByteArrayView kView(reinterpret_cast<const char*>(k.data()), qsizetype(k.size()));
    QByteArray input = CPaceLvCat({dsi, sid, kView}) + CPaceLvCat({ya, ada}) + CPaceLvCat({yb, adb});
    const TCPaceKey isk = Sha512(input);
    sodium_memzero(input.data(), size_t(input.size()));
    return isk;
}

TCPaceKey Sha512(QByteArrayView message)
{
    initialised();
    TCPaceKey hash {};
    crypto_hash_sha512(hash.data(), bytes(message), static_cast<unsigned long long>(message.size()));
    return hash;
}

TCPaceKey HmacSha512(QByteArrayView key, QByteArrayView message)
{
    initialised();
    crypto_auth_hmacsha512_state state;
    crypto_auth_hmacsha512_init(&state, bytes(key), size_t(key.size()));
    crypto_auth_hmacsha512_update(&state, bytes(message), static_cast<unsigned long long>(message.size()));
    TCPaceKey mac {};
    crypto_auth_hmacsha512_final(&state, mac.data());
    sodium_memzero(&state, sizeof state);
    return mac;
}
