// SPDX-License-Identifier: GPL-3.0-or-later

// Entering a move with the mouse, and the tower view beside the board.
#include "ui/mainwindow.h"

#include "ui/timage.h"

#include <QAction>
#include <QPainter>

namespace
{

constexpr int kStripPitch = 21;
constexpr int kStripLeft = 17;

// Positions off the picture can arrive while a button is held (the picture
// keeps the pointer); they name no square and are ignored.
bool onBoardPicture(int x, int y)
{
    return x >= 0 && y >= 0 && x < kBoardPx && y < kBoardPx;
}

// The one-pixel outline just inside `r`, in the pen's colour: four filled
// edges, the pixels a one-pixel pen would draw at a fraction of the cost.
void outline(QPainter& painter, const TRectL& r)
{
    const QColor colour = painter.pen().color();
    const int width = r.Right - r.Left;
    const int height = r.Bottom - r.Top;
    painter.fillRect(r.Left, r.Top, width, 1, colour);
    painter.fillRect(r.Left, r.Bottom - 1, width, 1, colour);
    painter.fillRect(r.Left, r.Top, 1, height, colour);
    painter.fillRect(r.Right - 1, r.Top, 1, height, colour);
}

} // namespace

void TForm1::Image1MouseMove(int x, int y)
{
    if (!onBoardPicture(x, y))
        return;
    const TSquare square = SquareAtPoint(x, y, GameState.BoardReversed);
    if (!GameState.SelectionActive && !(square == GameState.HoverCell))
        ShowTower(GameState.Board(square));
    GameState.HoverCell = square;
}

void TForm1::Image1MouseUp(int x, int y)
{
    if (!onBoardPicture(x, y))
        return;
    const TSquare square = SquareAtPoint(x, y, GameState.BoardReversed);

    if (!GameState.SelectionActive) {
        const TCell& cell = GameState.Board(square);
        if (cell.Count <= 0)
            return;
        {
            QPainter painter(&Image1->canvas());
            painter.setPen(QPen(QColor(0, 0, 255), 1));
            painter.setBrush(Qt::NoBrush);
            outline(painter, CellFrameRect(square.file, square.rank, GameState.BoardReversed, 0));
            outline(painter, CellFrameRect(square.file, square.rank, GameState.BoardReversed, -1));
        }
        Image1->refresh();
        GameState.SelFrom = square;
        GameState.SelectionActive = true;
        GameState.SelCount = cell.Count;
        return;
    }

    GameState.SelTo = square;
    completeHalfMove({GameState.SelFrom, GameState.SelTo, GameState.SelCount}, false);
}

void TForm1::ShowTower(TCell cell)
{
    QPainter painter(&ImageWall->canvas());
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
    ImageWall->refresh();
    m_towerShown = cell;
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
    painter.setPen(QPen(QColor(255, 0, 0), 1));
    painter.setBrush(Qt::NoBrush);
    // A two-pixel outline inside (2, 0)-(98, n * 21), right and bottom exclusive.
    outline(painter, {2, 0, 98, n * kStripPitch});
    outline(painter, {3, 1, 97, n * kStripPitch - 1});
    ImageWall->refresh();
    ImageWall->wordsChanged();
}
