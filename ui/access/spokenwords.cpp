// SPDX-License-Identifier: GPL-3.0-or-later

#include "ui/access/spokenwords.h"

#include <QRegularExpression>
#include <QStringList>

#include <utility>

namespace
{

QString capitalised(const QString& words)
{
    return words.left(1).toUpper() + words.mid(1);
}

} // namespace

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
    return (black ? QStringLiteral("чёрная бурмона типа ") : QStringLiteral("белая бурмона типа ")) + type;
}

QString TowerWords(const TCell& cell)
{
    if (cell.Count <= 0)
        return QStringLiteral("пусто");
    if (cell.Count == 1)
        return PieceWords(cell.Stack(1));
    QStringList pieces;
    for (int k = std::min(cell.Count, kMaxTower); k >= 1; --k)
        pieces << PieceWords(cell.Stack(k));
    return QStringLiteral("башня из %1: %2").arg(cell.Count).arg(pieces.join(QStringLiteral(", ")));
}

QString SquareName(TSquare square, const TFileLetters& letters)
{
    return QLatin1Char(letters[std::size_t(square.file)]) + QString::number(square.rank);
}

QString SquareWords(TSquare square, const TCell& cell, const TFileLetters& letters)
{
    return SquareName(square, letters) + QStringLiteral(": ") + TowerWords(cell);
}

QString SpokenChatLine(const QString& line)
{
    static const QRegularExpression stamp(QStringLiteral("^\\[\\d{1,2}:\\d{2}:\\d{2}\\]\\s*"));
    return QString(line).remove(stamp);
}

TSpokenWords::TSpokenWords(const TGameState& game, std::function<bool()> networkPlay)
    : m_game(game)
    , m_networkPlay(std::move(networkPlay))
{
}

QString TSpokenWords::squareName(TSquare square) const
{
    return SquareName(square, m_game.FileLetters);
}

QString TSpokenWords::square(TSquare square) const
{
    const TBoard& board = m_boardShown ? *m_boardShown : m_game.Board;
    return SquareWords(square, board(square), m_game.FileLetters);
}

QString TSpokenWords::turn() const
{
    QString words = m_game.MoveNumber % 2 != 0 ? QStringLiteral("ход белых") : QStringLiteral("ход чёрных");
    if (m_networkPlay && m_networkPlay())
        words += m_game.WaitingForPeer ? QStringLiteral(", ожидание хода противника")
                                       : QStringLiteral(", ваш ход");
    return words;
}

QString TSpokenWords::indicatorName() const
{
    return capitalised(turn());
}

QString TSpokenWords::statusName() const
{
    return QStringLiteral("Статус: ") + turn();
}

QString TSpokenWords::halfMove(const QString& notation) const
{
    return notation + QStringLiteral(". ") + capitalised(turn()) + QLatin1Char('.');
}

QString TSpokenWords::undo(const QString& notation) const
{
    return QStringLiteral("Ход ") + notation + QStringLiteral(" отменён. ") + capitalised(turn())
        + QLatin1Char('.');
}

QString TSpokenWords::review(const QString& caption, bool black, const QString& notation) const
{
    return QStringLiteral("Просмотр: после хода %1 %2 (%3).")
        .arg(caption, black ? QStringLiteral("чёрных") : QStringLiteral("белых"), notation);
}

QString TSpokenWords::reviewHint()
{
    return QStringLiteral("Esc — вернуться к партии.");
}

QString TSpokenWords::reviewEnded() const
{
    return QStringLiteral("Просмотр окончен. ") + capitalised(turn()) + QLatin1Char('.');
}

QString TSpokenWords::takenWords() const
{
    return QStringLiteral("взято сверху: %1 из %2")
        .arg(m_game.SelCount)
        .arg(m_game.Board(m_game.SelFrom).Count);
}

QString TSpokenWords::pick() const
{
    QString words = QStringLiteral("Выбрана ") + squareName(m_game.SelFrom);
    if (m_game.Board(m_game.SelFrom).Count > 1)
        words += QStringLiteral(", ") + takenWords();
    return words + QLatin1Char('.');
}

QString TSpokenWords::taken() const
{
    return capitalised(takenWords()) + QLatin1Char('.');
}

QString TSpokenWords::drop(TSquare from) const
{
    return QStringLiteral("Выбор ") + squareName(from) + QStringLiteral(" отменён.");
}

QString TSpokenWords::towerView() const
{
    if (!m_towerShown)
        return QStringLiteral("Состав башни");
    QString words = QStringLiteral("Состав башни: ") + TowerWords(*m_towerShown);
    if (m_game.SelectionActive && *m_towerShown == m_game.Board(m_game.SelFrom))
        words += QStringLiteral("; ") + takenWords();
    return words;
}
