// SPDX-License-Identifier: GPL-3.0-or-later

// Entering a move with the mouse, and the tower view beside the board.
#include "ui/mainwindow.h"

#include "ui/access/spokenwords.h"
#include "ui/timage.h"

#include <QAction>
#include <QPainter>

#include <cmath>

namespace
{

constexpr int kStripLeft = 17;

// Positions off the picture can arrive while a button is held (the picture
// keeps the pointer); they name no square and are ignored.
bool onBoardPicture(int x, int y)
{
    return x >= 0 && y >= 0 && x < kBoardPx && y < kBoardPx;
}

// A frame two pixels wide along the inside of `r` (right and bottom
// exclusive), filled rather than stroked: a stroke of one pixel is drawn
// centred on the edge, and at 150 % or 200 % it spreads over the device
// pixels of the neighbouring square, where redrawing this square leaves it
// behind. Filled, it covers only device pixels this square's own
// background covers.
void frameInside(QPainter& painter, const TRectL& r, const QColor& colour)
{
    constexpr int kWidth = 2;
    const int w = r.Right - r.Left, h = r.Bottom - r.Top;
    painter.fillRect(r.Left, r.Top, w, kWidth, colour);
    painter.fillRect(r.Left, r.Bottom - kWidth, w, kWidth, colour);
    painter.fillRect(r.Left, r.Top + kWidth, kWidth, h - 2 * kWidth, colour);
    painter.fillRect(r.Right - kWidth, r.Top + kWidth, kWidth, h - 2 * kWidth, colour);
}

} // namespace

void TForm1::Image1MouseMove(int x, int y)
{
    if (!onBoardPicture(x, y))
        return;
    const TSquare square = SquareAtPoint(x, y, GameState.BoardReversed);
    if (!GameState.SelectionActive && !(square == GameState.HoverCell))
        ShowTower(shownBoard()(square));
    GameState.HoverCell = square;
}

void TForm1::Image1MouseUp(int x, int y)
{
    if (!onBoardPicture(x, y))
        return;
    const TSquare square = SquareAtPoint(x, y, GameState.BoardReversed);
    // A click on a position looked back at only brings the game's back:
    // nothing is picked or moved on a board that is not the game's.
    if (reviewing()) {
        endReview(true);
        return;
    }

    if (!GameState.SelectionActive) {
        const TCell& cell = GameState.Board(square);
        if (cell.Count <= 0)
            return;
        {
            QPainter painter(&Image1->canvas());
            const TRectL r = CellFrameRect(square.file, square.rank, GameState.BoardReversed, 0);
            frameInside(painter, r, QColor(0, 0, 255));
            Image1->changed(QRect(r.Left, r.Top, r.Right - r.Left, r.Bottom - r.Top));
        }
        Image1->refresh();
        GameState.SelFrom = square;
        GameState.SelectionActive = true;
        GameState.SelCount = cell.Count;
        speak(m_words->pick());
        return;
    }

    GameState.SelTo = square;
    const TSquare from = GameState.SelFrom;
    completeHalfMove({GameState.SelFrom, GameState.SelTo, GameState.SelCount}, false);
    if (from == square)
        speak(m_words->drop(from));
}

void TForm1::ShowTower(TCell cell)
{
    // The strips from the top. Where the canvas shows strips and a device
    // pixel is a whole number of them, only the strips that change are
    // painted again: each lies within its own pitch, on white.
    QList<int> strips;
    for (int i = cell.Count; i >= 1; --i)
        strips.append(cell.Stack(i));
    QImage& canvas = ImageWall->canvas();
    const qreal ratio = canvas.devicePixelRatio();
    const QList<int> before = ImageWall->stripsShown();
    if (!strips.isEmpty() && !before.isEmpty() && ratio == std::floor(ratio)) {
        QPainter painter(&canvas);
        int first = -1, last = -1;
        for (qsizetype j = 0; j < std::max(before.size(), strips.size()); ++j) {
            const bool wasThere = j < before.size();
            const bool isThere = j < strips.size();
            const int is = isThere ? strips[j] : 0;
            if (wasThere == isThere && (!isThere || before[j] == is))
                continue;
            const int y = int(j) * kStripPitch;
            painter.fillRect(0, y, 100, kStripPitch, Qt::white);
            if (isThere)
                (IsBlackCode(is) ? TowBImageList : TowWImageList).draw(painter, kStripLeft, y, WhiteCodeOf(is));
            if (first < 0)
                first = y;
            last = y + kStripPitch;
        }
        painter.end();
        ImageWall->setStripsShown(strips);
        if (first >= 0)
            ImageWall->refreshRows(QRect(0, first, 100, std::min(last, 315) - first));
        m_words->towerShown(cell);
        ImageWall->wordsChanged();
        return;
    }
    QPainter painter(&canvas);
    painter.fillRect(0, 0, 100, 315, Qt::white);
    if (cell.Count == 0) {
        painter.setFont(ImageWall->font());
        painter.setPen(Qt::black);
        painter.drawText(QRect(0, 20, 100, 20), Qt::AlignLeft | Qt::AlignTop, QStringLiteral("Пусто!"));
    } else {
        for (int i = 1; i <= cell.Count; ++i) {
            const std::int32_t c = cell.Stack(i);
            const int y = (cell.Count - i) * kStripPitch;
            (IsBlackCode(c) ? TowBImageList : TowWImageList).draw(painter, kStripLeft, y, WhiteCodeOf(c));
        }
    }
    painter.end();
    ImageWall->setStripsShown(strips);
    ImageWall->refresh();
    m_words->towerShown(cell);
    ImageWall->wordsChanged();
}

void TForm1::ImageWallMouseUp(int y)
{
    if (!GameState.SelectionActive)
        return;
    const int n = y / kStripPitch + 1;
    // A release far above the picture (the pointer is kept while a button
    // is held) names no strip.
    if (n < 1 || n > GameState.Board(GameState.SelFrom).Count)
        return;
    takeTopPieces(n);
}

void TForm1::takeTopPieces(int n)
{
    ShowTower(GameState.Board(GameState.SelFrom));
    GameState.SelCount = n;
    QPainter painter(&ImageWall->canvas());
    // A two-pixel outline inside (2, 0)-(98, n * 21), right and bottom exclusive.
    frameInside(painter, {2, 0, 98, n * kStripPitch}, QColor(255, 0, 0));
    ImageWall->setStripsShown({});
    ImageWall->refresh();
    ImageWall->wordsChanged();
    speak(m_words->taken());
}
