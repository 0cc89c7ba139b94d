// SPDX-License-Identifier: GPL-3.0-or-later

// The move record's list against Qt's own table view set up as the record
// is: after the same steps, the same pixels, the same current cell,
// selection and scrolling, and the same table for screen readers. Run at
// several scales of the screen (tests/CMakeLists.txt).
#include "ui/access/accessfactory.h"
#include "ui/access/screenreaders.h"
#include "ui/application.h"
#include "ui/programstyle.h"
#include "ui/recordview.h"

#include <QAccessible>
#include <QAccessibleTableInterface>
#include <QApplication>
#include <QClipboard>
#include <QHeaderView>
#include <QLineEdit>
#include <QPainter>
#include <QScopeGuard>
#include <QScrollBar>
#include <QStaticText>
#include <QStyledItemDelegate>
#include <QTableWidget>
#include <QTest>

#include <cmath>
#include <cstring>
#include <functional>
#include <memory>

namespace
{

// Row height in logical pixels, given to both lists and used again as the measure of the repaint
// test. It also decides how tall the captions of Qt's table come out.
constexpr int kRowPx = 17;
// Both lists take this one place. Columns of 20, 65 and 65 px make 150, which leaves 27 of the 177
// for the frame and the scroll bar. readOut() compares positions on the screen, so a list put
// elsewhere would differ there even if it looked the same.
const QRect kPlace(8, 8, 177, 313);
// Read by Qt's table only. ourList() spells the same captions out beside their widths, and the two
// have to be kept in step.
const QStringList kCaptions {"#", "Белые", "Черные"};

// The record's cells as Qt's table paints them, but for the text, which is
// laid out once and placed at whole pixels, and cut at the edges of its
// area when it is too wide for it: the look the record has had.
class TWholePixelCells : public QStyledItemDelegate
{
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    // Works in two passes. The style first draws the cell with its text taken out, which gives the
    // ground, the selection and the focus frame. Then the text goes on top through QStaticText, at
    // a whole-pixel position worked out here. An empty cell needs the first pass only.
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        QStyleOptionViewItem cell(option);
        initStyleOption(&cell, index);
        const QString text = cell.text;
        cell.text.clear();
        const QWidget* widget = cell.widget;
        widget->style()->drawControl(QStyle::CE_ItemViewItem, &cell, painter, widget);
        if (text.isEmpty())
            return;
        QStaticText laidOut(text);
        // Without this QStaticText guesses the format, and text that looks like markup would be
        // laid out as rich text.
        laidOut.setTextFormat(Qt::PlainText);
        laidOut.prepare(QTransform(), cell.font);
        // The text keeps this far from either side of its area. Where the style gives a focus
        // margin of 2, that is 3 px a side, and an area 65 px wide leaves 59 for the text.
        const int margin = widget->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, widget) + 1;
        const QRect area = widget->style()
                               ->subElementRect(QStyle::SE_ItemViewItemText, &cell, widget)
                               .adjusted(margin, 0, -margin, 0);
        // The size is rounded to whole pixels before it is aligned, so the corner is whole too.
        // Centred text wider than the area starts to the left of it: 80 px in 59 begins about 10
        // px outside and ends as far beyond the other edge. The clip below cuts both ends.
        const QRect placed
            = QStyle::alignedRect(cell.direction, cell.displayAlignment, laidOut.size().toSize(), area);
        // Only enabled or disabled counts here, not whether the window is active, so the text in a
        // background window keeps its normal colour while the style may draw the selection under
        // it in another.
        const QPalette::ColorGroup group
            = cell.state & QStyle::State_Enabled ? QPalette::Normal : QPalette::Disabled;
        // The painter goes on to other cells, so the font, the pen and above all the clip must not
        // outlast this one.
        painter->save();
        painter->setFont(cell.font);
        painter->setPen(cell.palette.color(
            group, cell.state & QStyle::State_Selected ? QPalette::HighlightedText : QPalette::Text));
        painter->setClipRect(area);
        painter->drawStaticText(placed.topLeft(), laidOut);
        painter->restore();
    }
};

