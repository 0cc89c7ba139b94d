// SPDX-License-Identifier: GPL-3.0-or-later

#include "ui/access/boardcells.h"

#include "ui/boardpicture.h"
#include "ui/geometry.h"

#include <QAccessibleWidget>
#include <QPointer>

#include <array>

namespace
{

// Gives the drawn board to screen readers as a grid of cells made on demand. The board's interface
// turns a row and column, a point on the screen or the cursor's square into one index, row * 8 +
// column, and makes and registers that cell when it is first asked for. The cell turns the index
// back into a square by the way the board lies at that moment. A cell therefore stands for a place
// on the picture, not for a fixed square. The board's interface keeps the cells' ids and deletes
// the cells with itself.
constexpr int kSide = 8;
constexpr int kCells = kSide * kSide;

// One place on the board. No QObject stands behind it, so Qt cannot make or find it by object: it
// is registered by hand and reached by its id.
class TSquareCellAccessible : public QAccessibleInterface, public QAccessibleTableCellInterface
{
public:
    TSquareCellAccessible(TBoardPicture* board, int index)
        : m_board(board)
        , m_index(index)
    {
    }

    // Worked out at each call, so a turned board needs no new cells: index 19 is row 2, column 3
    // either way, and reversed() decides which square lies there. It reads m_board untested, so
    // callers check the pointer first.
    TSquare square() const { return SquareOfCell(rowIndex(), columnIndex(), m_board->reversed()); }

    bool isValid() const override { return !m_board.isNull(); }
    QObject* object() const override { return nullptr; }
    QWindow* window() const override { return m_board ? m_board->window()->windowHandle() : nullptr; }
    QAccessibleInterface* parent() const override { return QAccessible::queryAccessibleInterface(m_board); }
    QAccessibleInterface* child(int) const override { return nullptr; }
    QAccessibleInterface* childAt(int, int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface*) const override { return -1; }

    QString text(QAccessible::Text t) const override
    {
        // Only the name is answered. squareWords is tested before the call because the board may
        // have none set.
        if (!m_board || t != QAccessible::Name || !m_board->squareWords)
            return {};
        return m_board->squareWords(square());
    }
    void setText(QAccessible::Text, const QString&) override { }

    QRect rect() const override
    {
        if (!m_board)
            return {};
        // Screen readers want screen coordinates: index 19 starts at (3 * kSquarePx, 2 *
        // kSquarePx) on the board, then moves by the board's place on the screen.
        const QPoint at = m_board->mapToGlobal(QPoint(columnIndex() * kSquarePx, rowIndex() * kSquarePx));
        return {at, QSize(kSquarePx, kSquarePx)};
    }
    QAccessible::Role role() const override { return QAccessible::Cell; }
    QAccessible::State state() const override
    {
        QAccessible::State s;
        if (!m_board)
            return s;
        s.focusable = true;
        // Compares squares, not indexes, so the focus stays with the cursor's square when the
        // board is turned.
        s.focused = m_board->hasFocus() && m_board->cursor() == square();
        s.invisible = !m_board->isVisible();
        return s;
    }

    void* interface_cast(QAccessible::InterfaceType t) override
    {
        // Qt reaches the table side through this void pointer. The cast must be made here, where
        // the compiler can still shift it to the second base class.
        return t == QAccessible::TableCellInterface ? static_cast<QAccessibleTableCellInterface*>(this)
                                                    : nullptr;
    }

    bool isSelected() const override { return false; }
    QList<QAccessibleInterface*> columnHeaderCells() const override { return {}; }
    QList<QAccessibleInterface*> rowHeaderCells() const override { return {}; }
    int columnIndex() const override { return m_index % kSide; }
    int rowIndex() const override { return m_index / kSide; }
    int columnExtent() const override { return 1; }
    int rowExtent() const override { return 1; }
    QAccessibleInterface* table() const override { return parent(); }

    int index() const { return m_index; }
    const TBoardPicture* board() const { return m_board.data(); }

private:
    // Becomes null when the board widget is destroyed, which is what isValid() and the tests above
    // rely on.
    QPointer<TBoardPicture> m_board;
    int m_index;
};

// The board is a pane of cells that also answers as a table, rows and
// columns, to whoever asks. It does not call itself a table: a screen reader
// reads the whole row of a table's cell whenever the row changes, and on a
// board each step up or down would read eight squares.
class TBoardAccessible : public QAccessibleWidget, public QAccessibleTableInterface
{
public:
    explicit TBoardAccessible(TBoardPicture* board)
        : QAccessibleWidget(board, QAccessible::Pane)
    {
    }
    ~TBoardAccessible() override
    {
        // The cells were registered by hand, so they must be deleted by hand too. An id of 0 marks
        // a cell that was never asked for.
        for (QAccessible::Id id : m_cellIds)
            if (id)
                QAccessible::deleteAccessibleInterface(id);
    }

