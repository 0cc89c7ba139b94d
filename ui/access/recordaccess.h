// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

class QAccessibleInterface;
class TRecordView;

// The move record as screen readers are given it: the table Qt gives for
// its own table view, child for child. A corner, a header cell for each
// caption, and for each row a row header (hidden, named by the row's
// number) and its cells, named by their texts, the selected row's cells
// selected and the current cell focused.
QAccessibleInterface* RecordInterface(TRecordView* view);