// Qt's table as the record used to be made: three fixed columns under
// unclickable captions, rows of 17 px, whole rows selected one at a time,
// nothing edited, no scrolling to the current cell, and the captions as
// tall as fills the rest of the height no whole row fills.
QTableWidget* qtTable(QWidget* parent)
{
    auto* table = new QTableWidget(parent);
    // The view does not take ownership of a delegate, so the table is made its parent as well and
    // deletes it.
    table->setItemDelegate(new TWholePixelCells(table));
    // Has to come before the captions and widths, which apply to columns that exist. The captions
    // in turn come before the alignment of the first one, since horizontalHeaderItem(0) has no
    // item to give until they are set.
    table->setColumnCount(3);
    table->setGeometry(kPlace);
    table->setHorizontalHeaderLabels(kCaptions);
    table->horizontalHeaderItem(0)->setTextAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    table->setColumnWidth(0, 20);
    table->setColumnWidth(1, 65);
    table->setColumnWidth(2, 65);
    table->horizontalHeader()->setHighlightSections(false);
    table->horizontalHeader()->setSectionsClickable(false);
    table->horizontalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    table->verticalHeader()->setVisible(false);
    table->verticalHeader()->setMinimumSectionSize(kRowPx);
    table->verticalHeader()->setDefaultSectionSize(kRowPx);
    table->setSelectionBehavior(QAbstractItemView::SelectRows);
    table->setSelectionMode(QAbstractItemView::SingleSelection);
    table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // Makes the scroll bar count rows, not pixels. ScrollTo steps and the top row in standOf()
    // rely on its value being a row number.
    table->setVerticalScrollMode(QAbstractItemView::ScrollPerItem);
    table->setWordWrap(false);
    table->setAutoScroll(false);
    table->setTabKeyNavigation(false);
    // The captions take up what is left over after whole rows. With a frame of 1 px and captions
    // of 20 px, 313 - 2 - 20 leaves 291, which is 17 rows of 17 px and 2 px over, so the captions
    // become 22 px tall. The hint is read once the captions are set, and the table must have its
    // final height by then.
    const int header = table->horizontalHeader()->sizeHint().height();
    const int rows = table->height() - 2 * table->frameWidth() - header;
    table->horizontalHeader()->setFixedHeight(header + rows % kRowPx);
    return table;
}

TRecordView* ourList(QWidget* parent)
{
    auto* list = new TRecordView(parent,
        {{"#", 20, Qt::AlignLeft | Qt::AlignVCenter}, {"Белые", 65, Qt::AlignCenter},
            {"Черные", 65, Qt::AlignCenter}},
        kRowPx);
    list->setGeometry(kPlace);
    return list;
}

// One thing done to a list, the same way to either.
struct TStep {
    enum Kind {
        Append,
        SetBlack,
        ClearBlack,
        RemoveLast,
        SelectLast,
        ScrollDown,
        ScrollTo,
        SetRows,
        Focus,
        Key,
        Click,
        DoubleClick
    };
    Kind kind;
    // Append holds the row's caption and White's half-move, SetBlack the one text of Black's.
    // SetRows holds a string for each row with its cells parted by "|", and a row may have fewer
    // cells than there are columns.
    QStringList texts = {};
    // The meaning goes by the kind: the row to scroll to, the key code, or the row to click. The
    // column serves clicks only.
    int number = 0;
    int column = 0;
    Qt::KeyboardModifiers modifiers = {};
};
using TSteps = QList<TStep>;

TStep append(const QString& caption, const QString& white)
{
    return {TStep::Append, {caption, white}};
}
TStep black(const QString& notation)
{
    return {TStep::SetBlack, {notation}};
}
TStep key(Qt::Key k, Qt::KeyboardModifiers modifiers = {})
{
    return {TStep::Key, {}, k, 0, modifiers};
}
TStep click(int row, int column, Qt::KeyboardModifiers modifiers = {})
{
    return {TStep::Click, {}, row, column, modifiers};
}

// A half-move recorded as the window records it: White's opens a row,
// Black's fills it; the row is selected and the list goes down a row.
TSteps halfMoves(int count)
{
    TSteps steps;
    for (int i = 0; i < count; ++i) {
        const QString notation
            = QStringLiteral("%1%2 - %1%3").arg(QChar('a' + i % 8)).arg(2 + i % 5).arg(3 + i % 5);
        if (i % 2 == 0)
            steps << append(QString::number(i / 2 + 1), notation);
        else
            steps << black(notation);
        steps << TStep {TStep::SelectLast} << TStep {TStep::ScrollDown};
    }
    return steps;
}

