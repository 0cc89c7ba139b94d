// SPDX-License-Identifier: GPL-3.0-or-later

#include "net/invitecode.h"

#include "files/wordlist.h"

#include <QStringList>

#include <sodium.h>

#include <cmath>

namespace
{

// Draws invitation codes and reads typed ones back. Both directions end in codeText, so a code
// typed in another case or with other separators comes out spelled as MakeInviteCode wrote it.
// That one spelling matters because StretchInviteCode hashes the text's bytes: a different hyphen
// or letter would lead to other keys, and the two sides would not meet.
QString codeText(int number, const int (&words)[kInviteCodeWords])
{
    QString text = QString::number(number);
    for (const int word : words)
        text += QLatin1Char('-') + WordList().at(word);
    return text;
}

// The runs of digits and of letters in the text, in order; everything else
// only separates them.
QStringList parts(const QString& text)
{
    QStringList found;
    QString run;
    int kind = 0; // 1: digits, 2: letters
    for (const QChar c : text) {
        const int now = c.isDigit() ? 1 : c.isLetter() ? 2 : 0;
        // A change of kind ends the run as a separator does, so "4821береза" gives "4821" and
        // "береза".
        if (now != kind && !run.isEmpty()) {
            found.append(run);
            run.clear();
        }
        kind = now;
        if (now != 0)
            run += c;
    }
    if (!run.isEmpty())
        found.append(run);
    return found;
}

} // namespace

double InviteCodeBits()
{
    // Both ends of the range count, hence the + 1: 9999 - 1000 + 1 = 9000 numbers. The draws are
    // independent, so their bits add up.
    return std::log2(double(kInviteNumberHighest - kInviteNumberLowest + 1))
        + kInviteCodeWords * std::log2(double(kWordListSize));
}

QString MakeInviteCode()
{
    if (sodium_init() < 0)
        qFatal("libsodium cannot start");
    // The upper bound is excluded: a draw of 0 to 8999 gives 1000 to 9999.
    const int number = kInviteNumberLowest
        + int(randombytes_uniform(uint32_t(kInviteNumberHighest - kInviteNumberLowest + 1)));
    int words[kInviteCodeWords];
    for (int& word : words)
        word = int(randombytes_uniform(uint32_t(kWordListSize)));
    return codeText(number, words);
}

std::optional<QString> ParseInviteCode(const QString& typed)
{
    QStringList found = parts(typed);
    if (found.size() != 1 + kInviteCodeWords)
        return std::nullopt;
    // The number, read first or last.
    QString digits;
    if (found.first().front().isDigit())
        digits = found.takeFirst();
    else if (found.last().front().isDigit())
        digits = found.takeLast();
    else
        return std::nullopt;
    bool isNumber = false;
    const int number = digits.toInt(&isNumber);
    // The length is checked besides the range because toInt reads "04821" as 4821.
    if (!isNumber || digits.size() != 4 || number < kInviteNumberLowest || number > kInviteNumberHighest)
        return std::nullopt;
    int words[kInviteCodeWords];
    for (int i = 0; i < kInviteCodeWords; ++i) {
        if (found[i].front().isDigit())
            return std::nullopt;
        words[i] = FindWord(found[i]);
        if (words[i] < 0)
            return std::nullopt;
    }
    return codeText(number, words);
}
