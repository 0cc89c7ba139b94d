// SPDX-License-Identifier: GPL-3.0-or-later

// The board picture, its labels, the turn indicator and turning the board.
#include "ui/mainwindow.h"

#include "ui/labels.h"
#include "ui/timage.h"

#include <QAction>
#include <QPainter>

namespace
{

// Which list and which image show a piece code on the board.
struct PieceImage {
    bool black;
    int index;
};

// Every warrior shares one image (0); a promoted warrior looks like the
// piece of its type (1..4), except that a promoted type 5 has an image of
// its own (6), for it is no volkhv.
PieceImage pieceImageOf(std::int32_t c)
{
    const bool black = IsBlackCode(c);
    if (IsWarrior(c))
        return {black, 0};
    if (IsPromoted(c) && TypeOf(c) == 5)
        return {black, 6};
    return {black, TypeOf(c)};
}

constexpr int kTowerFrame = 7;

const QColor kRed(255, 0, 0);
const QColor kGreen(0, 128, 0);

QString fileLine(bool reversed)
{
    QString line(7, QLatin1Char(' '));
    for (int i = 0; i < 8; ++i) {
        if (i > 0)
            line += QString(14, QLatin1Char(' '));
        line += QLatin1Char(static_cast<char>(reversed ? 'H' - i : 'A' + i));
    }
    return line;
}

} // namespace

void TForm1::drawPiece(QPainter& painter, int x, int y, std::int32_t code) const
{
    const PieceImage image = pieceImageOf(code);
    (image.black ? TBImageList : TWImageList).draw(painter, x, y, image.index);
}

void TForm1::DrawCell(int file, int rank, bool reversed)
{
    const TCell& cell = shownBoard()(file, rank);
    const TPixel at = CellOrigin(file, rank, reversed);
    QPainter painter(&Image1->canvas());
    // The background fills exactly the square. At a scale where a square is
    // a fraction of device pixels wide (125 %: 82.5), the image drawn at its
    // own size would reach one device pixel into the next square and leave
    // a line of the wrong shade there when this square alone is redrawn.
    painter.drawImage(QRectF(at.x, at.y, kSquarePx, kSquarePx), ImageList1.image(cell.Shade));
    if (cell.Count == 1) {
        drawPiece(painter, at.x, at.y, cell.Stack(1));
    } else if (cell.Count >= 2) {
        TWImageList.draw(painter, at.x, at.y, kTowerFrame);
        drawPiece(painter, at.x, at.y, cell.Top());
    }
    Image1->changed(QRect(at.x, at.y, kSquarePx, kSquarePx));
}

void TForm1::RedrawBoard()
{
    for (int file = 1; file <= 8; ++file)
        for (int rank = 1; rank <= 8; ++rank)
            DrawCell(file, rank, GameState.BoardReversed);
    Image1->changedAll();
    Image1->refresh();
}

void TForm1::ShowCoordinates(bool reversed)
{
    for (int k = 0; k < 8; ++k)
        setAutoText(RankLabels[k], QString::number(reversed ? k + 1 : 8 - k));
    setAutoText(Label2, fileLine(reversed));
}

void TForm1::ShowStatus()
{
    QColor colour;
    if (anySocketActive()) {
        if (GameState.WaitingForPeer) {
            colour = kRed;
            setStatusLine(QStringLiteral("Статус: ожидание хода противника"));
        } else {
            colour = kGreen;
            setStatusLine(QStringLiteral("Статус: ваш ход"));
        }
    } else {
        colour = GameState.BlackToMove ? Qt::black : Qt::white;
    }
    QImage& canvas = Image2->canvas();
    // The square goes to the screen again only when its colour changed.
    if (canvas.pixel(0, 0) != colour.rgb())
        Image2->changed(QRect(0, 0, 32, 32));
    QPainter painter(&canvas);
    painter.fillRect(0, 0, 32, 32, colour);
    painter.end();
    Image2->refresh();
    nameTurn();
}

void TForm1::resetMoveEntry()
{
    GameState.SelFrom = {};
    GameState.SelTo = {};
    GameState.HoverCell = {};
    GameState.SelectionActive = false;
    GameState.SelCount = 0;
    GameState.MoveText.clear();
}

void TForm1::showTurn()
{
    setAutoText(Label14, GameState.MoveNumber % 2 != 0 ? QStringLiteral("белых") : QStringLiteral("чёрных"));
    nameTurn();
}

void TForm1::setStatusLine(const QString& text)
{
    // A review keeps its own words there until it ends.
    m_gameStatus = text;
    if (!reviewing())
        setAutoText(Label15, text);
}

void TForm1::ReverseBoardActionExecute()
{
    GameState.BoardReversed = !GameState.BoardReversed;
    ReverseBoard->setChecked(!ReverseBoard->isChecked());
    resetMoveEntry();
    RedrawBoard();
    ShowCoordinates(GameState.BoardReversed);
}
