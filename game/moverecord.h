// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <optional>
#include <string>
#include <vector>

// One row of the move record: the move number as shown, White's half-move
// and, once it is made, Black's.
struct TRecordRow {
    std::string Caption;
    std::string White;
    std::optional<std::string> Black;

    friend bool operator==(const TRecordRow&, const TRecordRow&) = default;
};

// The move record of the game on the board, one row per move number. The
// list view beside the board shows it; saving, Undo and the tests read it.
using TMoveRecord = std::vector<TRecordRow>;

// The record's half-moves in order, White's first.
inline std::vector<std::string> HalfMovesOf(const TMoveRecord& record)
{
    std::vector<std::string> notations;
    notations.reserve(2 * record.size());
    for (const TRecordRow& row : record) {
        notations.push_back(row.White);
        if (row.Black)
            notations.push_back(*row.Black);
    }
    return notations;
}
