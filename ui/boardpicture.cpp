// SPDX-License-Identifier: GPL-3.0-or-later

#include "ui/boardpicture.h"

#include "ui/access/screenreaders.h"
#include "ui/geometry.h"

#include <QAccessible>
#include <QKeyEvent>
#include <QPainter>

#include <cmath>
#include <cstring>

namespace
{

constexpr int kMarkInset = 2; // the amber frame: 2 and 3 pixels inside the square
constexpr int kCursorInset = 4; // the cursor: 4 and 5 pixels inside
const QColor kMarkColour(255, 160, 0);

// A two-pixel frame `inset` pixels inside a square's edge. The blue pick
// frame takes the outermost two pixels, so the three never overlap.
void squareFrame(QPainter& painter, TSquare square, bool reversed, int inset)
{
    const TRectL r = CellFrameRect(square.file, square.rank, reversed, -inset);
    for (int k = 0; k < 2; ++k)
        painter.drawRect(r.Left + k, r.Top + k, r.Right - r.Left - 1 - 2 * k, r.Bottom - r.Top - 1 - 2 * k);
}

} // namespace

TBoardPicture::TBoardPicture(QWidget* parent, const QString& name, const QRect& geometry)
    : TImage(parent, name, geometry)
{
    // Reached by Tab and given the focus by the window; a click leaves the
    // focus where it is, so that typing in the chat goes on after a move.
    setFocusPolicy(Qt::TabFocus);
}

TSquare TBoardPicture::cursor() const
{
    return m_cursor.value_or(CursorHome(reversed()));
}

void TBoardPicture::moveCursor(TSquare square)
{
    repaintSquare(cursor());
    m_cursor = square;
    repaintSquare(square);
    reportFocusedCell();
}

void TBoardPicture::forgetCursor()
{
    repaintSquare(cursor());
    m_cursor.reset();
    repaintSquare(cursor());
    reportFocusedCell();
}

void TBoardPicture::repaintSquare(TSquare square)
{
    if (!IsOnBoard(square))
        return;
    const TPixel at = CellOrigin(square.file, square.rank, reversed());
    update(at.x, at.y, kSquarePx, kSquarePx);
}

void TBoardPicture::refresh()
{
    std::optional<std::pair<TSquare, TSquare>> marked = markedMove ? markedMove() : std::nullopt;
    if (marked != m_markShown) {
        for (const auto& move : {m_markShown, marked})
            if (move) {
                repaintSquare(move->first);
                repaintSquare(move->second);
            }
        m_markShown = marked;
    }
    TImage::refresh();
}

bool TBoardPicture::cursorVisible() const
{
    // The window's focus widget stays the board while a message box is up,
    // so the cursor does not blink off and on around it.
    return m_keyboardUsed && window()->focusWidget() == this;
}

void TBoardPicture::paintEvent(QPaintEvent* event)
{
    TImage::paintEvent(event);
    const std::optional<std::pair<TSquare, TSquare>> marked = markedMove ? markedMove() : std::nullopt;
    const bool showCursor = cursorVisible();
    if (!marked && !showCursor)
        return;
    QPainter painter(this);
    painter.setBrush(Qt::NoBrush);
    const bool turned = reversed();
    if (marked) {
        painter.setPen(QPen(kMarkColour, 1));
        for (const TSquare& s : {marked->first, marked->second})
            if (IsOnBoard(s))
                squareFrame(painter, s, turned, kMarkInset);
    }
    if (showCursor) {
        const TPixel at = CellOrigin(cursor().file, cursor().rank, turned);
        m_cursorShown = QRect(at.x, at.y, kSquarePx, kSquarePx);
        painter.setPen(QPen(Qt::white, 1));
        squareFrame(painter, cursor(), turned, kCursorInset);
        painter.setPen(QPen(Qt::black, 1, Qt::DashLine));
        squareFrame(painter, cursor(), turned, kCursorInset);
    }
}