void apply(QTableWidget& table, const TStep& step)
{
    auto item = [](const QString& text, Qt::Alignment alignment) {
        auto* made = new QTableWidgetItem(text);
        made->setTextAlignment(alignment);
        return made;
    };
    // Taken before the step is done, so it is the last row as the step finds it. On an empty table
    // it is -1, and Append then inserts at row 0.
    const int last = table.rowCount() - 1;
    switch (step.kind) {
    case TStep::Append:
        table.insertRow(last + 1);
        table.setItem(last + 1, 0, item(step.texts[0], Qt::AlignLeft | Qt::AlignVCenter));
        table.setItem(last + 1, 1, item(step.texts[1], Qt::AlignCenter));
        break;
    case TStep::SetBlack:
        table.setItem(last, 2, item(step.texts[0], Qt::AlignCenter));
        break;
    case TStep::ClearBlack:
        // takeItem() hands the item over to the caller, so it is deleted here. That leaves the
        // cell without an item, as it was before Black's half-move.
        delete table.takeItem(last, 2);
        break;
    case TStep::RemoveLast:
        table.removeRow(last);
        break;
    case TStep::SelectLast:
        table.selectRow(last);
        break;
    case TStep::ScrollDown:
        // One step is one row with per-item scrolling, and the bar stops at its end. So the step
        // after each half-move does nothing while all the rows fit, and keeps the newest row in
        // view once they no longer do.
        table.verticalScrollBar()->triggerAction(QAbstractSlider::SliderSingleStepAdd);
        break;
    case TStep::ScrollTo:
        table.verticalScrollBar()->setValue(step.number);
        break;
    case TStep::SetRows:
        // Going through zero rows drops the old items, current cell and selection, so nothing of
        // them is left under the new rows. Cells absent from a short row get no item.
        table.setRowCount(0);
        table.setRowCount(int(step.texts.size()));
        for (int row = 0; row < step.texts.size(); ++row) {
            const QStringList cells = step.texts[row].split(QLatin1Char('|'));
            for (int column = 0; column < cells.size(); ++column)
                table.setItem(row, column,
                    item(cells[column], column == 0 ? Qt::AlignLeft | Qt::AlignVCenter : Qt::AlignCenter));
        }
        break;
    case TStep::Focus:
        table.setFocus(Qt::TabFocusReason);
        break;
    case TStep::Key:
        QTest::keyClick(&table, Qt::Key(step.number), step.modifiers);
        break;
    case TStep::Click:
        // The click lands in the middle of the cell as it is placed now, so the row has to be in
        // view at this step.
        QTest::mouseClick(table.viewport(), Qt::LeftButton, step.modifiers,
            table.visualRect(table.model()->index(step.number, step.column)).center());
        break;
    case TStep::DoubleClick:
        QTest::mouseDClick(table.viewport(), Qt::LeftButton, step.modifiers,
            table.visualRect(table.model()->index(step.number, step.column)).center());
        break;
    }
}

// The same steps through the list's own calls. Keys and clicks are sent as events to the same
// parts as for Qt's table, the widget and its viewport, so that both answer like input.
void apply(TRecordView& list, const TStep& step)
{
    const int last = list.rowCount() - 1;
    switch (step.kind) {
    case TStep::Append:
        list.appendRow(step.texts);
        break;
    case TStep::SetBlack:
        list.setText(last, 2, step.texts[0]);
        break;
    case TStep::ClearBlack:
        list.setText(last, 2, {});
        break;
    case TStep::RemoveLast:
        list.removeLastRow();
        break;
    case TStep::SelectLast:
        list.selectRow(last);
        break;
    case TStep::ScrollDown:
        list.scrollDownOneRow();
        break;
    case TStep::ScrollTo:
        list.verticalScrollBar()->setValue(step.number);
        break;
    case TStep::SetRows: {
        QList<QStringList> rows;
        for (const QString& row : step.texts)
            rows << row.split(QLatin1Char('|'));
        list.setRows(rows);
        break;
    }
    case TStep::Focus:
        list.setFocus(Qt::TabFocusReason);
        break;
    case TStep::Key:
        QTest::keyClick(&list, Qt::Key(step.number), step.modifiers);
        break;
    case TStep::Click:
        QTest::mouseClick(list.viewport(), Qt::LeftButton, step.modifiers,
            list.cellRect(step.number, step.column).center());
        break;
    case TStep::DoubleClick:
        QTest::mouseDClick(list.viewport(), Qt::LeftButton, step.modifiers,
            list.cellRect(step.number, step.column).center());
        break;
    }
}

// Where each list stands: its current cell, selected row and first row
// in view.
struct TStand {
    int currentRow;
    int currentColumn;
    int selected;
    int top;
    bool operator==(const TStand&) const = default;
};

char* toString(const TStand& s)
{
    // Qt Test frees such texts with delete[], which fits qstrdup(). Who calls this directly has to
    // do the same, as answersAsQtsTable() does with QScopedArrayPointer.
    return qstrdup(qPrintable(QStringLiteral("current %1,%2 selected %3 top %4")
                                  .arg(s.currentRow)
                                  .arg(s.currentColumn)
                                  .arg(s.selected)
                                  .arg(s.top)));
}

TStand standOf(QTableWidget& table)
{
    const QModelIndexList rows = table.selectionModel()->selectedRows();
    // Without a current cell Qt's table gives -1 for the column as well. It is turned into 0 here,
    // the column the list is expected to name in that case.
    return {table.currentRow(), table.currentRow() < 0 ? 0 : table.currentColumn(),
        rows.isEmpty() ? -1 : rows.first().row(), table.verticalScrollBar()->value()};
}

TStand standOf(TRecordView& list)
{
    return {list.currentRow(), list.currentColumn(), list.selectedRow(), list.topRow()};
}

QImage shown(QWidget& widget)
{
    // Has the widget painted anew into an image and does not read the screen, so Qt's table can be
    // pictured although the list covers it. One pixel format for both makes the images comparable.
    return widget.grab().toImage().convertToFormat(QImage::Format_RGB32);
}

