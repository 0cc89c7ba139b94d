// SPDX-License-Identifier: GPL-3.0-or-later

#include "ui/recordview.h"

#include "ui/access/screenreaders.h"

#include <QAccessible>
#include <QApplication>
#include <QClipboard>
#include <QKeyEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QScrollBar>
#include <QStyleOptionHeaderV2>
#include <QStyleOptionSlider>
#include <QStyleOptionViewItem>

#include <QVarLengthArray>

// The strip of captions above the rows, drawn by the style as a table
// view's header draws them: a section for each column, the rest of the
// strip empty.
class TRecordCaptions : public QWidget
{
public:
    explicit TRecordCaptions(TRecordView* view)
        : QWidget(view)
        , m_view(view)
    {
        setAutoFillBackground(true);
        setBackgroundRole(QPalette::Button);
    }

    // A section's look, as the header draws it.
    QStyleOptionHeaderV2 sectionOption(int column) const
    {
        QStyleOptionHeaderV2 option;
        option.initFrom(this);
        option.state = QStyle::State_Raised | QStyle::State_Horizontal;
        if (isEnabled())
            option.state |= QStyle::State_Enabled;
        if (window()->isActiveWindow())
            option.state |= QStyle::State_Active;
        option.orientation = Qt::Horizontal;
        option.textElideMode = Qt::ElideNone;
        option.section = column;
        option.text = m_view->column(column).caption;
        option.textAlignment = m_view->column(column).alignment;
        option.iconAlignment = Qt::AlignVCenter;
        const int last = m_view->columnCount() - 1;
        option.position = last == 0 ? QStyleOptionHeader::OnlyOneSection
            : column == 0           ? QStyleOptionHeader::Beginning
            : column == last        ? QStyleOptionHeader::End
                                    : QStyleOptionHeader::Middle;
        // A column counts as selected when each of its cells is: with a
        // single row, while that row is selected.
        const bool allSelected = m_view->columnsSelected();
        const bool before = allSelected && column > 0;
        const bool after = allSelected && column < last;
        option.selectedPosition = before && after ? QStyleOptionHeader::NextAndPreviousAreSelected
            : before                              ? QStyleOptionHeader::PreviousIsSelected
            : after                               ? QStyleOptionHeader::NextIsSelected
                                                  : QStyleOptionHeader::NotAdjacent;
        option.rect = m_view->captionRect(column);
        return option;
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        int right = -1;
        for (int column = 0; column < m_view->columnCount(); ++column) {
            const QStyleOptionHeaderV2 option = sectionOption(column);
            painter.save();
            style()->drawControl(QStyle::CE_Header, &option, &painter, this);
            painter.restore();
            right = option.rect.right();
        }
        if (right < width() - 1) {
            QStyleOption rest;
            rest.initFrom(this);
            rest.state |= QStyle::State_Horizontal;
            rest.rect = QRect(right + 1, 0, width() - right - 1, height());
            style()->drawControl(QStyle::CE_HeaderEmptyArea, &rest, &painter, this);
        }
    }

    void changeEvent(QEvent* event) override
    {
        if (event->type() == QEvent::EnabledChange || event->type() == QEvent::ActivationChange)
            update();
        QWidget::changeEvent(event);
    }

private:
    TRecordView* m_view;
};

