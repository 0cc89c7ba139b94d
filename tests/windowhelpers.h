// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "tests/fixtures.h"
#include "tests/formfixture.h"
#include "tests/smalldisk.h"
#include "ui/timage.h"

#include <QAction>
#include <QTableWidget>
#include <QTest>


// Mouse work on the board picture, by square name, in the current orientation.
inline QPoint squareCentre(TForm1& form, const char* name)
{
    const TSquare s = sq(name);
    const TPixel at = CellOrigin(s.file, s.rank, form.GameState.BoardReversed);
    return {at.x + 33, at.y + 33};
}

inline void clickSquare(TForm1& form, const char* name, Qt::MouseButton button = Qt::LeftButton)
{
    QTest::mouseClick(form.Image1, button, {}, squareCentre(form, name));
}

// A menu entry's caption as the user reads it, without its mnemonic mark.
inline QString caption(const QAction* entry)
{
    return QString(entry->text()).remove(QLatin1Char('&'));
}

// One read from the peer as the window gets it: parsed as network play
// parses it, `pending` standing for the connection's unfinished message.
inline void clientRead(TForm1& form, QByteArray& pending, const QByteArray& bytes)
{
    form.ClientSocketRead(ParseClientRead(pending, bytes));
}

inline void serverRead(TForm1& form, QByteArray& pending, const QByteArray& bytes)
{
    form.ServerSocketClientRead(ParseServerRead(pending, bytes));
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

// The chat's red bold notices, without their stamps.
inline QStringList notices(const TForm1& form)
{
    QStringList texts;
    for (const TChatLogLine& line : form.ChatLog)
        if (line.Bold && line.Colour == qRgb(255, 0, 0))
            texts << line.Text.mid(QStringLiteral("[00:00:00").size());
    return texts;
}

// The rows of the move record, each as caption and entries.
inline QList<QStringList> rowsOf(const TMoveRecord& record)
{
    QList<QStringList> rows;
    for (const TRecordRow& r : record) {
        QStringList row {QString::fromStdString(r.Caption), QString::fromStdString(r.White)};
        if (r.Black)
            row << QString::fromStdString(*r.Black);
        rows << row;
    }
    return rows;
}
