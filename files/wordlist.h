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
