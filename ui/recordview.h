// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QHash>
#include <QHeaderView>
#include <QStaticText>
#include <QStyledItemDelegate>
#include <QTableWidget>

// Paints the cells of the move record. The style draws each cell's
// background and selection; the text, the same few notations over and over,
// is laid out once and kept, so that a list repainted after every half-move
// costs little.
class TRecordDelegate : public QStyledItemDelegate
{
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(
        QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;

private:
    mutable QHash<QString, QStaticText> m_laidOut;
};

// The column headers of the move record. Qt measures a header section in
// bold, the way a highlighted section is drawn, and so loads a bold face
// the window never shows; these sections are never highlighted, so they are
// measured in the font they are drawn in. Qt measures them again for every
// row added, and the three titles never change: each is measured once, and
// again only when the font or the style does.
class TRecordHeader : public QHeaderView
{
public:
    explicit TRecordHeader(QWidget* parent);

protected:
    QSize sectionSizeFromContents(int logicalIndex) const override;
    void changeEvent(QEvent* event) override;

private:
    mutable QHash<QString, QSize> m_sectionSizes;
};

// The list of the move record. A row added at the end needs only itself
// painted; the list's own layout after an insertion would repaint every
// visible cell, which is most of the cost of a half-move.
class TRecordView : public QTableWidget
{
public:
    // An empty list of the given number of columns under a TRecordHeader.
    TRecordView(int columns, QWidget* parent);

    // Appends an empty row, repainting only what changes.
    void appendRow();

protected:
    void doItemsLayout() override;
    // Qt's table tells screen readers that the focus is on its new current
    // cell even when the focus is elsewhere, as on the board after every
    // half-move; only a list that has the focus says so here.
    void currentChanged(const QModelIndex& current, const QModelIndex& previous) override;

private:
    bool m_appending = false;
};