// The pixels that differ, for a message.
QString difference(const QImage& a, const QImage& b)
{
    if (a.size() != b.size())
        return QStringLiteral("sizes %1x%2 and %3x%4")
            .arg(a.width())
            .arg(a.height())
            .arg(b.width())
            .arg(b.height());
    // Starts as a null rectangle, which leaves the first differing pixel as the whole of the
    // union. After that it grows to the smallest rectangle around all the differences, in pixels
    // of the image.
    QRect where;
    int count = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x)
            if (a.pixel(x, y) != b.pixel(x, y)) {
                where |= QRect(x, y, 1, 1);
                ++count;
            }
    return QStringLiteral("%1 pixels differ within %2,%3 %4x%5")
        .arg(count)
        .arg(where.x())
        .arg(where.y())
        .arg(where.width())
        .arg(where.height());
}

// A dark desktop scheme: light text on dark grounds.
QPalette darkScheme()
{
    QPalette p(QColor(0x424245), QColor(0x222020));
    p.setColor(QPalette::WindowText, QColor(0xffffff));
    p.setColor(QPalette::Text, QColor(0xffffff));
    p.setColor(QPalette::ButtonText, QColor(0xffffff));
    p.setColor(QPalette::Base, QColor(0x3d3d3d));
    p.setColor(QPalette::Highlight, QColor(0x12608a));
    p.setColor(QPalette::HighlightedText, QColor(0xf9f9f9));
    // Has to follow the calls without a group, which set the colour for active, inactive and
    // disabled alike and would overwrite it. The separate colour makes a selection in a background
    // window look different from one in the active window.
    p.setColor(QPalette::Inactive, QPalette::Highlight, QColor(0x30404a));
    return p;
}

// A window of the program's look holding Qt's table and the record's list
// in the same place, the list on top, and a line to type in below them
// that has the focus at first.
struct TBoth {
    // Owns the three widgets below as their parent, so the pointers are good for as long as the
    // TBoth is.
    QWidget window;
    QLineEdit* elsewhere;
    QTableWidget* table;
    TRecordView* list;
    TBoth()
    {
        window.setFont(ProgramFont());
        window.resize(kPlace.width() + 16, kPlace.height() + 40);
        elsewhere = new QLineEdit(&window);
        elsewhere->setGeometry(8, kPlace.bottom() + 8, kPlace.width(), 21);
        table = qtTable(&window);
        list = ourList(&window);
        window.show();
        // A window has one focus. It starts outside both lists, so neither shows or reports it
        // until a Focus step takes it there.
        elsewhere->setFocus();
    }
};

} // namespace

class TestRecordView : public QObject
{
    Q_OBJECT
private slots:
    // Qt Test runs this once before the tests, so the program's look and its accessible interfaces
    // are in place before the first TBoth is built.
    void initTestCase()
    {
        configureApplication(*qApp);
        InstallAccessibleInterfaces();
    }
    void looksAsQtsTable_data();
    void looksAsQtsTable();
    void answersAsQtsTable_data();
    void answersAsQtsTable();
    void screenReadersMeetQtsTable_data();
    void screenReadersMeetQtsTable();
    void tellsScreenReadersOnlyWithTheFocus();
    void copiesTheCurrentCell();
    void halfMoveRepaintsWhatChanged_data();
    void halfMoveRepaintsWhatChanged();
};

void TestRecordView::looksAsQtsTable_data()
{
    QTest::addColumn<TSteps>("steps");
    QTest::addColumn<bool>("dark");
    QTest::addColumn<bool>("disabled");
    QTest::newRow("empty") << TSteps {} << false << false;
    QTest::newRow("White's first half-move") << halfMoves(1) << false << false;
    QTest::newRow("one row, both half-moves") << halfMoves(2) << false << false;
    QTest::newRow("three rows") << halfMoves(5) << false << false;
    // 45 half-moves make 23 rows, more than the height of 313 px can hold at 17 px each, so the
    // scroll bar is in use here and in the next case.
    QTest::newRow("scrolled to the end") << halfMoves(45) << false << false;
    QTest::newRow("scrolled back up") << (halfMoves(45) << TStep {TStep::ScrollTo, {}, 3}) << false << false;
    QTest::newRow("Black's taken back")
        << (halfMoves(4) << TStep {TStep::ClearBlack} << TStep {TStep::SelectLast}) << false << false;
    QTest::newRow("White's taken back") << (halfMoves(3) << TStep {TStep::RemoveLast}) << false << false;
    QTest::newRow("a whole record") << TSteps {{TStep::SetRows,
                                                   {"1|e2 - e4|e7 - e5", "2|g1 - f3|b8 - c6", "3|f1 - b5"}},
        {TStep::SelectLast}} << false
                                    << false;
    QTest::newRow("too long for a cell")
        << TSteps {append("1", "c3(12) : c4(12) : c5"), black("h8(10) : h1(10)")} << false << false;
    QTest::newRow("the focus on the current cell")
        << (halfMoves(5) << TStep {TStep::Focus}) << false << false;
    QTest::newRow("the focus moved right")
        << (halfMoves(5) << TStep {TStep::Focus} << key(Qt::Key_Right) << key(Qt::Key_Right)) << false
        << false;
    // Taking back the second row leaves a single one, so Up has nowhere to go.
    QTest::newRow("the focus on a first cell not selected")
        << (halfMoves(3) << TStep {TStep::RemoveLast} << TStep {TStep::Focus} << key(Qt::Key_Up)) << false
        << false;
    QTest::newRow("clicked") << (halfMoves(9) << click(1, 2)) << false << false;
    QTest::newRow("dark") << (halfMoves(5) << TStep {TStep::Focus}) << true << false;
    QTest::newRow("disabled") << halfMoves(5) << false << true;
}

