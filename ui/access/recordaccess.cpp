// SPDX-License-Identifier: GPL-3.0-or-later

#include "ui/access/recordaccess.h"

#include "ui/recordview.h"

#include <QAccessibleWidget>
#include <QHash>
#include <QPointer>
#include <QScrollBar>

namespace
{

// A child of the table, by its place among the children: row -1 is that of
// the captions, column -1 that of the row headers.
class TRecordChildAccessible : public QAccessibleInterface,
                               public QAccessibleTableCellInterface,
                               public QAccessibleActionInterface
{
public:
    // Nothing is checked here: row and column may each be -1 for a header, and isValid() compares
    // them with the table's present size later.
    TRecordChildAccessible(TRecordView* view, int row, int column)
        : m_view(view)
        , m_row(row)
        , m_column(column)
    {
    }

    bool isCell() const { return m_row >= 0 && m_column >= 0; }

    // False once the view is gone or the record has shrunk past this row, since an interface made
    // earlier stays registered with its old place. A header's -1 passes both comparisons even in
    // an empty table.
    bool isValid() const override
    {
        return m_view && m_row < m_view->rowCount() && m_column < m_view->columnCount();
    }
    QObject* object() const override { return nullptr; }
    QWindow* window() const override { return nullptr; }
    // Looked up anew on each call rather than stored; TRecordAccessible::indexOfChild() compares
    // this result with itself to tell its own children from others.
    QAccessibleInterface* parent() const override { return QAccessible::queryAccessibleInterface(m_view); }
    QAccessibleInterface* child(int) const override { return nullptr; }
    QAccessibleInterface* childAt(int, int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface*) const override { return -1; }

    QAccessible::Role role() const override
    {
        if (m_row < 0)
            return m_column < 0 ? QAccessible::Pane : QAccessible::ColumnHeader;
        return m_column < 0 ? QAccessible::RowHeader : QAccessible::Cell;
    }

    // Only the name is given; any other kind of text is empty, as is the corner's name. Row
    // headers count from one, so row 0 is named "1".
    QString text(QAccessible::Text t) const override
    {
        if (!m_view || t != QAccessible::Name)
            return {};
        if (m_row < 0)
            return m_column < 0 ? QString() : m_view->column(m_column).caption;
        if (m_column < 0)
            return QString::number(m_row + 1);
        return m_view->text(m_row, m_column);
    }
    void setText(QAccessible::Text, const QString&) override { }

    QRect rect() const override
    {
        if (!m_view || (m_row < 0 && m_column < 0))
            return {};
        if (m_row < 0) {
            // The captions are mapped through their own widget, not the viewport, so they must not
            // share the cells' mapping below.
            const QRect caption = m_view->captionRect(m_column);
            return QRect(m_view->captions()->mapToGlobal(caption.topLeft()), caption.size());
        }
        QWidget* viewport = m_view->viewport();
        // The hidden row headers stand where the rows would be unscrolled,
        // as Qt's do.
        if (m_column < 0)
            return QRect(
                viewport->mapToGlobal(QPoint(0, m_row * m_view->rowHeight())), QSize(0, m_view->rowHeight()));
        // cellRect() is taken in viewport coordinates and moved to the screen, which is what Qt
        // expects of rect().
        const QRect cell = m_view->cellRect(m_row, m_column);
        return QRect(viewport->mapToGlobal(cell.topLeft()), cell.size());
    }

    QAccessible::State state() const override
    {
        QAccessible::State s;
        if (!m_view)
            return s;
        if (m_row >= 0 && m_column < 0)
            s.invisible = true; // the row headers are hidden
        if (!isCell())
            return s;
        // Both rectangles are in screen coordinates. A cell scrolled wholly out of the view does
        // not overlap it and is told as invisible, yet it still gets its selected and focused
        // flags below.
        const QRect area(m_view->mapToGlobal(QPoint(0, 0)), m_view->size());
        if (!area.intersects(rect()))
            s.invisible = true;
        s.selected = m_view->isRowSelected(m_row);
        s.focused = m_view->currentRow() == m_row && m_view->currentColumn() == m_column;
        s.selectable = true;
        s.focusable = true;
        return s;
    }

    // The casts matter: with several base classes each interface lies at its own address inside
    // the object, and a void pointer to the wrong one would break the caller. Headers and the
    // corner offer neither interface.
    void* interface_cast(QAccessible::InterfaceType t) override
    {
        if (!isCell())
            return nullptr;
        if (t == QAccessible::TableCellInterface)
            return static_cast<QAccessibleTableCellInterface*>(this);
        if (t == QAccessible::ActionInterface)
            return static_cast<QAccessibleActionInterface*>(this);
        return nullptr;
    }

    // As a cell of the table.
    bool isSelected() const override { return m_view && m_view->isRowSelected(m_row); }
    // The captions come first among the table's children, after the corner, so column 2 has its
    // caption at child 3.
    QList<QAccessibleInterface*> columnHeaderCells() const override
    {
        QAccessibleInterface* table = parent();
        return table ? QList<QAccessibleInterface*> {table->child(m_column + 1)}
                     : QList<QAccessibleInterface*> {};
    }
    // Each row takes one child more than there are columns and starts with its header: with 4
    // columns, row 0 has its header at child 5 and row 1 at child 10.
    QList<QAccessibleInterface*> rowHeaderCells() const override
    {
        QAccessibleInterface* table = parent();
        return table && m_view
            ? QList<QAccessibleInterface*> {table->child((m_row + 1) * (m_view->columnCount() + 1))}
            : QList<QAccessibleInterface*> {};
    }
    int columnIndex() const override { return m_column; }
    int rowIndex() const override { return m_row; }
    int columnExtent() const override { return 1; }
    int rowExtent() const override { return 1; }
    QAccessibleInterface* table() const override { return parent(); }

    // Its one action selects its row, or would unselect it.
    QStringList actionNames() const override { return {toggleAction()}; }
    // Any name but the toggle's is ignored. Whether the row is selected is asked at the moment of
    // the call, so the same action works both ways.
    void doAction(const QString& name) override
    {
        if (!m_view || name != toggleAction())
            return;
        if (m_view->isRowSelected(m_row))
            m_view->removeRowFromSelection(m_row);
        else
            m_view->addRowToSelection(m_row);
    }
    QStringList keyBindingsForAction(const QString&) const override { return {}; }

private:
    // Turns null by itself when the view is destroyed, which the null checks in this class rely
    // on.
    QPointer<TRecordView> m_view;
    int m_row;
    int m_column;
};

// Lays the record out as a grid numbered row by row, with one extra row for the captions and one
// extra column for the row headers. Children are made when first asked for and then kept in Qt's
// registry under an id, so the same index gives the same interface each time. Rows, columns,
// selection and current cell are read from the view on each call.
class TRecordAccessible : public QAccessibleWidget, public QAccessibleTableInterface
{
public:
    explicit TRecordAccessible(TRecordView* view)
        : QAccessibleWidget(view, QAccessible::Table)
    {
    }
    // The registry owns the children made by child(), so they are released through it by id and
    // never with a plain delete.
    ~TRecordAccessible() override
    {
        for (QAccessible::Id id : std::as_const(m_childIds))
            QAccessible::deleteAccessibleInterface(id);
    }

