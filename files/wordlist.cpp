// SPDX-License-Identifier: GPL-3.0-or-later

#include "files/wordlist.h"

#include <QHash>

namespace
{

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
    folded.replace(QChar(0x0451), QChar(0x0435));
    return folded;
}

int FindWord(const QString& typed)
{
    const TIndex& i = index();
    const QString word = FoldedWord(typed);
    if (const auto found = i.ByWord.constFind(word); found != i.ByWord.constEnd())
        return *found;
    if (word.size() < kPrefixLetters)
        return -1;
    return i.ByPrefix.value(word.left(kPrefixLetters), -1);
}