    TBoardPicture* board() const { return static_cast<TBoardPicture*>(widget()); }

    QString text(QAccessible::Text t) const override
    {
        if (t == QAccessible::Name) {
            // A name set on the widget goes before the built-in one.
            const QString own = widget()->accessibleName();
            return own.isEmpty() ? QStringLiteral("Доска") : own;
        }
        return QAccessibleWidget::text(t);
    }

    int childCount() const override { return kCells; }
    QAccessibleInterface* child(int index) const override
    {
        if (index < 0 || index >= kCells)
            return nullptr;
        // The first request makes the cell and keeps its id; later ones find the same interface by
        // that id, so a screen reader sees one lasting object for each place.
        QAccessible::Id& id = m_cellIds[std::size_t(index)];
        if (!id)
            id = QAccessible::registerAccessibleInterface(new TSquareCellAccessible(board(), index));
        return QAccessible::accessibleInterface(id);
    }
    int indexOfChild(const QAccessibleInterface* child) const override
    {
        // The cast gives null for a null pointer or a foreign interface, and a cell of another
        // board is refused as well.
        const auto* cell = dynamic_cast<const TSquareCellAccessible*>(child);
        return cell && cell->board() == board() ? cell->index() : -1;
    }
    QAccessibleInterface* childAt(int x, int y) const override
    {
        const QPoint at = board()->mapFromGlobal(QPoint(x, y));
        // Must come before the division, which rounds toward zero: a point just left of the board
        // would otherwise land in column 0.
        if (!board()->rect().contains(at))
            return nullptr;
        return cellAt(at.y() / kSquarePx, at.x() / kSquarePx);
    }
    QAccessibleInterface* focusChild() const override
    {
        return board()->hasFocus() ? child(CellIndexOf(board()->cursor(), board()->reversed())) : nullptr;
    }

    void* interface_cast(QAccessible::InterfaceType t) override
    {
        if (t == QAccessible::TableInterface)
            return static_cast<QAccessibleTableInterface*>(this);
        return QAccessibleWidget::interface_cast(t);
    }

    QAccessibleInterface* caption() const override { return nullptr; }
    QAccessibleInterface* summary() const override { return nullptr; }
    QAccessibleInterface* cellAt(int row, int column) const override
    {
        // Each axis is checked by itself, because child() sees only the joined index: row 0,
        // column 8 would become 8, the first cell of row 1.
        if (row < 0 || row >= kSide || column < 0 || column >= kSide)
            return nullptr;
        return child(row * kSide + column);
    }
    int selectedCellCount() const override { return 0; }
    QList<QAccessibleInterface*> selectedCells() const override { return {}; }
    QString columnDescription(int column) const override
    {
        // Any row would do, since a column keeps one file from top to bottom; row 0 is taken. File
        // 1 gives "a", file 3 gives "c".
        const TSquare s = SquareOfCell(0, column, board()->reversed());
        return QString(QLatin1Char(char('a' + s.file - 1)));
    }
    QString rowDescription(int row) const override
    {
        return QString::number(SquareOfCell(row, 0, board()->reversed()).rank);
    }
    int selectedColumnCount() const override { return 0; }
    int selectedRowCount() const override { return 0; }
    int columnCount() const override { return kSide; }
    int rowCount() const override { return kSide; }
    QList<int> selectedColumns() const override { return {}; }
    QList<int> selectedRows() const override { return {}; }
    bool isColumnSelected(int) const override { return false; }
    bool isRowSelected(int) const override { return false; }
    bool selectRow(int) override { return false; }
    bool selectColumn(int) override { return false; }
    bool unselectRow(int) override { return false; }
    bool unselectColumn(int) override { return false; }
    void modelChange(QAccessibleTableModelChangeEvent*) override { }

private:
    // Zeroed at the start, 0 meaning not made yet. Mutable because child() is const and still
    // fills it in.
    mutable std::array<QAccessible::Id, kCells> m_cellIds {};
};

} // namespace

QAccessibleInterface* BoardInterface(TBoardPicture* board)
{
    return new TBoardAccessible(board);
}