namespace
{

// The line of a table's grid colour under the cells of each row and right
// of those of each column, within one part of the area to paint. Where a
// logical pixel is a device pixel, each line is that row or column of
// pixels, filled as such.
void paintGrid(QPainter& painter, const QColor& colour, const QRect& area, const QList<int>& rowBottoms,
    const QList<int>& columnRights)
{
    if (painter.deviceTransform().type() <= QTransform::TxTranslate) {
        for (const int y : rowBottoms)
            painter.fillRect(QRect(area.left(), y, area.width(), 1), colour);
        for (const int x : columnRights)
            painter.fillRect(QRect(x, area.top(), 1, area.height()), colour);
        return;
    }
    QVarLengthArray<QLineF, 32> lines;
    for (const int y : rowBottoms)
        lines.append(QLineF(area.left(), y, area.right(), y).translated(0.5, 0.5));
    for (const int x : columnRights)
        lines.append(QLineF(x, area.top(), x, area.bottom()).translated(0.5, 0.5));
    painter.setPen(QPen(colour, 1, Qt::SolidLine));
    painter.drawLines(lines.constData(), int(lines.size()));
}

// The list's scroll bar, painted again only when what it shows changes: a
// row added at the end of a long list moves the slider by less than a
// pixel, or not at all once it is as short as it gets. What it shows is
// looked at once the changes of a step are all made: a row added first
// widens the range and only then does the list go down to its end, which
// leaves the slider where it was.
class TRecordScrollBar : public QScrollBar
{
public:
    explicit TRecordScrollBar(QWidget* parent)
        : QScrollBar(Qt::Vertical, parent)
    {
    }

protected:
    void sliderChange(SliderChange) override
    {
        if (m_lookPending)
            return;
        m_lookPending = true;
        QMetaObject::invokeMethod(
            this,
            [this] {
                m_lookPending = false;
                const TLook now = look();
                if (now == m_painted)
                    return;
                // Only the slider moved or changed its length: what lies
                // outside where it was and is now comes out as before.
                if (now.atStart == m_painted.atStart && now.atEnd == m_painted.atEnd
                    && now.state == m_painted.state && now.active == m_painted.active
                    && m_painted.slider.isValid())
                    update(now.slider.united(m_painted.slider).adjusted(-2, -2, 2, 2));
                else
                    update();
            },
            Qt::QueuedConnection);
    }
    void paintEvent(QPaintEvent* event) override
    {
        m_painted = look();
        QScrollBar::paintEvent(event);
    }

private:
    // What the style draws the bar from, but for the numbers themselves:
    // where the slider is, whether the bar is at either end, its state.
    struct TLook {
        QRect slider;
        bool atStart = false;
        bool atEnd = false;
        QStyle::State state;
        QStyle::SubControls active;
        bool operator==(const TLook&) const = default;
    };
    TLook look() const
    {
        QStyleOptionSlider option;
        initStyleOption(&option);
        return {style()->subControlRect(QStyle::CC_ScrollBar, &option, QStyle::SC_ScrollBarSlider, this),
            option.sliderValue == option.minimum, option.sliderValue == option.maximum, option.state,
            option.activeSubControls};
    }

    TLook m_painted;
    bool m_lookPending = false;
};

} // namespace

TRecordView::TRecordView(QWidget* parent, QList<TColumn> columns, int rowHeight)
    : QAbstractScrollArea(parent)
    , m_columns(std::move(columns))
    , m_rowHeight(rowHeight)
{
    setFocusPolicy(Qt::StrongFocus);
    setVerticalScrollBar(new TRecordScrollBar(this));
    m_captions = new TRecordCaptions(this);
    verticalScrollBar()->setSingleStep(1);
    horizontalScrollBar()->setRange(0, 0);
    relayout();
}

QString TRecordView::text(int row, int column) const
{
    if (row < 0 || row >= rowCount() || column < 0 || column >= columnCount())
        return {};
    return m_rows[row].value(column);
}

void TRecordView::appendRow(const QStringList& texts)
{
    QStringList row = texts.mid(0, columnCount());
    while (row.size() < columnCount())
        row.append(QString());
    const bool allSelected = columnsSelected();
    m_rows.append(row);
    updateScrollRange();
    repaintRow(rowCount() - 1);
    if (columnsSelected() != allSelected)
        m_captions->update();
    tellRowsChanged(QAccessibleTableModelChangeEvent::RowsInserted, rowCount() - 1, rowCount() - 1);
}

void TRecordView::setText(int row, int column, const QString& text)
{
    if (row < 0 || row >= rowCount() || column < 0 || column >= columnCount() || m_rows[row][column] == text)
        return;
    m_rows[row][column] = text;
    repaintCell(row, column);
    tellCellChanged(row, column, QAccessibleTableModelChangeEvent::DataChanged);
}

