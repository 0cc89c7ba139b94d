// SPDX-License-Identifier: GPL-3.0-or-later

#include "files/wordlist.h"

#include <QHash>
#include <QRandomGenerator>
#include <QRegularExpression>

#include <algorithm>
#include <cmath>

namespace
{

// Builds lookup tables from the fixed word array and uses them to recognise typed words, draw
// pass-phrases and estimate how many guesses a password withstands. The tables are made once, on
// first use, and shared by the functions below. Lookups fold the typed word first, so the array
// itself must already be in folded form to be found.
constexpr int kPrefixLetters = 5;

struct TIndex {
    QStringList Words;
    QHash<QString, int> ByWord;
    // The first letters of every word at least that long; -1 where two share them.
    QHash<QString, int> ByPrefix;
};

const TIndex& index()
{
    static const TIndex made = [] {
        TIndex i;
        i.Words.reserve(kWordListSize);
        for (int n = 0; n < kWordListSize; ++n) {
            const QString word = QString::fromUtf8(kWordListWords[n]);
            i.Words.append(word);
            i.ByWord.insert(word, n);
            if (word.size() >= kPrefixLetters) {
                const QString prefix = word.left(kPrefixLetters);
                // A third word with the same prefix finds the -1 already stored and leaves it at
                // -1.
                i.ByPrefix.insert(prefix, i.ByPrefix.contains(prefix) ? -1 : n);
            }
        }
        return i;
    }();
    return made;
}

} // namespace

const QStringList& WordList()
{
    return index().Words;
}

QString FoldedWord(const QString& word)
{
    QString folded = word.toLower();
    // Lowering the case first has turned Ё into ё, so one replacement covers both.
    folded.replace(QChar(0x0451), QChar(0x0435));
    return folded;
}

int FindWord(const QString& typed)
{
    const TIndex& i = index();
    const QString word = FoldedWord(typed);
    // The whole word is tried first, so listed words shorter than five letters are found too.
    if (const auto found = i.ByWord.constFind(word); found != i.ByWord.constEnd())
        return *found;
    if (word.size() < kPrefixLetters)
        return -1;
    return i.ByPrefix.value(word.left(kPrefixLetters), -1);
}

bool IsListedWord(const QString& word)
{
    return index().ByWord.contains(FoldedWord(word.trimmed()));
}

QString NewPassPhrase(int words)
{
    const QStringList& list = WordList();
    QStringList phrase;
    // Draws are independent, so a word may repeat; a count of zero or less gives an empty phrase.
    for (int i = 0; i < words; ++i)
        phrase.append(list.at(qsizetype(QRandomGenerator::system()->bounded(quint32(list.size())))));
    return phrase.join(QLatin1Char(' '));
}

double PasswordGuesses(const QString& password)
{
    if (password.isEmpty())
        return 0;
    bool digits = false, latinLower = false, latinUpper = false, cyrillicLower = false, cyrillicUpper = false,
         other = false;
    for (const QChar c : password) {
        const char16_t u = c.unicode();
        if (u >= '0' && u <= '9')
            digits = true;
        else if (u >= 'a' && u <= 'z')
            latinLower = true;
        else if (u >= 'A' && u <= 'Z')
            latinUpper = true;
        else if ((u >= 0x0430 && u <= 0x044f) || u == 0x0451)
            cyrillicLower = true;
        else if ((u >= 0x0410 && u <= 0x042f) || u == 0x0401)
            cyrillicUpper = true;
        else
            other = true;
    }
    // A kind counts once, however many characters are of it: "ab1" gives 26 + 10 = 36, and 36 to
    // the power of 3 is 46656.
    const int alphabet = (digits ? 10 : 0) + (latinLower ? 26 : 0) + (latinUpper ? 26 : 0)
        + (cyrillicLower ? 33 : 0) + (cyrillicUpper ? 33 : 0) + (other ? 33 : 0);
    double guesses = std::pow(double(alphabet), double(password.size()));
    // Words of the list are found as words, not letter by letter.
    static const QRegularExpression between(QStringLiteral("[\\s\\-]+"));
    const QStringList words = password.split(between, Qt::SkipEmptyParts);
    // A password of blanks and hyphens alone leaves no words; without the emptiness test it would
    // count as 2048 to the power of 0, a single guess. Two listed words give 2048 * 2048 =
    // 4194304.
    if (!words.isEmpty() && std::all_of(words.cbegin(), words.cend(), IsListedWord))
        guesses = std::min(guesses, std::pow(double(kWordListSize), double(words.size())));
    return guesses;
}