    // The cast holds because the constructor takes nothing but a TRecordView.
    TRecordView* view() const { return static_cast<TRecordView*>(widget()); }
    int stride() const { return view()->columnCount() + 1; }

    // With 10 rows and 4 columns this is 11 * 5 = 55, headers and corner included.
    int childCount() const override { return (view()->rowCount() + 1) * stride(); }
    // With 4 columns the stride is 5, so index 7 becomes row 7 / 5 - 1 = 0 and column 7 % 5 - 1 =
    // 1. A kept child holds the row and column worked out when it was made, so the numbering stays
    // right only while the number of columns does not change.
    QAccessibleInterface* child(int index) const override
    {
        if (index < 0 || index >= childCount())
            return nullptr;
        // A new key starts with id 0, which means not made yet; the reference lets the line below
        // store the new id in the hash directly.
        QAccessible::Id& id = m_childIds[index];
        if (!id)
            id = QAccessible::registerAccessibleInterface(
                new TRecordChildAccessible(view(), index / stride() - 1, index % stride() - 1));
        return QAccessible::accessibleInterface(id);
    }
    // Searches only the children made so far. That is enough, since any child of this table came
    // from child() and has its id in the hash.
    int indexOfChild(const QAccessibleInterface* child) const override
    {
        if (!child || child->parent() != this)
            return -1;
        for (auto it = m_childIds.cbegin(); it != m_childIds.cend(); ++it)
            if (QAccessible::accessibleInterface(it.value()) == child)
                return it.key();
        return -1;
    }
    // Takes screen coordinates. A point where the view finds no row or no column gives null, so
    // headers are not found this way.
    QAccessibleInterface* childAt(int x, int y) const override
    {
        const QPoint at = view()->viewport()->mapFromGlobal(QPoint(x, y));
        const int row = view()->rowAt(at.y());
        const int column = view()->columnAt(at.x());
        return row >= 0 && column >= 0 ? cellAt(row, column) : nullptr;
    }
    QAccessibleInterface* focusChild() const override
    {
        return view()->currentRow() >= 0 ? cellAt(view()->currentRow(), view()->currentColumn()) : nullptr;
    }