void TRecordView::removeLastRow()
{
    if (m_rows.isEmpty())
        return;
    const int last = rowCount() - 1;
    // A single selection keeps a row selected: the current cell, when it
    // goes with the row, moves to the row above, which is selected.
    if (m_currentRow == last && last > 0)
        setCurrent(last - 1, m_currentColumn, TSelect::Replace);
    const bool allSelected = columnsSelected();
    repaintRow(last);
    m_rows.removeLast();
    if (m_selected == last)
        m_selected = -1;
    if (m_currentRow == last)
        m_currentRow = -1;
    updateScrollRange();
    if (columnsSelected() != allSelected)
        m_captions->update();
    tellRowsChanged(QAccessibleTableModelChangeEvent::RowsRemoved, last, last);
}

void TRecordView::setRows(QList<QStringList> rows)
{
    m_rows.clear();
    m_selected = -1;
    m_currentRow = -1;
    m_currentColumn = 0;
    for (const QStringList& texts : rows) {
        QStringList row = texts.mid(0, columnCount());
        while (row.size() < columnCount())
            row.append(QString());
        m_rows.append(row);
    }
    verticalScrollBar()->setValue(0);
    updateScrollRange();
    viewport()->update();
    m_captions->update();
    tellRowsChanged(QAccessibleTableModelChangeEvent::ModelReset, -1, -1);
}

void TRecordView::selectRow(int row)
{
    if (row < 0 || row >= rowCount())
        return;
    setCurrent(row, 0, TSelect::Replace);
}

void TRecordView::setCurrentCell(int row, int column)
{
    if (row < 0 || row >= rowCount() || column < 0 || column >= columnCount())
        return;
    setCurrent(row, column, TSelect::Replace);
}

bool TRecordView::addRowToSelection(int row)
{
    if (row < 0 || row >= rowCount())
        return false;
    setSelected(row);
    return true;
}

bool TRecordView::removeRowFromSelection(int row)
{
    // Once a row is selected, a single selection never becomes none.
    static_cast<void>(row);
    return false;
}

void TRecordView::setCurrent(int row, int column, TSelect select)
{
    m_currentSet = true;
    if (row != m_currentRow || column != m_currentColumn) {
        const int oldRow = m_currentRow;
        const int oldColumn = m_currentColumn;
        m_currentRow = row;
        m_currentColumn = column;
        if (hasFocus()) {
            if (oldRow >= 0)
                repaintCell(oldRow, oldColumn);
            repaintCell(row, column);
            // Only a list that has the focus says where it is: a table view
            // would also tell it while the board has the focus, after each
            // half-move, and screen readers would read the record instead
            // of the board.
            QAccessibleEvent focus(this, QAccessible::Focus);
            focus.setChild((row + 1) * (columnCount() + 1) + column + 1);
            TellScreenReaders(focus);
        }
    }
    if (select == TSelect::Replace)
        setSelected(row);
    else if (select == TSelect::Toggle)
        setSelected(row == m_selected ? -1 : row);
}

void TRecordView::setSelected(int row)
{
    if (row == m_selected)
        return;
    const bool allSelected = columnsSelected();
    const int old = m_selected;
    m_selected = row;
    repaintRow(old);
    repaintRow(row);
    if (columnsSelected() != allSelected)
        m_captions->update();
    if (row >= 0) {
        QAccessibleEvent added(this, QAccessible::SelectionAdd);
        added.setChild((row + 1) * (columnCount() + 1) + 1);
        TellScreenReaders(added);
    }
    if (old >= 0) {
        QAccessibleEvent removed(this, QAccessible::SelectionRemove);
        removed.setChild((old + 1) * (columnCount() + 1) + 1);
        TellScreenReaders(removed);
    }
}

int TRecordView::topRow() const
{
    return verticalScrollBar()->value();
}

void TRecordView::scrollDownOneRow()
{
    verticalScrollBar()->triggerAction(QAbstractSlider::SliderSingleStepAdd);
}

void TRecordView::scrollToBottom()
{
    verticalScrollBar()->setValue(verticalScrollBar()->maximum());
}

void TRecordView::scrollToRow(int row)
{
    if (row < 0 || row >= rowCount())
        return;
    QScrollBar* bar = verticalScrollBar();
    if (row < bar->value())
        bar->setValue(row);
    else if (row >= bar->value() + bar->pageStep())
        bar->setValue(row - bar->pageStep() + 1);
}

