// SPDX-License-Identifier: GPL-3.0-or-later

#include "ui/access/squarewords.h"

#include <QStringList>

// Turns piece codes, towers and squares into Russian phrases, each built on the one before: a
// square's words hold its tower's, and a tower's hold those of its pieces. Nothing is stored
// between calls.
QString PieceWords(std::int32_t code)
{
    const bool black = IsBlackCode(code);
    const QString type = QString::number(TypeOf(code));
    if (IsVolkhv(code))
        return black ? QStringLiteral("чёрный волхв") : QStringLiteral("белый волхв");
    if (IsWarrior(code))
        return (black ? QStringLiteral("чёрный воин типа ") : QStringLiteral("белый воин типа ")) + type;
    if (IsPromoted(code))
        return (black ? QStringLiteral("чёрный повышенный воин типа ")
                      : QStringLiteral("белый повышенный воин типа "))
            + type;
    // Takes every code the three tests above refuse; the noun is feminine, hence the other
    // adjective ending.
    return (black ? QStringLiteral("чёрная бурмона типа ") : QStringLiteral("белая бурмона типа ")) + type;
}

QString TowerWords(const TCell& cell)
{
    if (cell.Count <= 0)
        return QStringLiteral("пусто");
    if (cell.Count == 1)
        return PieceWords(cell.Stack(1));
    QStringList pieces;
    // Starts at the top level and goes down to 1, never reading above kMaxTower.
    for (int k = std::min(cell.Count, kMaxTower); k >= 1; --k)
        pieces << PieceWords(cell.Stack(k));
    return QStringLiteral("башня из %1: %2").arg(cell.Count).arg(pieces.join(QStringLiteral(", ")));
}

QString SquareWords(TSquare square, const TCell& cell, const TFileLetters& letters)
{
    // Files count from 1 and index the letters directly.
    const QString name = QLatin1Char(letters[std::size_t(square.file)]) + QString::number(square.rank);
    return name + QStringLiteral(": ") + TowerWords(cell);
}
