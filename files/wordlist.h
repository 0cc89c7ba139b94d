// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QString>
#include <QStringList>

// The words of generated pass phrases: 2048 everyday Russian nouns of
// three to six letters, no two alike when read aloud, none with "ё", so
// that a phrase of them can be told over the phone and typed by anyone.
// Each word is worth 11 bits.
const QStringList& WordList();

// A word as the list holds it: lower case, "ё" read as "е", blanks around
// it dropped; and whether the list holds it.
QString WordKey(const QString& word);
bool IsListedWord(const QString& word);

// `words` words of the list drawn by the system's random source, joined by
// blanks ("лиса ветер сосна ключ").
QString NewPassPhrase(int words = 4);

// How many guesses find the password at the most, by what it is made of:
// words of the list count 2048 each, other characters by their kind
// (digits 10, Latin or Cyrillic letters of one case 26 or 33, anything else
// 33 more) to the power of the length. 0 for an empty password.
double PasswordGuesses(const QString& password);