int TRecordView::rowAt(int y) const
{
    const int down = y + topRow() * m_rowHeight;
    if (down < 0)
        return -1;
    const int row = down / m_rowHeight;
    return row < rowCount() ? row : -1;
}

int TRecordView::columnAt(int x) const
{
    if (x < 0)
        return -1;
    int left = 0;
    for (int column = 0; column < columnCount(); ++column) {
        left += m_columns[column].width;
        if (x < left)
            return column;
    }
    return -1;
}

int TRecordView::rowViewportPosition(int row) const
{
    return (row - topRow()) * m_rowHeight;
}

int TRecordView::columnViewportPosition(int column) const
{
    int left = 0;
    for (int c = 0; c < column; ++c)
        left += m_columns[c].width;
    return left;
}

QRect TRecordView::cellRect(int row, int column) const
{
    return QRect(columnViewportPosition(column), rowViewportPosition(row), m_columns[column].width - 1,
        m_rowHeight - 1);
}

QRect TRecordView::captionRect(int column) const
{
    return QRect(columnViewportPosition(column), 0, m_columns[column].width, m_captions->height());
}

QSize TRecordView::captionSizeHint() const
{
    if (!m_captionHint.isValid()) {
        m_captionHint = QSize(0, 0);
        m_captions->ensurePolished();
        for (int column = 0; column < columnCount(); ++column) {
            QStyleOptionHeader option;
            option.initFrom(m_captions);
            option.state = QStyle::State_Raised | QStyle::State_Horizontal;
            if (m_captions->isEnabled())
                option.state |= QStyle::State_Enabled;
            option.orientation = Qt::Horizontal;
            option.section = column;
            option.text = m_columns[column].caption;
            m_captionHint = m_captionHint.expandedTo(
                style()->sizeFromContents(QStyle::CT_HeaderSection, &option, QSize(), m_captions));
        }
    }
    return m_captionHint;
}

void TRecordView::relayout()
{
    // Scrolled to its end, the list lines its last row up with the bottom
    // edge; unless the rows fill the space below the captions exactly, the
    // top row would be cut to a sliver. The captions take up the rest.
    const int wanted = captionSizeHint().height();
    const int rows = height() - 2 * frameWidth() - wanted;
    const int captionHeight = wanted + (rows > 0 ? rows % m_rowHeight : 0);
    setViewportMargins(0, captionHeight, 0, 0);
    const QRect area = viewport()->geometry();
    m_captions->setGeometry(area.left(), area.top() - captionHeight, area.width(), captionHeight);
    updateScrollRange();
}

void TRecordView::updateScrollRange()
{
    // Whole rows: the bar counts rows, a page being the rows in view.
    const int inView = std::min(rowCount(), viewport()->height() / m_rowHeight);
    QScrollBar* bar = verticalScrollBar();
    const bool needed = bar->maximum() > 0;
    bar->setPageStep(inView);
    bar->setRange(0, rowCount() - inView);
    // The area shows or hides its bar only once the event loop comes round;
    // laid out now, the list is never painted without the bar it needs.
    if ((bar->maximum() > 0) != needed)
        setVerticalScrollBarPolicy(verticalScrollBarPolicy());
}

void TRecordView::repaintRow(int row)
{
    if (row < 0)
        return;
    const int top = rowViewportPosition(row);
    if (top + m_rowHeight > 0 && top < viewport()->height())
        viewport()->update(QRect(0, top, viewport()->width(), m_rowHeight));
}

void TRecordView::repaintCell(int row, int column)
{
    if (row < 0 || column < 0 || column >= columnCount())
        return;
    // With the grid line below and right of it.
    const QRect cell = cellRect(row, column).adjusted(0, 0, 1, 1);
    if (cell.intersects(viewport()->rect()))
        viewport()->update(cell);
}

void TRecordView::resizeEvent(QResizeEvent* event)
{
    QAbstractScrollArea::resizeEvent(event);
    const QRect area = viewport()->geometry();
    m_captions->setGeometry(
        area.left(), area.top() - m_captions->height(), area.width(), m_captions->height());
    updateScrollRange();
}

