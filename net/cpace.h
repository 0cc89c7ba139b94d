// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QByteArray>
#include <QByteArrayView>

#include <array>
#include <initializer_list>
#include <optional>

// CPace, the balanced password-authenticated key exchange of the CFRG
// (draft-irtf-cfrg-cpace), in its ristretto255 and SHA-512 suite, in the
// initiator-responder setting; every group and hash operation is
// libsodium's. A guess at the password costs an attacker one live exchange:
// nothing on the wire lets one be tried offline.
//
// The functions follow the draft's names: the generator from the password
// related string (PRS), the channel identifier (CI) and the session id
// (sid); a public share Y = y * g for a random scalar y; the shared point
// K = y * Y' of the other side's share, checked; and the intermediate
// session key ISK from K and the transcript.

using TCPacePoint = std::array<unsigned char, 32>;
using TCPaceScalar = std::array<unsigned char, 32>;
using TCPaceKey = std::array<unsigned char, 64>;

// False when libsodium cannot be used on this machine.
bool CPaceAvailable();

// The length-value encoding: each string preceded by its length in LEB128.
QByteArray CPaceLvCat(std::initializer_list<QByteArrayView> strings);

// The string hashed into the generator: DSI, PRS, zero padding to the end
// of the first SHA-512 block, CI and sid.
QByteArray CPaceGeneratorString(QByteArrayView prs, QByteArrayView ci, QByteArrayView sid);

// The generator g, encoded.
TCPacePoint CPaceGenerator(QByteArrayView prs, QByteArrayView ci, QByteArrayView sid);

// A fresh secret scalar, never 0.
TCPaceScalar CPaceRandomScalar();

// The public share y * g.
TCPacePoint CPaceShare(const TCPaceScalar& y, const TCPacePoint& g);

// y * Y for the other side's share Y, or nothing when Y is not the
// canonical encoding of a group element or the result is the neutral
// element: the exchange must then be given up.
std::optional<TCPacePoint> CPaceSharedPoint(const TCPaceScalar& y, QByteArrayView otherShare);

// ISK = SHA-512(lv_cat(DSI || "_ISK", sid, K) || lv_cat(Ya, ADa) || lv_cat(Yb, ADb)).
TCPaceKey CPaceIntermediateKey(QByteArrayView sid, const TCPacePoint& k, QByteArrayView ya,
    QByteArrayView ada, QByteArrayView yb, QByteArrayView adb);

// SHA-512 and HMAC-SHA-512, for the key confirmation and the keys drawn
// from ISK.
TCPaceKey Sha512(QByteArrayView bytes);
TCPaceKey HmacSha512(QByteArrayView key, QByteArrayView message);
