// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QString>
#include <QStringList>

// The list of words that invitation codes and pass-phrases are made of:
// 2048 different Russian words in lower case, without ё, each standing for
// eleven bits. It is made from resources/words.txt at build time and carried
// inside the program.
inline constexpr int kWordListSize = 2048;
extern const char* const kWordListWords[kWordListSize];

// The words in the list's order.
const QStringList& WordList();

// A word as the list keeps it: lower case, ё written as е.
QString FoldedWord(const QString& word);

// Where a word the user typed or heard stands in the list, or -1: the word
// itself in any case and with ё or е, or, typed longer or shorter than
// listed, the one word of the list it shares its first five letters with
// (no two words of the list begin with the same five).
int FindWord(const QString& typed);

// Whether the list holds the word exactly, in any case and with ё or е, blanks
// around it dropped.
bool IsListedWord(const QString& word);

// `words` words of the list drawn by the system's random source, joined by
// blanks ("лиса ветер сосна ключ").
QString NewPassPhrase(int words = 4);

// How many guesses find the password at the most, by what it is made of:
// words of the list count 2048 each, other characters by their kind
// (digits 10, Latin or Cyrillic letters of one case 26 or 33, anything else
// 33 more) to the power of the length. 0 for an empty password.
double PasswordGuesses(const QString& password);