bool TRecordView::event(QEvent* event)
{
    switch (event->type()) {
    case QEvent::Resize: {
        const bool done = QAbstractScrollArea::event(event);
        relayout();
        return done;
    }
    case QEvent::FontChange:
    case QEvent::StyleChange:
        m_laidOut.clear();
        m_pictures.clear();
        m_textInsetsKnown = false;
        m_captionHint = QSize();
        relayout();
        viewport()->update();
        m_captions->update();
        break;
    default:
        break;
    }
    return QAbstractScrollArea::event(event);
}

void TRecordView::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::EnabledChange) {
        viewport()->update();
        m_captions->update();
    }
    QAbstractScrollArea::changeEvent(event);
}

void TRecordView::scrollContentsBy(int, int dy)
{
    if (dy)
        viewport()->scroll(0, dy * m_rowHeight);
}

QStyleOptionViewItem TRecordView::cellOption(int row, int column, const QRect& rect) const
{
    QStyleOptionViewItem option;
    option.initFrom(this);
    option.state &= ~(QStyle::State_MouseOver | QStyle::State_HasFocus);
    option.font = font();
    option.fontMetrics = QFontMetrics(font());
    option.widget = this;
    option.showDecorationSelected = true;
    option.textElideMode = Qt::ElideRight;
    const int icon = style()->pixelMetric(QStyle::PM_SmallIconSize, nullptr, this);
    option.decorationSize = QSize(icon, icon);
    option.locale = locale();
    option.locale.setNumberOptions(QLocale::OmitGroupSeparator);
    option.rect = rect;
    option.displayAlignment = Qt::AlignLeft | Qt::AlignVCenter;
    if (row == m_selected)
        option.state |= QStyle::State_Selected;
    if (row == m_currentRow && column == m_currentColumn && hasFocus())
        option.state |= QStyle::State_HasFocus;
    option.palette.setCurrentColorGroup(isEnabled() ? QPalette::Normal : QPalette::Disabled);
    const QString shown = text(row, column);
    if (!shown.isEmpty()) {
        option.features |= QStyleOptionViewItem::HasDisplay;
        option.text = shown;
        option.displayAlignment = m_columns[column].alignment;
    }
    return option;
}

const QStaticText& TRecordView::laidOut(const QString& text) const
{
    auto found = m_laidOut.find(text);
    if (found == m_laidOut.end()) {
        QStaticText laid(text);
        laid.setTextFormat(Qt::PlainText);
        laid.prepare(QTransform(), font());
        found = m_laidOut.insert(text, laid);
    }
    return *found;
}

std::optional<QRgb> TRecordView::cellGround(bool selected) const
{
    const QWidget* area = viewport();
    const QBrush& base = area->palette().brush(area->backgroundRole());
    if (!area->autoFillBackground() || base.style() != Qt::SolidPattern || base.color().alpha() != 255)
        return std::nullopt;
    if (!selected)
        return base.color().rgba();
    QPalette::ColorGroup group = isEnabled() ? QPalette::Normal : QPalette::Disabled;
    if (group == QPalette::Normal && !isActiveWindow())
        group = QPalette::Inactive;
    const QBrush& highlight = palette().brush(group, QPalette::Highlight);
    if (highlight.style() != Qt::SolidPattern || highlight.color().alpha() != 255)
        return std::nullopt;
    return highlight.color().rgba();
}

