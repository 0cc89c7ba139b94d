// SPDX-License-Identifier: GPL-3.0-or-later

// The board without a mouse, and the game in words: the keyboard cursor and
// its keys, the names screen readers give the controls, what they are told
// at once (each half-move, pick and drop), and the marked last half-move.
#include "ui/mainwindow.h"

#include "files/settingsfile.h"
#include "ui/access/announcer.h"
#include "ui/access/squarewords.h"
#include "ui/failure.h"
#include "ui/netsession.h"
#include "ui/recordview.h"
#include "ui/timage.h"

#include <QAction>
#include <QLabel>
#include <QLineEdit>
#include <QTextEdit>

#include <algorithm>

namespace
{

TPixel squareCentre(TSquare square, bool reversed)
{
    const TPixel at = CellOrigin(square.file, square.rank, reversed);
    return {at.x + kSquarePx / 2, at.y + kSquarePx / 2};
}

QString capitalised(const QString& words)
{
    return words.left(1).toUpper() + words.mid(1);
}

} // namespace

void TForm1::setUpBoardAccess()
{
    Image1->reversed = [this] { return GameState.BoardReversed; };
    Image1->squareWords
        = [this](TSquare s) { return SquareWords(s, GameState.Board(s), GameState.FileLetters); };
    Image1->markedMove = [this]() -> std::optional<std::pair<TSquare, TSquare>> {
        if (!ShowLastMove || !ShowLastMove->isChecked() || PlayedMoves.empty())
            return std::nullopt;
        return std::pair {PlayedMoves.back().From, PlayedMoves.back().To};
    };
    ImageWall->words = [this] { return towerViewWords(); };
    connect(Image1, &TBoardPicture::keyAction, this,
        [this](TBoardKey key) { runHandler([=, this] { BoardKeyPress(key); }); });

    Image1->setAccessibleName(QStringLiteral("Доска"));
    TurnView->setAccessibleName(QStringLiteral("История ходов"));
    ChatMemo->setAccessibleName(QStringLiteral("Чат"));
    Edit1->setAccessibleName(QStringLiteral("Сообщение"));
    // Tab goes from the board to the move list, then on to the chat; in the
    // list, whose rows are picked whole, the arrows move and Tab leaves.
    setTabOrder(Image1, TurnView);
}

// Every key goes the mouse's way: the cursor's square stands for the
// pointer over it, Enter for a release there, the strip keys for a click on
// a strip, Escape for a release on the picked square, which cancels.
void TForm1::BoardKeyPress(TBoardKey key)
{
    const bool turned = GameState.BoardReversed;
    switch (key) {
    case TBoardKey::Up:
    case TBoardKey::Down:
    case TBoardKey::Left:
    case TBoardKey::Right: {
        const TSquare to = CursorStep(Image1->cursor(), key, turned);
        Image1->moveCursor(to);
        const TPixel at = squareCentre(to, turned);
        Image1MouseMove(at.x, at.y);
        return;
    }
    case TBoardKey::Release: {
        const TPixel at = squareCentre(Image1->cursor(), turned);
        Image1MouseUp(at.x, at.y);
        return;
    }
    case TBoardKey::MoreStrips:
    case TBoardKey::FewerStrips: {
        if (!GameState.SelectionActive)
            return;
        const int height = GameState.Board(GameState.SelFrom).Count;
        const int step = key == TBoardKey::MoreStrips ? 1 : -1;
        takeTopPieces(std::clamp(GameState.SelCount + step, 1, height));
        return;
    }
    case TBoardKey::Drop: {
        if (!GameState.SelectionActive)
            return;
        const TPixel at = squareCentre(GameState.SelFrom, turned);
        Image1MouseUp(at.x, at.y);
        return;
    }
    case TBoardKey::None:
        return;
    }
}

QString TForm1::turnWords() const
{
    QString words
        = GameState.MoveNumber % 2 != 0 ? QStringLiteral("ход белых") : QStringLiteral("ход чёрных");
    if (anySocketActive())
        words += GameState.WaitingForPeer ? QStringLiteral(", ожидание хода противника")
                                          : QStringLiteral(", ваш ход");
    return words;
}

void TForm1::nameTurn()
{
    const QString words = turnWords();
    Image2->setAccessibleName(capitalised(words));
    Label15->setAccessibleName(QStringLiteral("Статус: ") + words);
}

void TForm1::speak(const QString& text)
{
    if (!m_announcer)
        m_announcer = std::make_unique<TAnnouncer>(centralWidget());
    m_announcer->say(text);
}

void TForm1::announceHalfMove(const QString& notation)
{
    // A game handed over is told of once, by its notice, not half-move by
    // half-move.
    if (m_session->makingHandedOver())
        return;
    speak(halfMoveWords(notation));
}

QString TForm1::halfMoveWords(const QString& notation) const
{
    return notation + QStringLiteral(". ") + capitalised(turnWords()) + QLatin1Char('.');
}

QString TForm1::squareName(TSquare square) const
{
    return QLatin1Char(GameState.FileLetters[std::size_t(square.file)]) + QString::number(square.rank);
}

QString TForm1::takenWords() const
{
    return QStringLiteral("взято сверху: %1 из %2")
        .arg(GameState.SelCount)
        .arg(GameState.Board(GameState.SelFrom).Count);
}

void TForm1::announcePick()
{
    QString words = QStringLiteral("Выбрана ") + squareName(GameState.SelFrom);
    if (GameState.Board(GameState.SelFrom).Count > 1)
        words += QStringLiteral(", ") + takenWords();
    speak(words + QLatin1Char('.'));
}

void TForm1::announceUndo(const QString& notation)
{
    speak(QStringLiteral("Ход ") + notation + QStringLiteral(" отменён. ") + capitalised(turnWords())
        + QLatin1Char('.'));
}

void TForm1::announceTaken()
{
    speak(capitalised(takenWords()) + QLatin1Char('.'));
}

void TForm1::announceDrop(TSquare from)
{
    speak(QStringLiteral("Выбор ") + squareName(from) + QStringLiteral(" отменён."));
}

QString TForm1::towerViewWords() const
{
    if (!m_towerShown)
        return QStringLiteral("Состав башни");
    QString words = QStringLiteral("Состав башни: ") + TowerWords(*m_towerShown);
    if (GameState.SelectionActive && *m_towerShown == GameState.Board(GameState.SelFrom))
        words += QStringLiteral("; ") + takenWords();
    return words;
}

void TForm1::ShowLastMoveClick()
{
    Image1->refresh();
}

void TForm1::LoadViewSettings(const TIniFile& file)
{
    m_loadedShowLastMove = ReadShowLastMove(file);
    ShowLastMove->setChecked(m_loadedShowLastMove);
    m_loadedScale = m_startScale = ReadScale(file);
    showScale(m_loadedScale);
}