void TBoardPicture::keyPressEvent(QKeyEvent* event)
{
    const TBoardKey key = BoardKeyOf(event->key(), event->modifiers());
    if (key == TBoardKey::None) {
        TImage::keyPressEvent(event);
        return;
    }
    event->accept();
    // A held arrow or strip key goes on stepping; a held Enter or Escape
    // acts once, so that no move is made by a key left down, and a held
    // letter says its words once.
    if (event->isAutoRepeat() && !BoardKeyRepeats(key))
        return;
    if (!m_keyboardUsed) {
        m_keyboardUsed = true;
        repaintSquare(cursor());
    }
    emit keyAction(key);
}

void TBoardPicture::focusInEvent(QFocusEvent* event)
{
    TImage::focusInEvent(event);
    // Coming by Tab is using the keyboard: the cursor shows where it is.
    if (event->reason() == Qt::TabFocusReason || event->reason() == Qt::BacktabFocusReason)
        m_keyboardUsed = true;
    repaintSquare(cursor());
    // Qt tells screen readers that the board has the focus once this
    // handler is done; the cursor's cell is told after that, or the board
    // would have the last word and the square would go unsaid.
    QMetaObject::invokeMethod(this, &TBoardPicture::reportFocusedCell, Qt::QueuedConnection);
}

void TBoardPicture::focusOutEvent(QFocusEvent* event)
{
    TImage::focusOutEvent(event);
    // Where the cursor was last painted: the focus also goes while the
    // window is taken down, when nothing of it may be asked.
    update(m_cursorShown);
}

void TBoardPicture::reportFocusedCell()
{
    if (!hasFocus())
        return;
    QAccessibleEvent event(this, QAccessible::Focus);
    event.setChild(CellIndexOf(cursor(), reversed()));
    TellScreenReaders(event);
}

TTowerPicture::TTowerPicture(QWidget* parent, const QString& name, const QRect& geometry)
    : TImage(parent, name, geometry)
{
}

void TTowerPicture::refresh()
{
    const QImage& now = canvas();
    if (m_shown.size() != now.size() || m_shown.format() != now.format()) {
        m_shown = now.copy();
        changedAll();
        TImage::refresh();
        return;
    }
    // Bands of device rows that differ from what is on the screen.
    const qreal ratio = now.devicePixelRatio();
    const auto rowBytes = std::size_t(now.bytesPerLine());
    int first = -1;
    const auto band = [&](int end) {
        const int top = int(first / ratio);
        const int bottom = int((end + ratio - 1) / ratio);
        changed(QRect(0, top, width(), bottom - top));
        first = -1;
    };
    // Row by row through both pictures' pixels, without asking either for
    // each row: a half-move compares some hundreds of them.
    const int rows = now.height();
    const uchar* shownNow = now.constBits();
    uchar* shownBefore = m_shown.bits();
    for (int y = 0; y < rows; ++y, shownNow += rowBytes, shownBefore += rowBytes) {
        const bool same = std::memcmp(shownNow, shownBefore, rowBytes) == 0;
        if (!same) {
            if (first < 0)
                first = y;
            std::memcpy(shownBefore, shownNow, rowBytes);
        } else if (first >= 0) {
            band(y);
        }
    }
    if (first >= 0)
        band(rows);
    TImage::refresh();
}

void TTowerPicture::refreshRows(const QRect& area)
{
    const QImage& now = canvas();
    if (m_shown.size() != now.size() || m_shown.format() != now.format()) {
        refresh();
        return;
    }
    const qreal ratio = now.devicePixelRatio();
    const int top = std::max(0, int(std::floor(area.top() * ratio)));
    const int bottom = std::min(now.height(), int(std::ceil((area.bottom() + 1) * ratio)));
    const auto rowBytes = std::size_t(now.bytesPerLine());
    for (int y = top; y < bottom; ++y)
        std::memcpy(m_shown.scanLine(y), now.constScanLine(y), rowBytes);
    changed(QRect(0, area.top(), width(), area.height()));
    TImage::refresh();
}

void TTowerPicture::setStripsShown(QList<int> strips)
{
    m_strips = std::move(strips);
    m_stripsKey = canvasKey();
}

void TTowerPicture::wordsChanged()
{
    QAccessibleEvent event(this, QAccessible::NameChanged);
    TellScreenReaders(event);
}
