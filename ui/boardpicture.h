// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "ui/boardkeys.h"
#include "ui/timage.h"

#include <functional>
#include <optional>
#include <utility>

// The board picture: a picture that also takes the keyboard. It keeps a
// keyboard cursor on one square and passes on the keys the board uses; the
// window does the rest, through the same steps as the mouse. Over the
// drawing surface it paints two marks of its own, neither of which goes
// into the surface: the cursor, a dashed black-and-white frame, once the
// keyboard has been used on the board and while the board has the window's
// focus; and a thin amber frame on the two squares of the last half-move,
// while the window asks for it. Untouched, it shows its surface and
// nothing else.
class TBoardPicture : public TImage
{
    Q_OBJECT
public:
    TBoardPicture(QWidget* parent, const QString& name, const QRect& geometry);

    // What the picture asks of the window: whether the board is drawn
    // turned, the words for a square, and the squares of the half-move to
    // mark (none while the option is off or no half-move has been made).
    std::function<bool()> reversed = [] { return false; };
    std::function<QString(TSquare)> squareWords;
    std::function<std::optional<std::pair<TSquare, TSquare>>()> markedMove;

    // The cursor's square; until the cursor is moved, the bottom-left
    // square as the board is drawn now.
    TSquare cursor() const;
    void moveCursor(TSquare square);
    // The next game starts from the bottom-left square again; while the
    // board has the focus, screen readers hear that square as it is now.
    void forgetCursor();
    bool cursorVisible() const;
    // Brings the squares painted anew to the screen, and those of the
    // marked half-move when it changed.
    void refresh() override;

signals:
    void keyAction(TBoardKey key);

protected:
    void paintEvent(QPaintEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    // Tells screen readers that the cursor's cell has the focus.
    void reportFocusedCell();
    // The square's area is painted again: a mark on it came or went.
    void repaintSquare(TSquare square);

    std::optional<TSquare> m_cursor;
    // The square the cursor was last painted on.
    QRect m_cursorShown;
    // The half-move marked as last painted.
    std::optional<std::pair<TSquare, TSquare>> m_markShown;
    bool m_keyboardUsed = false;
};

// The tower view beside the board: a picture whose screen-reader text is
// the window's to give. Its handlers paint it whole, or only the strips
// that change; only the rows of strips that came out otherwise go to the
// screen again.
class TTowerPicture : public TImage
{
    Q_OBJECT
public:
    TTowerPicture(QWidget* parent, const QString& name, const QRect& geometry);

    std::function<QString()> words = [] { return QString(); };
    // Tells screen readers that the text has changed.
    void wordsChanged();
    void refresh() override;
    // Brings to the screen the rows of `area` (the picture's coordinates),
    // which a handler painted anew knowing that nothing else changed.
    void refreshRows(const QRect& area);

    // The strips the canvas shows, from the top, as its handler last
    // painted them: empty for anything else, such as an empty square's
    // word or a frame around some strips, and once anything at all has been
    // painted on the canvas since. A handler that knows them can paint the
    // strips that change and no more.
    QList<int> stripsShown() const { return canvasKey() == m_stripsKey ? m_strips : QList<int>(); }
    void setStripsShown(QList<int> strips);

private:
    QList<int> m_strips;
    qint64 m_stripsKey = 0;
    // The canvas as last brought to the screen.
    QImage m_shown;
};
