// SPDX-License-Identifier: GPL-3.0-or-later

#include "ui/access/spokenwords.h"

#include "files/plural.h"

#include <QRegularExpression>
#include <QStringList>

#include <utility>

namespace
{

// Builds Russian phrases from small ones: a piece goes into a tower, a tower into a square,
// squares into a rank or file. TSpokenWords keeps no words; it reads the game state at each call,
// so a move has to be applied before the phrase that follows it is asked for. Squares and
// overviews are read from the board shown, which may be a past position, while picks and taken
// pieces are read from the game's own board. Phrases used inside others stay in lower case and are
// capitalised only where they open a sentence.
QString capitalised(const QString& words)
{
    return words.left(1).toUpper() + words.mid(1);
}

// What a piece is, without its colour: "воин типа 5", "волхв".
QString pieceKind(std::int32_t code)
{
    const QString type = QString::number(TypeOf(code));
    // The order counts: the last line takes every code the three tests refuse, and a volkhv is
    // told without its type.
    if (IsVolkhv(code))
        return QStringLiteral("волхв");
    if (IsWarrior(code))
        return QStringLiteral("воин типа ") + type;
    if (IsPromoted(code))
        return QStringLiteral("повышенный воин типа ") + type;
    return QStringLiteral("бурмона типа ") + type;
}

// Squares from left to right as the board is drawn: the files a to h, or h
// to a on a turned board; the same for the ranks from the bottom up.
std::vector<int> asDrawn(bool reversed)
{
    // On a turned board k = 1 gives 8 and k = 8 gives 1, so the same loop serves files and ranks.
    std::vector<int> order;
    for (int k = 1; k <= 8; ++k)
        order.push_back(reversed ? 9 - k : k);
    return order;
}

} // namespace

// The gender is decided by the same three tests as pieceKind(), so a kind added there needs its
// gender settled here, or the adjective will not agree with the noun.
QString PieceWords(std::int32_t code)
{
    const bool black = IsBlackCode(code);
    // A бурмона is feminine; the volkhv and the warriors are not.
    const bool feminine = !IsVolkhv(code) && !IsWarrior(code) && !IsPromoted(code);
    const QString colour = black ? (feminine ? QStringLiteral("чёрная") : QStringLiteral("чёрный"))
                                 : (feminine ? QStringLiteral("белая") : QStringLiteral("белый"));
    return colour + QLatin1Char(' ') + pieceKind(code);
}

QString TowerWords(const TCell& cell)
{
    if (cell.Count <= 0)
        return QStringLiteral("пусто");
    if (cell.Count == 1)
        return PieceWords(cell.Stack(1));
    QStringList pieces;
    // Levels count from 1 at the bottom, so a tower of 3 is read 3, 2, 1. The limit keeps the loop
    // from reading above kMaxTower, while the number spoken is the cell's own count.
    for (int k = std::min(cell.Count, kMaxTower); k >= 1; --k)
        pieces << PieceWords(cell.Stack(k));
    return QStringLiteral("башня из %1: %2").arg(cell.Count).arg(pieces.join(QStringLiteral(", ")));
}

// The file number is used as the index as it is: file 1 takes letters[1], not letters[0].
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
    // Compiled once and kept. It is tied to the start of the line, so "[9:05:12] привет" becomes
    // "привет" while a time later in the text stays.
    static const QRegularExpression stamp(QStringLiteral("^\\[\\d{1,2}:\\d{2}:\\d{2}\\]\\s*"));
    return QString(line).remove(stamp);
}

// The game state is held by reference and must outlive this object. An empty networkPlay is
// allowed and counts as local play.
TSpokenWords::TSpokenWords(const TGameState& game, std::function<bool()> networkPlay)
    : m_game(game)
    , m_networkPlay(std::move(networkPlay))
{
}

QString TSpokenWords::squareName(TSquare square) const
{
    return SquareName(square, m_game.FileLetters);
}

// The board set by boardShown() is not copied, so it must stay alive until another one or null is
// set.
const TBoard& TSpokenWords::shown() const
{
    return m_boardShown ? *m_boardShown : m_game.Board;
}

QString TSpokenWords::square(TSquare square) const
{
    return SquareWords(square, shown()(square), m_game.FileLetters);
}

// Odd move numbers are White's: 1 gives "ход белых", 2 gives "ход чёрных". Whose turn it is on the
// network is added only while networkPlay answers true.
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

// The turn is read after the notation is known, so the move must already be counted for the phrase
// to name the side that moves next.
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
    // All three values go into one arg() call, so a percent sign inside one of them is not taken
    // for a place to fill.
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

// Makes sense only while a square is picked, since it reads the tower at SelFrom.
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