void TestRecordView::looksAsQtsTable()
{
    QFETCH(TSteps, steps);
    QFETCH(bool, dark);
    QFETCH(bool, disabled);
    const QPalette before = QApplication::palette();
    if (dark)
        QApplication::setPalette(darkScheme());
    {
        // The inner block destroys the windows before the palette is put back.
        TBoth both;
        QVERIFY(QTest::qWaitForWindowActive(&both.window));
        both.table->setEnabled(!disabled);
        both.list->setEnabled(!disabled);
        // Each list is pictured straight after its own steps. A Focus step takes the focus from
        // the other list, so doing both lists first would picture Qt's table without the focus
        // frame.
        for (const TStep& step : steps)
            apply(*both.table, step);
        const QImage qt = shown(*both.table);
        for (const TStep& step : steps)
            apply(*both.list, step);
        const QImage ours = shown(*both.list);
        QVERIFY2(ours == qt, qPrintable(difference(ours, qt)));
        // The window no longer the active one.
        QWidget other;
        other.show();
        other.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&other));
        // With the window inactive neither list is drawn as having the focus, so both can be
        // pictured now without doing the steps again.
        QVERIFY2(shown(*both.list) == shown(*both.table), "in a window in the background");
    }
    QApplication::setPalette(before);
}

void TestRecordView::answersAsQtsTable_data()
{
    QTest::addColumn<TSteps>("steps");
    // 41 half-moves make 21 rows, with the last one selected. Scrolling to row 2 brings the rows
    // clicked below, 5 to 7, into view. The focus is the 125th step (41 * 3 + 2), so a failure
    // "after step 126" speaks of the first key or click of the case.
    const auto record = [] {
        return halfMoves(41) << TStep {TStep::ScrollTo, {}, 2} << TStep {TStep::Focus};
    };
    QTest::newRow("arrows") << (record()
        << key(Qt::Key_Up) << key(Qt::Key_Up) << key(Qt::Key_Left) << key(Qt::Key_Right) << key(Qt::Key_Right)
        << key(Qt::Key_Right) << key(Qt::Key_Down));
    QTest::newRow("pages") << (record()
        << key(Qt::Key_PageUp) << key(Qt::Key_PageUp) << key(Qt::Key_PageDown));
    QTest::newRow("pages from the top")
        << (record() << key(Qt::Key_Home, Qt::ControlModifier) << key(Qt::Key_PageDown)
                     << key(Qt::Key_PageDown) << key(Qt::Key_PageUp));
    QTest::newRow("home and end") << (record()
        << key(Qt::Key_End) << key(Qt::Key_Home) << key(Qt::Key_Up) << key(Qt::Key_End, Qt::ControlModifier)
        << key(Qt::Key_Home, Qt::ControlModifier));
    QTest::newRow("Ctrl with arrows")
        << (record() << key(Qt::Key_Up, Qt::ControlModifier) << key(Qt::Key_Right, Qt::ControlModifier)
                     << key(Qt::Key_Right, Qt::ControlModifier));
    QTest::newRow("space") << (record() << key(Qt::Key_Space, Qt::ControlModifier) << key(Qt::Key_Space));
    // Keys typed in quick succession add up to one search text, here 1, then 10, then 102. The
    // rows are numbered 1 to 21, so the last one finds nothing.
    QTest::newRow("typing") << (record() << key(Qt::Key_1) << key(Qt::Key_0) << key(Qt::Key_2));
    // White's half-moves in halfMoves() begin with a, c, e and g in turn, so there is a row for c
    // to find in this column.
    QTest::newRow("typing in a column of moves") << (record() << key(Qt::Key_Right) << key(Qt::Key_C));
    QTest::newRow("clicks") << (record() << click(5, 1) << click(5, 1, Qt::ControlModifier) << click(6, 0));
    QTest::newRow("double clicks") << (record()
        << TStep {TStep::DoubleClick, {}, 5, 1} << TStep {TStep::DoubleClick, {}, 5, 1, Qt::ControlModifier}
        << TStep {TStep::DoubleClick, {}, 7, 2, Qt::ControlModifier});
    // There is no SelectLast here, so the focus arrives while no cell is current, and the Down key
    // starts from whatever the focus made of that.
    QTest::newRow("the focus got without a current cell")
        << TSteps {{TStep::SetRows, {"1|e2 - e4|e7 - e5", "2|g1 - f3"}}, {TStep::Focus}, key(Qt::Key_Down)};
    QTest::newRow("keys on an empty list") << TSteps {{TStep::Focus}, key(Qt::Key_Down), key(Qt::Key_End)};
}

