// SPDX-License-Identifier: GPL-3.0-or-later

#include "ui/recordview.h"

#include <QApplication>
#include <QPainter>

// Draws the move record with little repeated work. The delegate keeps laid-out text by the cell's
// string, the header keeps section sizes by title, and the view answers an appended row with a
// repaint of that row instead of a full layout. The last depends on a flag that appendRow raises
// and the next doItemsLayout takes down, so those two must be changed together.
void TRecordDelegate::paint(
    QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    QStyleOptionViewItem cell(option);
    initStyleOption(&cell, index);
    const QString text = cell.text;
    // With the text taken out, the style paints only the background and selection; left in, the
    // words would be drawn twice.
    cell.text.clear();
    const QWidget* widget = cell.widget;
    QStyle* style = widget ? widget->style() : QApplication::style();
    style->drawControl(QStyle::CE_ItemViewItem, &cell, painter, widget);
    if (text.isEmpty())
        return;

    auto found = m_laidOut.find(text);
    if (found == m_laidOut.end()) {
        QStaticText laidOut(text);
        laidOut.setTextFormat(Qt::PlainText);
        laidOut.prepare(QTransform(), cell.font);
        found = m_laidOut.insert(text, laidOut);
    }
    // Qt's common style insets item text by the focus margin plus one pixel on each side, and the
    // same is done here: a margin of 2 takes 3 pixels off the left and 3 off the right.
    const QRect area = style->subElementRect(QStyle::SE_ItemViewItemText, &cell, widget)
                           .adjusted(style->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, widget) + 1, 0,
                               -style->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, widget) - 1, 0);
    const QSize size = found->size().toSize();
    const QRect placed = QStyle::alignedRect(cell.direction, cell.displayAlignment, size, area);
    const bool selected = cell.state & QStyle::State_Selected;
    const QPalette::ColorGroup group
        = cell.state & QStyle::State_Enabled ? QPalette::Normal : QPalette::Disabled;
    painter->save();
    painter->setFont(cell.font);
    painter->setPen(cell.palette.color(group, selected ? QPalette::HighlightedText : QPalette::Text));
    // The text is not shortened to fit, so the clip keeps a long one out of the neighbouring cell.
    painter->setClipRect(area);
    painter->drawStaticText(placed.topLeft(), *found);
    painter->restore();
}

TRecordHeader::TRecordHeader(QWidget* parent)
    : QHeaderView(Qt::Horizontal, parent)
{
    setHighlightSections(false);
}

QSize TRecordHeader::sectionSizeFromContents(int logicalIndex) const
{
    QStyleOptionHeader option;
    initStyleOption(&option);
    option.section = logicalIndex;
    option.text = model()->headerData(logicalIndex, orientation(), Qt::DisplayRole).toString();
    auto known = m_sectionSizes.constFind(option.text);
    if (known == m_sectionSizes.constEnd())
        known = m_sectionSizes.insert(
            option.text, style()->sizeFromContents(QStyle::CT_HeaderSection, &option, QSize(), this));
    return *known;
}

void TRecordHeader::changeEvent(QEvent* event)
{
    // The kept sizes hold for one font and style. They go before the base class handles the event,
    // so that a measurement it starts cannot find an old size.
    if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange)
        m_sectionSizes.clear();
    QHeaderView::changeEvent(event);
}

TRecordView::TRecordView(int columns, QWidget* parent)
    : QTableWidget(parent)
{
    // The header goes in before there are columns to measure.
    setHorizontalHeader(new TRecordHeader(this));
    setColumnCount(columns);
}

void TRecordView::appendRow()
{
    // Raised before the insertion, so that it is already set when the layout the new row asks for
    // runs.
    m_appending = true;
    insertRow(rowCount());
}

void TRecordView::doItemsLayout()
{
    if (!m_appending) {
        QTableWidget::doItemsLayout();
        return;
    }
    // One append excuses one layout; the next one without an append is done in full.
    m_appending = false;
    // The rows above the new one stay where they are: only the scroll bars
    // and the new row need doing.
    updateGeometries();
    const int last = rowCount() - 1;
    viewport()->update(QRect(0, rowViewportPosition(last), viewport()->width(), rowHeight(last)));
}

void TRecordView::currentChanged(const QModelIndex& current, const QModelIndex& previous)
{
    // The second call steps over the table view's own version, which makes the announcement, and
    // keeps the base class's handling of the current cell.
    if (hasFocus())
        QTableWidget::currentChanged(current, previous);
    else
        QAbstractItemView::currentChanged(current, previous);
}
