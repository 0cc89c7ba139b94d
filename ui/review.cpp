// SPDX-License-Identifier: GPL-3.0-or-later

// Looking back over the game from its record: a click on a cell of the
// record, or a key while the record has the focus, shows the position after
// that half-move, replayed from the opening position through the rules;
// the game on the board stays as it is underneath, and anything that
// changes the game first brings its position back.
#include "ui/mainwindow.h"

#include "game/replay.h"
#include "ui/access/spokenwords.h"
#include "ui/failure.h"
#include "ui/labels.h"
#include "ui/recordview.h"
#include "ui/timage.h"

#include <QKeyEvent>
#include <QLabel>

#include <algorithm>

namespace
{

// The record's cells and the half-moves they hold. Column 1 holds White's
// half-move of the row, column 2 Black's; the row's number, and Black's
// cell while it is empty, stand for the row's last half-move. A half-move
// is counted from the game's start: 1 for White's first.
int halfMoveOfCell(const TMoveRecord& record, int row, int column)
{
    if (row < 0 || row >= int(record.size()))
        return 0;
    const bool black = column != 1 && record[std::size_t(row)].Black;
    return 2 * row + (black ? 2 : 1);
}

int halfMoveCount(const TMoveRecord& record)
{
    return record.empty() ? 0 : 2 * int(record.size()) - (record.back().Black ? 0 : 1);
}

// The keys of the record that step through the half-moves, ahead of the
// list's own use of them; everything else goes on to the list.
class TReviewKeys : public QObject
{
public:
    TReviewKeys(QObject* parent, TForm1* form)
        : QObject(parent)
        , m_form(form)
    {
    }

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() != QEvent::KeyPress)
            return false;
        const auto* key = static_cast<QKeyEvent*>(event);
        if (key->modifiers() & (Qt::AltModifier | Qt::MetaModifier))
            return false;
        bool taken = false;
        runHandler([&] { taken = m_form->TurnViewKeyPress(key->key()); });
        return taken;
    }

private:
    TForm1* m_form;
};

} // namespace

void TForm1::createReview()
{
    connect(TurnView, &TRecordView::cellChosen, this,
        [this](int row, int column) { runHandler([=, this] { TurnViewCellChosen(row, column); }); });
    TurnView->installEventFilter(new TReviewKeys(this, this));
}

int TForm1::shownHalfMoves() const
{
    return m_review ? m_review->HalfMoves : halfMoveCount(MoveRecord);
}

void TForm1::TurnViewCellChosen(int row, int column)
{
    const int halfMoves = halfMoveOfCell(MoveRecord, row, column);
    if (halfMoves > 0)
        reviewHalfMove(halfMoves);
}

bool TForm1::TurnViewKeyPress(int key)
{
    const int last = halfMoveCount(MoveRecord);
    if (key == Qt::Key_Escape) {
        if (!reviewing())
            return false;
        endReview(true);
        return true;
    }
    int to = shownHalfMoves();
    switch (key) {
    case Qt::Key_Left:
        --to;
        break;
    case Qt::Key_Right:
        ++to;
        break;
    case Qt::Key_Home:
        to = 1;
        break;
    case Qt::Key_End:
        to = last;
        break;
    default:
        return false;
    }
    if (last == 0)
        return false;
    to = std::clamp(to, 1, last);
    showRecordCell(to);
    reviewHalfMove(to);
    return true;
}

void TForm1::showRecordCell(int halfMoves)
{
    if (halfMoves < 1)
        return;
    const int row = (halfMoves - 1) / 2;
    TurnView->setCurrentCell(row, (halfMoves - 1) % 2 + 1);
    TurnView->scrollToRow(row);
}

void TForm1::reviewHalfMove(int halfMoves)
{
    const int last = halfMoveCount(MoveRecord);
    if (halfMoves >= last) {
        if (reviewing())
            endReview(true);
        return;
    }
    if (halfMoves < 1 || (m_review && m_review->HalfMoves == halfMoves))
        return;
    std::vector<std::string> notations = HalfMovesOf(MoveRecord);
    notations.resize(std::size_t(halfMoves));
    const TReplay replay = ReplayHalfMoves(notations, GameState.FileLetters);
    // The record is the game's own trace and always replays; should it not,
    // the game stays on the board.
    if (replay.Error != TReplayError::None || replay.Moves.empty())
        return;
    // A square picked on the game's board means nothing on another.
    if (!m_review && GameState.SelectionActive)
        resetMoveEntry();
    const TRecordRow& row = MoveRecord[std::size_t((halfMoves - 1) / 2)];
    const bool black = halfMoves % 2 == 0;
    const QString notation = QString::fromStdString(black ? *row.Black : row.White);
    const QString words = m_words->review(QString::fromStdString(row.Caption), black, notation);
    // The way back goes on a line of its own: the status line has the width
    // left of the turn indicator only.
    m_review = TReview {halfMoves, replay.Board, replay.Moves.back(),
        words + QLatin1Char('\n') + TSpokenWords::reviewHint(),
        words + QLatin1Char(' ') + TSpokenWords::reviewHint()};
    m_words->boardShown(&m_review->Board);
    RedrawBoard();
    ShowTower(m_review->Board(m_review->Move.To));
    setAutoText(Label15, m_review->Status);
    nameTurn();
    speak(m_review->Words);
}

void TForm1::endReview(bool told)
{
    if (!m_review)
        return;
    m_review.reset();
    m_words->boardShown(nullptr);
    showRecordCell(halfMoveCount(MoveRecord));
    RedrawBoard();
    if (!PlayedMoves.empty())
        ShowTower(GameState.Board(PlayedMoves.back().To));
    setAutoText(Label15, m_gameStatus);
    nameTurn();
    if (told)
        speak(m_words->reviewEnded());
}

void TForm1::keyPressEvent(QKeyEvent* event)
{
    // Escape anywhere in the window ends a review; the board and the record
    // see it first.
    if (event->key() == Qt::Key_Escape && reviewing()) {
        runHandler([this] { endReview(true); });
        event->accept();
        return;
    }
    QMainWindow::keyPressEvent(event);
}