void TestRecordView::answersAsQtsTable()
{
    QFETCH(TSteps, steps);
    TBoth both;
    QVERIFY(QTest::qWaitForWindowActive(&both.window));
    // All the steps go to one list and then to the other, since keys and the focus cannot be
    // shared step by step. Noting where the list stands after each step lets the comparison name
    // the first step at which the two part.
    QList<TStand> qt, ours;
    for (const TStep& step : steps) {
        apply(*both.table, step);
        qt << standOf(*both.table);
    }
    for (const TStep& step : steps) {
        apply(*both.list, step);
        ours << standOf(*both.list);
    }
    for (qsizetype i = 0; i < steps.size(); ++i)
        QVERIFY2(ours[i] == qt[i],
            qPrintable(QStringLiteral("after step %1: %2, Qt's %3")
                           .arg(i + 1)
                           .arg(QString::fromLatin1(QScopedArrayPointer<char>(toString(ours[i])).data()))
                           .arg(QString::fromLatin1(QScopedArrayPointer<char>(toString(qt[i])).data()))));
}

namespace
{

// What a screen reader can learn of a table: each child with its role,
// name, state and place, and what the table says of its rows, columns and
// selection.
QStringList readOut(QAccessibleInterface* table)
{
    QStringList said;
    // Copies the state's flags into one number and writes it in base 2, so that any differing flag
    // shows in the comparison.
    auto bits = [](QAccessible::State s) {
        quint64 v = 0;
        std::memcpy(&v, &s, sizeof v);
        return QString::number(v, 2);
    };
    said << QStringLiteral("table %1 %2 children %3 state %4 rect %5,%6")
                .arg(table->role())
                .arg(table->text(QAccessible::Name))
                .arg(table->childCount())
                .arg(bits(table->state()))
                .arg(table->rect().width())
                .arg(table->rect().height());
    // Children include the captions, the row headers and the corner as well as the cells. Asking
    // the table for each child's index in return checks that child() and indexOfChild() agree.
    for (int i = 0; i < table->childCount(); ++i) {
        QAccessibleInterface* child = table->child(i);
        const QRect r = child->rect();
        QString line = QStringLiteral("%1: %2 '%3' state %4 at %5,%6 %7x%8 index %9")
                           .arg(i)
                           .arg(child->role())
                           .arg(child->text(QAccessible::Name))
                           .arg(bits(child->state()))
                           .arg(r.x())
                           .arg(r.y())
                           .arg(r.width())
                           .arg(r.height())
                           .arg(table->indexOfChild(child));
        // Captions and row headers may have no cell interface, and then this part is left out. A
        // difference in which children have one shows up as well.
        if (QAccessibleTableCellInterface* cell = child->tableCellInterface())
            line += QStringLiteral(" cell %1,%2 headers %3 %4 selected %5")
                        .arg(cell->rowIndex())
                        .arg(cell->columnIndex())
                        .arg(cell->columnHeaderCells().value(0)
                                ? cell->columnHeaderCells()[0]->text(QAccessible::Name)
                                : QString())
                        .arg(cell->rowHeaderCells().size())
                        .arg(cell->isSelected());
        if (QAccessibleActionInterface* actions = child->actionInterface())
            line += QStringLiteral(" actions ") + actions->actionNames().join(',');
        said << line;
    }
    QAccessibleTableInterface* t = table->tableInterface();
    QStringList descriptions;
    for (int column = 0; column < t->columnCount(); ++column)
        descriptions << t->columnDescription(column);
    for (int row = 0; row < t->rowCount(); ++row)
        descriptions << t->rowDescription(row);
    QStringList selectedCells;
    for (QAccessibleInterface* cell : t->selectedCells())
        selectedCells << QString::number(table->indexOfChild(cell));
    QStringList selectedRows, selectedColumns;
    for (int row : t->selectedRows())
        selectedRows << QString::number(row);
    for (int column : t->selectedColumns())
        selectedColumns << QString::number(column);
    said << QStringLiteral("%1 x %2, %3; selected cells %4 (%5) rows %6 (%7) columns %8 (%9)")
                .arg(t->rowCount())
                .arg(t->columnCount())
                .arg(descriptions.join(','))
                .arg(t->selectedCellCount())
                .arg(selectedCells.join(','))
                .arg(t->selectedRowCount())
                .arg(selectedRows.join(','))
                .arg(t->selectedColumnCount())
                .arg(selectedColumns.join(','));
    QAccessibleInterface* focus = table->focusChild();
    said << QStringLiteral("focus %1").arg(focus ? table->indexOfChild(focus) : -1);
    if (t->rowCount() > 0) {
        // Goes from a cell to its place on the screen and back to a child. When the list is
        // scrolled, row 0 lies above the view, and what either table says of such a point is
        // compared too.
        const QRect cell = t->cellAt(0, 1)->rect();
        QAccessibleInterface* at = table->childAt(cell.center().x(), cell.center().y());
        said << QStringLiteral("at the second cell: %1").arg(at ? table->indexOfChild(at) : -1);
    }
    return said;
}

} // namespace

