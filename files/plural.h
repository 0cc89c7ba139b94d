// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QString>

// The form of a noun that agrees with a number, by the rules of Russian:
// `one` after 1, 21, 101, …, `few` after 2–4, 22–24, …, `many` after the
// rest (0, 5–20, 25–30, 111–114, …).
QString PluralForm(qint64 n, const QString& one, const QString& few, const QString& many);

// The number with its noun: "1 ход", "24 хода", "5 ходов".
QString CountOf(qint64 n, const QString& one, const QString& few, const QString& many);

// A count of half-moves, named as such: "1 полуход", "3 полухода".
QString HalfMoves(qint64 n);