// The square is passed in rather than read from SelFrom, so the phrase can be made after the pick
// has been cleared.
QString TSpokenWords::drop(TSquare from) const
{
    return QStringLiteral("Выбор ") + squareName(from) + QStringLiteral(" отменён.");
}

QString TSpokenWords::whoseTurn() const
{
    return capitalised(turn()) + QLatin1Char('.');
}

QString TSpokenWords::lastHalfMove(const TMoveRecord& record) const
{
    // Must come first, since back() on an empty record is undefined.
    if (record.empty())
        return QStringLiteral("Полуходов ещё не было.");
    // Black's half-move follows White's in its row.
    const TRecordRow& row = record.back();
    const bool black = row.Black.has_value();
    return QStringLiteral("Последний полуход: ")
        + (black ? QStringLiteral("чёрные, ") : QStringLiteral("белые, "))
        + QString::fromStdString(black ? *row.Black : row.White) + QLatin1Char('.');
}

// Goes through the squares with k, and on an empty one moves end to the next occupied square. With
// a2 and h2 occupied, k = 1 finds end = 7, so the run is said as from b2 to g2 and k jumps to 7.
QString TSpokenWords::lineWords(const QString& title, const std::vector<TSquare>& squares) const
{
    QStringList said;
    for (std::size_t k = 0; k < squares.size();) {
        if (shown()(squares[k]).Count > 0) {
            said << square(squares[k]);
            ++k;
            continue;
        }
        std::size_t end = k + 1;
        while (end < squares.size() && shown()(squares[end]).Count <= 0)
            ++end;
        // True only when the run began at the first square and reached the last, so nothing has
        // been said yet and one word does for the whole line.
        if (end - k == squares.size())
            return title + QStringLiteral(": пусто.");
        if (end - k == 1)
            said << squareName(squares[k]) + QStringLiteral(": пусто");
        else
            said << QStringLiteral("от ") + squareName(squares[k]) + QStringLiteral(" до ")
                    + squareName(squares[end - 1]) + QStringLiteral(": пусто");
        k = end;
    }
    return title + QStringLiteral(": ") + said.join(QStringLiteral("; ")) + QLatin1Char('.');
}

QString TSpokenWords::rank(int rank) const
{
    std::vector<TSquare> squares;
    for (int file : asDrawn(m_game.BoardReversed))
        squares.push_back({file, rank});
    return lineWords(QStringLiteral("Горизонталь ") + QString::number(rank), squares);
}

QString TSpokenWords::file(int file) const
{
    std::vector<TSquare> squares;
    for (int rank : asDrawn(m_game.BoardReversed))
        squares.push_back({file, rank});
    return lineWords(
        QStringLiteral("Вертикаль ") + QLatin1Char(m_game.FileLetters[std::size_t(file)]), squares);
}

// Only the top piece decides whose a square is; pieces buried in a tower are not told and do not
// count.
QString TSpokenWords::pieces(bool black) const
{
    QStringList said;
    for (int rank : asDrawn(m_game.BoardReversed))
        for (int file : asDrawn(m_game.BoardReversed)) {
            const TCell& cell = shown()(file, rank);
            if (cell.Count <= 0 || IsBlackCode(cell.Top()) != black)
                continue;
            QString words = squareName({file, rank}) + QStringLiteral(": ") + pieceKind(cell.Top());
            if (cell.Count > 1)
                words += QStringLiteral(", сверху башни из ") + QString::number(cell.Count);
            said << words;
        }
    if (said.isEmpty())
        return black ? QStringLiteral("Сверху нет ни одной чёрной фигуры.")
                     : QStringLiteral("Сверху нет ни одной белой фигуры.");
    const qsizetype n = said.size();
    // After "на" the plural is "полях" for few and many alike, so the last two forms are the same.
    return (black ? QStringLiteral("Чёрные на ") : QStringLiteral("Белые на ")) + QString::number(n)
        + QLatin1Char(' ')
        + PluralForm(n, QStringLiteral("поле"), QStringLiteral("полях"), QStringLiteral("полях"))
        + QStringLiteral(": ") + said.join(QStringLiteral("; ")) + QLatin1Char('.');
}

QString TSpokenWords::towerView() const
{
    if (!m_towerShown)
        return QStringLiteral("Состав башни");
    QString words = QStringLiteral("Состав башни: ") + TowerWords(*m_towerShown);
    // The view keeps a copy of the tower without its square, so it is matched by content with the
    // tower at the picked square. Once that tower changes, the taken count is left out until
    // towerShown() is called again.
    if (m_game.SelectionActive && *m_towerShown == m_game.Board(m_game.SelFrom))
        words += QStringLiteral("; ") + takenWords();
    return words;
}