void TestRecordView::screenReadersMeetQtsTable_data()
{
    QTest::addColumn<TSteps>("steps");
    QTest::addColumn<bool>("focused");
    QTest::newRow("empty") << TSteps {} << false;
    QTest::newRow("one row selected") << halfMoves(1) << false;
    QTest::newRow("rows, scrolled") << halfMoves(41) << false;
    QTest::newRow("with the focus") << (halfMoves(6) << TStep {TStep::Focus} << key(Qt::Key_Right)) << true;
    QTest::newRow("a row taken back") << (halfMoves(5) << TStep {TStep::RemoveLast}) << false;
}

void TestRecordView::screenReadersMeetQtsTable()
{
    QFETCH(TSteps, steps);
    QFETCH(bool, focused);
    TBoth both;
    both.table->setAccessibleName(QStringLiteral("История ходов"));
    both.list->setAccessibleName(QStringLiteral("История ходов"));
    QVERIFY(QTest::qWaitForWindowActive(&both.window));
    for (const TStep& step : steps)
        apply(*both.table, step);
    // Read before the steps reach the list, which would take the focus away and change the states.
    const QStringList qt = readOut(QAccessible::queryAccessibleInterface(both.table));
    for (const TStep& step : steps)
        apply(*both.list, step);
    QCOMPARE(both.list->hasFocus(), focused);
    const QStringList ours = readOut(QAccessible::queryAccessibleInterface(both.list));
    QCOMPARE(ours, qt);

    // The cell's action selects its row, as in Qt's table.
    if (both.list->rowCount() > 2) {
        QAccessibleInterface* mine
            = QAccessible::queryAccessibleInterface(both.list)->tableInterface()->cellAt(0, 1);
        QAccessibleInterface* theirs
            = QAccessible::queryAccessibleInterface(both.table)->tableInterface()->cellAt(0, 1);
        // Cell 0,1 is not in the selected last row, so the action has a row to change. Comparing
        // with Qt's table afterwards covers the current row too.
        mine->actionInterface()->doAction(QAccessibleActionInterface::toggleAction());
        theirs->actionInterface()->doAction(QAccessibleActionInterface::toggleAction());
        QCOMPARE(standOf(*both.list).selected, standOf(*both.table).selected);
        QCOMPARE(standOf(*both.list).currentRow, standOf(*both.table).currentRow);
    }
}

namespace
{

// One event as the listener saw it. For a change of the model, child holds the kind of change and
// first and last the rows; for other events child is the cell's index and both rows are -1.
struct TTold {
    QAccessible::Event type;
    int child;
    int first;
    int last;
    bool operator==(const TTold&) const = default;
};

char* toString(const TTold& t)
{
    return qstrdup(qPrintable(
        QStringLiteral("%1 child %2 rows %3-%4").arg(t.type).arg(t.child).arg(t.first).arg(t.last)));
}

} // namespace

// What the list tells screen readers as a table view would, except that
// only a list that has the focus says where its current cell is: after a
// half-move the board has the focus, and a screen reader would read the
// record in place of the board.
void TestRecordView::tellsScreenReadersOnlyWithTheFocus()
{
    TBoth both;
    QVERIFY(QTest::qWaitForWindowActive(&both.window));
    QList<TTold> told;
    // Setting an empty listener hands back the one before, which the guard puts back at the end.
    // The guard is made after told and both, so it goes before them, and the listener is no longer
    // called when what it refers to is destroyed.
    const auto restore
        = qScopeGuard([before = setAccessListener({})]() mutable { setAccessListener(before); });
    setAccessListener([&](QAccessibleEvent& event) {
        if (event.object() != both.list)
            return;
        TTold t {event.type(), event.child(), -1, -1};
        if (event.type() == QAccessible::TableModelChanged) {
            const auto& change = static_cast<QAccessibleTableModelChangeEvent&>(event);
            t.child = change.modelChangeType();
            t.first = change.firstRow();
            t.last = change.lastRow();
        }
        told << t;
    });
    for (const TStep& step : halfMoves(3))
        apply(*both.list, step);
    // Cells are counted with the captions' row and the row headers' column.
    const QList<TTold> unfocused {
        {QAccessible::TableModelChanged, QAccessibleTableModelChangeEvent::RowsInserted, 0, 0},
        {QAccessible::SelectionAdd, 5, -1, -1},
        {QAccessible::TableModelChanged, QAccessibleTableModelChangeEvent::DataChanged, 0, 0},
        {QAccessible::TableModelChanged, QAccessibleTableModelChangeEvent::RowsInserted, 1, 1},
        {QAccessible::SelectionAdd, 9, -1, -1}, {QAccessible::SelectionRemove, 5, -1, -1}};
    QCOMPARE(told, unfocused);

    told.clear();
    both.list->setFocus(Qt::TabFocusReason);
    QTest::keyClick(both.list, Qt::Key_Up);
    QTest::keyClick(both.list, Qt::Key_Right);
    // Taking the focus adds no entry of its own. Up goes from cell 9 to cell 5 and takes the
    // selection along. Right goes to cell 6 in the same row, so only the focus is told.
    const QList<TTold> focused {{QAccessible::Focus, 5, -1, -1}, {QAccessible::SelectionAdd, 5, -1, -1},
        {QAccessible::SelectionRemove, 9, -1, -1}, {QAccessible::Focus, 6, -1, -1}};
    QCOMPARE(told, focused);
}

