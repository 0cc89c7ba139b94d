#pragma once

#include "fixtures.h"
#include "formfixture.h"
#include "timage.h"

#include <QTest>

// Mouse work on the board picture, by square name, in the current orientation.
inline QPoint squareCentre(TForm1& form, const char* name)
{
    const TSquare s = sq(name);
    const TPixel at = CellOrigin(s.file, s.rank, form.GameState.BoardReversed);
    return { at.x + 33, at.y + 33 };
}

inline void clickSquare(TForm1& form, const char* name, Qt::MouseButton button = Qt::LeftButton)
{
    QTest::mouseClick(form.Image1, button, {}, squareCentre(form, name));
}

inline void clickStrip(TForm1& form, int y)
{
    QTest::mouseClick(form.ImageWall, Qt::LeftButton, {}, QPoint(50, y));
}

// Puts a position on the board and draws it, as if it had been played.
inline void setPosition(TForm1& form, const QString& text)
{
    form.GameState.Board = boardFrom(text);
    form.RedrawBoard();
}

inline void playMove(TForm1& form, const char* from, const char* to)
{
    clickSquare(form, from);
    clickSquare(form, to);
}