// A cell as the table view paints it, the highlight of a selected row (the
// row's panel, then the item's) and the focus frame of the current cell
// while the list has the focus, and its text laid out once and placed at
// whole pixels, cut at its area's edges if it is too wide for it.
void TRecordView::paintCell(QPainter& painter, int row, int column, const QRect& rect) const
{
    const bool selected = row == m_selected;
    if (selected) {
        QPalette::ColorGroup group = isEnabled() ? QPalette::Normal : QPalette::Disabled;
        if (group == QPalette::Normal && !isActiveWindow())
            group = QPalette::Inactive;
        const QBrush& highlight = palette().brush(group, QPalette::Highlight);
        if (style()->styleHint(QStyle::SH_ItemView_ShowDecorationSelected, nullptr, this))
            painter.fillRect(rect, highlight);
        painter.fillRect(rect, highlight);
    }
    const bool focused = row == m_currentRow && column == m_currentColumn && hasFocus();
    if (focused) {
        const QStyleOptionViewItem option = cellOption(row, column, rect);
        QStyleOptionFocusRect frame;
        frame.QStyleOption::operator=(option);
        frame.rect = style()->subElementRect(QStyle::SE_ItemViewItemFocusRect, &option, this);
        frame.state |= QStyle::State_KeyboardFocusChange | QStyle::State_Item;
        frame.backgroundColor = option.palette.color(isEnabled() ? QPalette::Normal : QPalette::Disabled,
            selected ? QPalette::Highlight : QPalette::Window);
        painter.save();
        painter.setClipRect(rect);
        style()->drawPrimitive(QStyle::PE_FrameFocusRect, &frame, &painter, this);
        painter.restore();
    }
    const QString shown = text(row, column);
    if (shown.isEmpty())
        return;
    if (!m_textInsetsKnown) {
        // Where the style puts a cell's text, from the cell's edges; the
        // text itself keeps a focus frame's margin from the sides.
        QStyleOptionViewItem probe = cellOption(row, column, QRect(0, 0, 100, m_rowHeight - 1));
        probe.features |= QStyleOptionViewItem::HasDisplay;
        probe.text = QStringLiteral("0");
        const QRect area = style()->subElementRect(QStyle::SE_ItemViewItemText, &probe, this);
        const int margin = style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, this) + 1;
        m_textInsets = QMargins(area.left() + margin, area.top(), probe.rect.right() - area.right() + margin,
            probe.rect.bottom() - area.bottom());
        m_textInsetsKnown = true;
    }
    const QRect area = rect.marginsRemoved(m_textInsets);
    const QStaticText& laid = laidOut(shown);
    const QRect placed
        = QStyle::alignedRect(layoutDirection(), m_columns[column].alignment, laid.size().toSize(), area);
    painter.setPen(palette().color(isEnabled() ? QPalette::Normal : QPalette::Disabled,
        selected ? QPalette::HighlightedText : QPalette::Text));
    // On a cell of one colour, the text is a kept picture of it.
    const auto paintText = [&laid](QPainter& onto, const QPointF& at) { onto.drawStaticText(at, laid); };
    const std::optional<QRgb> ground = focused ? std::nullopt : cellGround(selected);
    const bool onGround = ground.has_value();
    const QRgb groundColour = ground.value_or(0);
    const auto paintOnCell = [&] {
        if (onGround)
            m_pictures.draw(painter, placed.topLeft(), shown, groundColour, rect, paintText);
        else
            paintText(painter, placed.topLeft());
    };
    if (area.contains(placed)) {
        paintOnCell();
        return;
    }
    painter.save();
    painter.setClipRect(area);
    paintOnCell();
    painter.restore();
}

void TRecordView::paintEvent(QPaintEvent* event)
{
    if (m_rows.isEmpty() || m_columns.isEmpty())
        return;
    QPainter painter(viewport());
    painter.setFont(font());
    const int top = topRow();
    const int right = columnViewportPosition(columnCount()) - 1;
    const int bottom = (rowCount() - top) * m_rowHeight - 1;
    QStyleOptionViewItem look;
    look.initFrom(this);
    const QColor grid
        = QColor::fromRgba(QRgb(style()->styleHint(QStyle::SH_Table_GridLineColor, &look, this)));
    const int visibleRows = viewport()->height() / m_rowHeight + 2;
    QVarLengthArray<bool, 128> drawn(std::size_t(visibleRows * columnCount()), false);
    QList<int> rowBottoms, columnRights;
    for (QRect dirty : event->region()) {
        dirty.setBottom(std::min(dirty.bottom(), bottom));
        dirty.setRight(std::min(dirty.right(), right));
        if (!dirty.isValid())
            continue;
        int first = rowAt(dirty.top());
        int last = rowAt(dirty.bottom());
        if (last < 0)
            last = rowCount() - 1;
        if (first < 0 || first > last)
            continue;
        int left = columnAt(dirty.left());
        int rightColumn = columnAt(dirty.right());
        if (left < 0)
            left = 0;
        if (rightColumn < 0)
            rightColumn = columnCount() - 1;
        rowBottoms.clear();
        columnRights.clear();
        for (int row = first; row <= last; ++row) {
            const int y = rowViewportPosition(row);
            for (int column = left; column <= rightColumn; ++column) {
                const std::size_t bit = std::size_t((row - top) * columnCount() + column);
                if (bit >= std::size_t(drawn.size()) || drawn[bit])
                    continue;
                drawn[bit] = true;
                paintCell(painter, row, column,
                    QRect(columnViewportPosition(column), y, m_columns[column].width - 1, m_rowHeight - 1));
            }
            rowBottoms.append(y + m_rowHeight - 1);
        }
        for (int column = left; column <= rightColumn; ++column)
            columnRights.append(columnViewportPosition(column) + m_columns[column].width - 1);
        paintGrid(painter, grid, dirty, rowBottoms, columnRights);
    }
}

