// SPDX-License-Identifier: GPL-3.0-or-later

// The board without a mouse, and the game in words: the keyboard cursor and
// its keys, the names screen readers give the controls, when they are told
// the game's words at once (each half-move, pick and drop, and the overview
// a key asks for), and the marked last half-move.
#include "ui/mainwindow.h"

#include "files/settingsfile.h"
#include "ui/access/announcer.h"
#include "ui/access/spokenwords.h"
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

} // namespace

void TForm1::setUpBoardAccess()
{
    m_words = std::make_unique<TSpokenWords>(GameState, [this] { return anySocketActive(); });
    Image1->reversed = [this] { return GameState.BoardReversed; };
    Image1->squareWords = [this](TSquare s) { return m_words->square(s); };
    Image1->markedMove = [this]() -> std::optional<std::pair<TSquare, TSquare>> {
        if (!ShowLastMove || !ShowLastMove->isChecked())
            return std::nullopt;
        // A position looked back at is marked with the half-move that led
        // to it.
        if (m_review)
            return std::pair {m_review->Move.From, m_review->Move.To};
        if (PlayedMoves.empty())
            return std::nullopt;
        return std::pair {PlayedMoves.back().From, PlayedMoves.back().To};
    };
    ImageWall->words = [this] { return m_words->towerView(); };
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

// Every key of the game goes the mouse's way: the cursor's square stands
// for the pointer over it, Enter for a release there, the strip keys for a
// click on a strip, Escape for a release on the picked square, which
// cancels. The overview's letters only speak: the cursor, the pick and the
// game stay as they are.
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
        if (reviewing()) {
            endReview(true);
            return;
        }
        if (!GameState.SelectionActive)
            return;
        const TPixel at = squareCentre(GameState.SelFrom, turned);
        Image1MouseUp(at.x, at.y);
        return;
    }
    case TBoardKey::SayTurn:
        speak(m_words->whoseTurn());
        return;
    case TBoardKey::SayLastHalfMove:
        speak(m_words->lastHalfMove(MoveRecord));
        return;
    case TBoardKey::SayRank:
        speak(m_words->rank(Image1->cursor().rank));
        return;
    case TBoardKey::SayFile:
        speak(m_words->file(Image1->cursor().file));
        return;
    case TBoardKey::SayWhite:
    case TBoardKey::SayBlack:
        speak(m_words->pieces(key == TBoardKey::SayBlack));
        return;
    case TBoardKey::None:
        return;
    }
}

void TForm1::nameTurn()
{
    Image2->setAccessibleName(m_words->indicatorName());
    Label15->setAccessibleName(m_review ? m_review->Words : m_words->statusName());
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
    speak(m_words->halfMove(notation));
}

void TForm1::ShowLastMoveClick()
{
    Image1->refresh();
}

void TForm1::LoadViewSettings(const TIniFile& file)
{
    m_loadedShowLastMove = ReadShowLastMove(file);
    ShowLastMove->setChecked(m_loadedShowLastMove);
}