    void* interface_cast(QAccessible::InterfaceType t) override
    {
        if (t == QAccessible::TableInterface)
            return static_cast<QAccessibleTableInterface*>(this);
        // Qt's table offers no action of its own.
        return nullptr;
    }

    QAccessibleInterface* caption() const override { return nullptr; }
    QAccessibleInterface* summary() const override { return nullptr; }
    // Takes places without headers and adds one to each: with 4 columns, row 0 and column 1 give 1
    // * 5 + 1 + 1 = 7, the index that child() splits back into the same cell.
    QAccessibleInterface* cellAt(int row, int column) const override
    {
        if (row < 0 || row >= rowCount() || column < 0 || column >= columnCount())
            return nullptr;
        return child((row + 1) * stride() + column + 1);
    }
    // At most one row is selected, so the count is either that row's cells or zero.
    int selectedCellCount() const override { return view()->selectedRow() >= 0 ? columnCount() : 0; }
    QList<QAccessibleInterface*> selectedCells() const override
    {
        QList<QAccessibleInterface*> cells;
        if (view()->selectedRow() >= 0)
            for (int column = 0; column < columnCount(); ++column)
                cells << cellAt(view()->selectedRow(), column);
        return cells;
    }
    QString columnDescription(int column) const override
    {
        return column >= 0 && column < columnCount() ? view()->column(column).caption : QString();
    }
    QString rowDescription(int row) const override
    {
        return row >= 0 && row < rowCount() ? QString::number(row + 1) : QString();
    }
    int selectedColumnCount() const override { return int(selectedColumns().size()); }
    int selectedRowCount() const override { return view()->selectedRow() >= 0 ? 1 : 0; }
    int columnCount() const override { return view()->columnCount(); }
    int rowCount() const override { return view()->rowCount(); }
    // A column counts as selected when all its cells are. With one selected row at most, that
    // happens only in a table of a single row, and then to every column at once.
    QList<int> selectedColumns() const override
    {
        QList<int> columns;
        if (rowCount() == 1 && view()->selectedRow() == 0)
            for (int column = 0; column < columnCount(); ++column)
                columns << column;
        return columns;
    }
    QList<int> selectedRows() const override
    {
        return view()->selectedRow() >= 0 ? QList<int> {view()->selectedRow()} : QList<int> {};
    }
    bool isColumnSelected(int column) const override { return selectedColumns().contains(column); }
    bool isRowSelected(int row) const override { return view()->isRowSelected(row); }
    bool selectRow(int row) override { return view()->addRowToSelection(row); }
    bool selectColumn(int) override { return false; }
    // Fails only when the view refuses and one row is still selected; with nothing selected it
    // succeeds though nothing changes.
    bool unselectRow(int row) override
    {
        // A single selection keeps its one row.
        return view()->removeRowFromSelection(row) || selectedRowCount() != 1;
    }
    bool unselectColumn(int) override { return false; }
    // The cells read the list as it is: nothing to follow.
    void modelChange(QAccessibleTableModelChangeEvent*) override { }

private:
    // From child index to registry id. Mutable because child() is const in Qt's interface and yet
    // fills it on demand.
    mutable QHash<int, QAccessible::Id> m_childIds;
};

} // namespace

QAccessibleInterface* RecordInterface(TRecordView* view)
{
    return new TRecordAccessible(view);
}