void TRecordView::keyPressEvent(QKeyEvent* event)
{
    if (event == QKeySequence::Copy) {
        if (m_currentRow >= 0)
            QGuiApplication::clipboard()->setText(text(m_currentRow, m_currentColumn));
        event->accept();
        return;
    }
    const bool ctrl = event->modifiers() & Qt::ControlModifier;
    int row = m_currentRow;
    int column = m_currentColumn;
    bool moving = true;
    switch (event->key()) {
    case Qt::Key_Up:
        --row;
        break;
    case Qt::Key_Down:
        ++row;
        break;
    case Qt::Key_Left:
        --column;
        break;
    case Qt::Key_Right:
        ++column;
        break;
    case Qt::Key_Home:
        column = 0;
        if (ctrl)
            row = 0;
        break;
    case Qt::Key_End:
        column = columnCount() - 1;
        if (ctrl)
            row = rowCount() - 1;
        break;
    case Qt::Key_PageUp: {
        // From the bottom of the current cell, as a table view goes.
        const int to = rowAt(rowViewportPosition(row) + m_rowHeight - 2 - viewport()->height());
        row = to < 0 ? 0 : to;
        break;
    }
    case Qt::Key_PageDown: {
        const int to = rowAt(rowViewportPosition(row) + viewport()->height());
        row = to < 0 ? rowCount() - 1 : to;
        break;
    }
    default:
        moving = false;
        break;
    }
    if (moving) {
        if (m_currentRow < 0) {
            // No current cell yet: any step goes to the first one.
            row = 0;
            column = 0;
        }
        row = std::clamp(row, 0, rowCount() - 1);
        column = std::clamp(column, 0, columnCount() - 1);
        if (rowCount() == 0 || (row == m_currentRow && column == m_currentColumn)) {
            event->ignore();
            return;
        }
        setCurrent(row, column, ctrl && row == m_selected ? TSelect::Toggle : TSelect::Replace);
        event->accept();
        emit cellChosen(row, column);
        return;
    }
    switch (event->key()) {
    case Qt::Key_Space:
    case Qt::Key_Select:
        if (m_currentRow >= 0) {
            setCurrent(m_currentRow, m_currentColumn,
                ctrl && m_currentRow == m_selected ? TSelect::Toggle : TSelect::Replace);
            emit cellChosen(m_currentRow, m_currentColumn);
        }
        if (event->key() == Qt::Key_Space)
            keyboardSearch(event->text());
        event->accept();
        return;
    case Qt::Key_Enter:
    case Qt::Key_Return:
    case Qt::Key_Escape:
        event->ignore();
        return;
    case Qt::Key_A:
        if (ctrl) {
            // All of a single selection is its one row.
            event->accept();
            return;
        }
        break;
    default:
        break;
    }
    const bool modified = event->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier);
    if (!event->text().isEmpty() && !modified && event->text().at(0).isPrint()) {
        keyboardSearch(event->text());
        event->accept();
    } else {
        event->ignore();
    }
}

