// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QString>

#include <optional>

// An invitation code: a number of four digits and two words of the word
// list (files/wordlist.h), as "4821-береза-маяк". Short enough to read over
// the phone (at most 24 characters), it holds log2(9000 · 2048²) ≈ 35.1
// bits; the meeting point stretches it (net/meetingpoint.h), so that each
// guess costs a guesser a stretch.
inline constexpr int kInviteCodeMaxLength = 24;
inline constexpr int kInviteNumberLowest = 1000;
inline constexpr int kInviteNumberHighest = 9999;
inline constexpr int kInviteCodeWords = 2;

// How many bits of chance a code holds.
double InviteCodeBits();

// A new code from the system's randomness, as the user is shown it.
QString MakeInviteCode();

// The code the user typed, as MakeInviteCode writes it, or nothing when it
// is none. Forgiving of what reading over the phone brings: any case, ё for
// е, blanks, hyphens, dashes, commas or nothing between the parts, the
// number at either end, a word cut to or run past its first five letters.
std::optional<QString> ParseInviteCode(const QString& typed);
