// SPDX-License-Identifier: GPL-3.0-or-later

#include "files/wordlist.h"

#include <QRandomGenerator>
#include <QRegularExpression>
#include <QSet>

#include <algorithm>

#include <cmath>

namespace
{

// The list, one UTF-8 word a line, made from resources/words.txt as the
// program is built.
const char* const kWords[] = {
#include "wordlist_data.inc"
};

} // namespace

const QStringList& WordList()
{
    static const QStringList words = [] {
        QStringList list;
        list.reserve(qsizetype(std::size(kWords)));
        for (const char* word : kWords)
            list.append(QString::fromUtf8(word));
        return list;
    }();
    return words;
}

QString WordKey(const QString& word)
{
    return word.trimmed().toLower().replace(QChar(0x0451), QChar(0x0435));
}

bool IsListedWord(const QString& word)
{
    static const QSet<QString> listed(WordList().cbegin(), WordList().cend());
    return listed.contains(WordKey(word));
}

QString NewPassPhrase(int words)
{
    const QStringList& list = WordList();
    QStringList phrase;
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
    const int alphabet = (digits ? 10 : 0) + (latinLower ? 26 : 0) + (latinUpper ? 26 : 0)
        + (cyrillicLower ? 33 : 0) + (cyrillicUpper ? 33 : 0) + (other ? 33 : 0);
    double guesses = std::pow(double(alphabet), double(password.size()));
    // Words of the list are found as words, not letter by letter.
    static const QRegularExpression between(QStringLiteral("[\\s\\-]+"));
    const QStringList words = password.split(between, Qt::SkipEmptyParts);
    if (!words.isEmpty() && std::all_of(words.cbegin(), words.cend(), IsListedWord))
        guesses = std::min(guesses, std::pow(double(WordList().size()), double(words.size())));
    return guesses;
}