// Typing goes to the next row whose cell in the current column begins with
// what was typed in quick succession, as in Qt's item views; the same
// letter typed again goes on to the next such row.
void TRecordView::keyboardSearch(const QString& typed)
{
    if (rowCount() == 0)
        return;
    const bool continued = !typed.isEmpty() && m_typedAt.isValid()
        && m_typedAt.elapsed() <= QApplication::keyboardInputInterval();
    m_typedAt.start();
    bool skip = false;
    if (continued) {
        m_typed += typed;
    } else {
        m_typed = typed;
        skip = m_currentRow >= 0;
    }
    if (m_typed.size() > 1 && m_typed.count(m_typed.back()) == m_typed.size())
        skip = true;
    const int column = m_currentRow >= 0 ? m_currentColumn : 0;
    int start = m_currentRow >= 0 ? m_currentRow : 0;
    if (skip)
        start = start < rowCount() - 1 ? start + 1 : 0;
    // A search for a letter typed again and again looks for that letter.
    const QString wanted = m_typed.size() > 1 && m_typed.count(m_typed.back()) == m_typed.size()
        ? QString(m_typed.back())
        : m_typed;
    for (int i = 0; i < rowCount(); ++i) {
        const int row = (start + i) % rowCount();
        if (text(row, column).startsWith(wanted, Qt::CaseInsensitive)) {
            setCurrent(row, column, TSelect::Replace);
            emit cellChosen(row, column);
            return;
        }
    }
}

void TRecordView::mousePressEvent(QMouseEvent* event)
{
    const QPoint at = event->position().toPoint();
    const int row = rowAt(at.y());
    const int column = columnAt(at.x());
    if (row < 0 || column < 0 || event->button() == Qt::NoButton)
        return;
    const bool ctrl = event->modifiers() & Qt::ControlModifier;
    setCurrent(row, column, ctrl && row == m_selected ? TSelect::Toggle : TSelect::Replace);
    emit cellChosen(row, column);
}

void TRecordView::mouseMoveEvent(QMouseEvent* event)
{
    if (!(event->buttons() & Qt::LeftButton))
        return;
    const QPoint at = event->position().toPoint();
    const int row = rowAt(at.y());
    const int column = columnAt(at.x());
    if (row < 0 || column < 0)
        return;
    const bool moved = row != m_currentRow || column != m_currentColumn;
    const bool ctrl = event->modifiers() & Qt::ControlModifier;
    setCurrent(row, column, ctrl && row == m_selected ? TSelect::Toggle : TSelect::Replace);
    if (moved)
        emit cellChosen(row, column);
}

// The second press of a double click on the cell the first one made the
// current one does nothing more; elsewhere it is a press.
void TRecordView::mouseDoubleClickEvent(QMouseEvent* event)
{
    const QPoint at = event->position().toPoint();
    if (rowAt(at.y()) != m_currentRow || columnAt(at.x()) != m_currentColumn)
        mousePressEvent(event);
}

void TRecordView::focusInEvent(QFocusEvent* event)
{
    QAbstractScrollArea::focusInEvent(event);
    // The first cell becomes the current one when the list gets the focus
    // from the keyboard with none, unless it was already set once.
    if (m_currentRow < 0 && !m_currentSet && rowCount() > 0 && event->reason() != Qt::MouseFocusReason) {
        m_currentRow = 0;
        m_currentColumn = 0;
        m_currentSet = true;
        QAccessibleEvent focus(this, QAccessible::Focus);
        focus.setChild(columnCount() + 2);
        TellScreenReaders(focus);
    }
    repaintCell(m_currentRow, m_currentColumn);
}

void TRecordView::focusOutEvent(QFocusEvent* event)
{
    QAbstractScrollArea::focusOutEvent(event);
    repaintCell(m_currentRow, m_currentColumn);
}

void TRecordView::tellRowsChanged(int kind, int first, int last)
{
    QAccessibleTableModelChangeEvent changed(this, QAccessibleTableModelChangeEvent::ModelChangeType(kind));
    changed.setFirstRow(first);
    changed.setLastRow(last);
    TellScreenReaders(changed);
}

void TRecordView::tellCellChanged(int row, int column, int kind)
{
    QAccessibleTableModelChangeEvent changed(this, QAccessibleTableModelChangeEvent::ModelChangeType(kind));
    changed.setFirstRow(row);
    changed.setLastRow(row);
    changed.setFirstColumn(column);
    changed.setLastColumn(column);
    TellScreenReaders(changed);
}