void TestRecordView::copiesTheCurrentCell()
{
    TBoth both;
    QVERIFY(QTest::qWaitForWindowActive(&both.window));
    for (const TStep& step : halfMoves(4))
        apply(*both.list, step);
    both.list->setFocus();
    // Selecting a row makes its first cell current, so Right leads to White's half-move in row 1,
    // "c4 - c5".
    QTest::keyClick(both.list, Qt::Key_Right);
    QTest::keyClick(both.list, Qt::Key_C, Qt::ControlModifier);
    QCOMPARE(QGuiApplication::clipboard()->text(), both.list->text(1, 1));
    // Without this, an empty clipboard and an empty cell would pass as equal.
    QVERIFY(!both.list->text(1, 1).isEmpty());
}

// A half-move at the end of a long record changes two rows, the one that
// was selected and the new one; the rest moves up a row without being
// painted again, and the scroll bar is painted again only if its slider
// moved, which it no longer does once it is as short as it gets.
void TestRecordView::halfMoveRepaintsWhatChanged_data()
{
    QTest::addColumn<int>("before");
    QTest::addColumn<bool>("barStill");
    QTest::newRow("the 31st row") << 60 << false;
    QTest::newRow("the 301st row") << 600 << true;
}

void TestRecordView::halfMoveRepaintsWhatChanged()
{
    QFETCH(int, before);
    QFETCH(bool, barStill);
    TBoth both;
    QVERIFY(QTest::qWaitForWindowExposed(&both.window));
    for (const TStep& step : halfMoves(before))
        apply(*both.list, step);
    // Paints still due from the steps so far are done before the filter goes in, so they are not
    // counted.
    QCoreApplication::processEvents();
    struct TPainted : QObject {
        QHash<QObject*, QRegion> regions;
        bool eventFilter(QObject* watched, QEvent* event) override
        {
            if (event->type() == QEvent::Paint)
                regions[watched] += static_cast<QPaintEvent*>(event)->region();
            // The event goes on to its widget, so painting is watched but not held up.
            return false;
        }
    } painted;
    for (QObject* part : std::initializer_list<QObject*> {
             both.list->viewport(), both.list->captions(), both.list->verticalScrollBar(), both.list})
        part->installEventFilter(&painted);
    // Three steps make a half-move, so this cuts off the first "before" of them and leaves the
    // steps of the next. Both counts are even, so it is White's and opens a new row: with 60,
    // steps 180 to 182 open the 31st.
    for (const TStep& step : halfMoves(before + 1).mid(before * 3))
        apply(*both.list, step);
    QCoreApplication::processEvents();
    const QRegion rows = painted.regions.value(both.list->viewport());
    QVERIFY(!rows.isEmpty());
    // Moved up a row by copying what is on the screen, where a row is a
    // whole number of device pixels high; painted anew where it is not.
    const qreal rowPixels = kRowPx * both.window.devicePixelRatio();
    // At a scale of 1.25 a row is 21.25 device pixels and cannot be moved by copying, while at 2
    // it is 34 and can. Then two rows next to each other, 34 logical px at most, are all that may
    // be painted.
    if (rowPixels == std::floor(rowPixels))
        QVERIFY2(rows.boundingRect().height() <= 2 * kRowPx,
            qPrintable(QStringLiteral("%1 px high").arg(rows.boundingRect().height())));
    // A widget gets an entry only when a paint event reaches it, so an absent key means it was not
    // painted at all.
    QVERIFY(!painted.regions.contains(both.list->captions()));
    QCOMPARE(painted.regions.contains(both.list->verticalScrollBar()), !barStill);
    // And the screen shows what a whole paint would (a screen grab of the
    // test platform comes at the logical size only).
    if (both.window.devicePixelRatio() == 1) {
        // The screen holds what was moved by copying plus what was painted, while shown() paints
        // the whole window afresh. Rows copied to the wrong place or left stale would differ here,
        // though the painted regions alone look right.
        const QImage onScreen = both.window.screen()
                                    ->grabWindow(both.window.winId())
                                    .toImage()
                                    .convertToFormat(QImage::Format_RGB32);
        const QImage whole = shown(both.window);
        QVERIFY2(onScreen == whole, qPrintable(difference(onScreen, whole)));
    }
}

QTEST_MAIN(TestRecordView)
#include "tst_recordview.moc"
