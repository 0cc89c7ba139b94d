// SPDX-License-Identifier: GPL-3.0-or-later

#include "files/plural.h"

// Chooses a Russian noun form by a number's last two digits and, in the counting functions, puts
// the number before it.
QString PluralForm(qint64 n, const QString& one, const QString& few, const QString& many)
{
    const qint64 units = (n < 0 ? -n : n) % 10;
    const qint64 tens = (n < 0 ? -n : n) % 100;
    // Tested before the last digit: 112 ends in 2 but takes `many`, while 122 takes `few`.
    if (tens >= 11 && tens <= 14)
        return many;
    if (units == 1)
        return one;
    if (units >= 2 && units <= 4)
        return few;
    return many;
}

QString CountOf(qint64 n, const QString& one, const QString& few, const QString& many)
{
    return QString::number(n) + QLatin1Char(' ') + PluralForm(n, one, few, many);
}

QString HalfMoves(qint64 n)
{
    return CountOf(n, QStringLiteral("полуход"), QStringLiteral("полухода"), QStringLiteral("полуходов"));
}
