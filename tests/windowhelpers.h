// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "tests/fixtures.h"
#include "tests/formfixture.h"
#include "tests/smalldisk.h"
#include "ui/recordview.h"
#include "ui/timage.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QHash>
#include <QKeyEvent>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QPushButton>
#include <QTest>


// Mouse work on the board picture, by square name, in the current orientation.
inline QPoint squareCentre(TForm1& form, const char* name)
{
    const TSquare s = sq(name);
    const TPixel at = CellOrigin(s.file, s.rank, form.GameState.BoardReversed);
    return {at.x + 33, at.y + 33};
}

// A square's area on the board picture, in the current orientation.
inline QRect squareRect(TForm1& form, const char* name)
{
    const TSquare s = sq(name);
    const TPixel at = CellOrigin(s.file, s.rank, form.GameState.BoardReversed);
    return {at.x, at.y, kSquarePx, kSquarePx};
}

inline void clickSquare(TForm1& form, const char* name, Qt::MouseButton button = Qt::LeftButton)
{
    QTest::mouseClick(form.Image1, button, {}, squareCentre(form, name));
}

// A key pressed and let go on `widget` as the X server gives it: Qt's key
// and text, and the keysym, by which screen readers on the accessibility
// bus read the key (Orca takes a key without one for a fault, and answers
// nothing). A letter's keysym is its own code: Latin-1 as it is, any other
// letter as the keysym of its Unicode code.
inline void typeKey(QWidget* widget, Qt::Key key, const QString& text = {}, Qt::KeyboardModifiers modifiers = {})
{
    static const QHash<int, quint32> named {{Qt::Key_Left, 0xff51}, {Qt::Key_Up, 0xff52}, {Qt::Key_Right, 0xff53},
        {Qt::Key_Down, 0xff54}, {Qt::Key_PageUp, 0xff55}, {Qt::Key_PageDown, 0xff56}, {Qt::Key_Return, 0xff0d},
        {Qt::Key_Enter, 0xff8d}, {Qt::Key_Escape, 0xff1b}, {Qt::Key_Space, 0x20}};
    quint32 keysym = named.value(key);
    if (!text.isEmpty())
        keysym = text[0].unicode() < 0x100 ? text[0].unicode() : 0x01000000u + text[0].unicode();
    for (const bool press : {true, false}) {
        QKeyEvent event(press ? QEvent::KeyPress : QEvent::KeyRelease, key, modifiers, 0, keysym, 0, text);
        QSpontaneKeyEvent::setSpontaneous(&event);
        if (press && qt_sendShortcutOverrideEvent(widget, event.timestamp(), key, modifiers, text))
            continue;
        QApplication::instance()->notify(widget, &event);
    }
}

// A letter typed on the keyboard as Qt gives it: the key named by the
// capital letter, Latin or Cyrillic, and the letter itself as the text.
inline void typeLetter(QWidget* widget, QChar letter, Qt::KeyboardModifiers modifiers = {})
{
    typeKey(widget, Qt::Key(letter.toUpper().unicode()), QString(letter), modifiers);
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
    for (const TPeerMessage& message : ParseClientRead(pending, bytes))
        form.ClientSocketRead(message);
}

inline void serverRead(TForm1& form, QByteArray& pending, const QByteArray& bytes)
{
    for (const TPeerMessage& message : ParseServerRead(pending, bytes))
        form.ServerSocketClientRead(message);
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

// The last invitation code the chat shows, or none.
inline QString lastInvitationCode(const TForm1& form)
{
    const QString head = QStringLiteral("] Код приглашения: ");
    const QStringList codes = notices(form).filter(head);
    return codes.isEmpty() ? QString() : codes.last().mid(head.size());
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

// Every text of the given windows that its control cuts: a label narrower
// or lower than its text, a push button narrower than its caption, a column
// header narrower than its title, a record row or an input lower than a
// line, a menu bar whose menus run past the window. Empty when all is whole.
inline QStringList cutTexts(TForm1& form, const QList<QWidget*>& windows)
{
    QStringList cut;
    for (QWidget* top : windows) {
        for (QLabel* label : top->findChildren<QLabel*>()) {
            if (label->text().isEmpty() || label->wordWrap() || label->textFormat() == Qt::RichText
                || !label->pixmap().isNull())
                continue;
            const QFontMetrics metrics = label->fontMetrics();
            for (const QString& line : label->text().split(QLatin1Char('\n')))
                if (metrics.horizontalAdvance(line) > label->width() || metrics.height() > label->height())
                    cut << label->objectName() + QStringLiteral(": ") + line;
        }
        for (QPushButton* button : top->findChildren<QPushButton*>())
            if (button->fontMetrics().horizontalAdvance(button->text()) + 6 > button->width()
                || button->fontMetrics().height() > button->height())
                cut << button->objectName() + QStringLiteral(": ") + button->text();
        for (QLineEdit* edit : top->findChildren<QLineEdit*>())
            if (edit->fontMetrics().height() > edit->height())
                cut << edit->objectName();
    }
    const QWidget* captions = form.TurnView->captions();
    for (int i = 0; i < form.TurnView->columnCount(); ++i) {
        const QString title = form.TurnView->column(i).caption;
        const QRect area = form.TurnView->captionRect(i);
        if (captions->fontMetrics().horizontalAdvance(title) + 4 > area.width()
            || captions->fontMetrics().height() > area.height())
            cut << QStringLiteral("TurnView header: ") + title;
    }
    if (form.TurnView->fontMetrics().height() > form.TurnView->rowHeight())
        cut << QStringLiteral("TurnView rows");
    QMenuBar* bar = form.menuBar();
    if (bar->actionGeometry(bar->actions().constLast()).right() >= bar->width())
        cut << QStringLiteral("menu bar");
    return cut;
}
