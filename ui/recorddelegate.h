#pragma once

#include <QHash>
#include <QStaticText>
#include <QStyledItemDelegate>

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
