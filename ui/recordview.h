// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "ui/textpictures.h"

#include <QAbstractScrollArea>
#include <QElapsedTimer>
#include <QHash>
#include <QList>
#include <QStaticText>
#include <QStringList>

#include <optional>

class QStyleOptionViewItem;

// The move record's list: rows of a few short texts under a strip of
// captioned columns, grid lines between the cells, at most one row
// selected (always whole) and one current cell, scrolled by whole rows.
// It looks as Qt's table view set up the same way looks, takes the same
// keys and clicks to the same effect, and gives screen readers the same
// table (ui/access/recordaccess.h); but it holds its texts and nothing
// else, lays each text out once, and paints only the rows that change,
// which is two for a half-move. A table view also builds a model, two
// header views and a selection model at start, and repaints its header
// and its visible rows far more often than they change.
class TRecordView : public QAbstractScrollArea
{
    Q_OBJECT
public:
    struct TColumn {
        QString caption;
        int width = 0;
        // Of the caption and of the column's cells.
        Qt::Alignment alignment = Qt::AlignCenter;
    };
    TRecordView(QWidget* parent, QList<TColumn> columns, int rowHeight);

    int columnCount() const { return int(m_columns.size()); }
    const TColumn& column(int column) const { return m_columns[column]; }
    int rowHeight() const { return m_rowHeight; }
    int rowCount() const { return int(m_rows.size()); }
    // A cell's text; empty for an empty cell or one outside the list.
    QString text(int row, int column) const;

    // Appends a row; the cells `texts` leaves out stay empty.
    void appendRow(const QStringList& texts);
    void setText(int row, int column, const QString& text);
    void removeLastRow();
    // Every row at once; none selected, none current, the list at its top.
    void setRows(QList<QStringList> rows);

    // The selected row, -1 for none, and the current cell, whose row is -1
    // while there is none.
    int selectedRow() const { return m_selected; }
    bool isRowSelected(int row) const { return row >= 0 && row == m_selected; }
    int currentRow() const { return m_currentRow; }
    int currentColumn() const { return m_currentColumn; }
    // Selects the row, its first cell becoming the current one, and
    // scrolls nowhere.
    void selectRow(int row);
    // Makes the cell the current one and selects its row, as a click on it
    // would, but says nothing of it to the window.
    void setCurrentCell(int row, int column);
    // Selects a row as a screen reader asks: a row that is not yet the
    // selected one, the current cell staying where it is.
    bool addRowToSelection(int row);
    // Unselects the row, as a screen reader asks; the one selected row
    // stays, as in Qt's table.
    bool removeRowFromSelection(int row);

    // The first row in view, one click on the down arrow of the scroll
    // bar, and the last rows in view.
    int topRow() const;
    void scrollDownOneRow();
    void scrollToBottom();
    // Scrolls by as few rows as bring the row whole into view.
    void scrollToRow(int row);

    // In the list's own coordinates (those of its viewport): the row and
    // column at a point, or -1; a row's top and a column's left edge; a
    // cell's area, without the grid line right and below it.
    int rowAt(int y) const;
    int columnAt(int x) const;
    int rowViewportPosition(int row) const;
    int columnViewportPosition(int column) const;
    QRect cellRect(int row, int column) const;
    // The strip of captions above the rows, a caption's area in it, and
    // the size the tallest caption asks for.
    QWidget* captions() const { return m_captions; }
    QRect captionRect(int column) const;
    QSize captionSizeHint() const;

signals:
    // The user made the cell the current one, by a click, a drag, a key
    // or by typing, or clicked the one that was.
    void cellChosen(int row, int column);

protected:
    bool event(QEvent* event) override;
    void changeEvent(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    friend class TRecordCaptions;
    enum class TSelect { Replace, Toggle, Keep };

    // Everything that follows from the rows, the font and the size: the
    // captions' height, the viewport margin, the scroll bar's range.
    void relayout();
    void updateScrollRange();
    void repaintRow(int row);
    void repaintCell(int row, int column);
    // Makes a cell the current one, and selects its row, deselects it or
    // leaves the selection as it is.
    void setCurrent(int row, int column, TSelect select);
    void setSelected(int row);
    // Each cell of each column is selected: the one row is. The captions
    // are drawn so then.
    bool columnsSelected() const { return rowCount() == 1 && m_selected == 0; }
    void keyboardSearch(const QString& typed);
    QStyleOptionViewItem cellOption(int row, int column, const QRect& rect) const;
    void paintCell(QPainter& painter, int row, int column, const QRect& rect) const;
    const QStaticText& laidOut(const QString& text) const;
    // The one colour a cell's text is painted on, if it is one.
    std::optional<QRgb> cellGround(bool selected) const;
    // What a table view tells screen readers, each in the same words.
    void tellRowsChanged(int kind, int first, int last);
    void tellCellChanged(int row, int column, int kind);

    QList<TColumn> m_columns;
    int m_rowHeight;
    QList<QStringList> m_rows;
    QWidget* m_captions = nullptr;
    int m_selected = -1;
    int m_currentRow = -1;
    int m_currentColumn = 0;
    // The current cell was set once: the list no longer makes its first
    // cell the current one when it gets the focus.
    bool m_currentSet = false;
    QString m_typed;
    QElapsedTimer m_typedAt;
    // The cells' texts, laid out once each, and where a cell's text area
    // lies in it, for the font and style they were worked out in.
    mutable QHash<QString, QStaticText> m_laidOut;
    mutable TTextPictures m_pictures;
    mutable QMargins m_textInsets;
    mutable bool m_textInsetsKnown = false;
    mutable QSize m_captionHint;
};
