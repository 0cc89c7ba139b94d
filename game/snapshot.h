// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "game/board.h"
#include "game/ioerror.h"

#include <array>
#include <cstdint>
#include <string>
#include <vector>

// The snapshot file behind Undo: a headerless sequence of records, one per
// executed half-move of the current game, each a board written field by
// field: 64 cells (a1..a8, b1..h8) of 33 little-endian 32-bit integers
// (count, 31 stack slots, shade), with no padding anywhere. The record
// count is the file size divided by the record size; a trailing partial
// record is not counted. The file is opened and closed within each call.

inline constexpr std::size_t kSnapshotCellSize = (2 + kMaxTower) * 4;
inline constexpr std::size_t kSnapshotRecordSize = 64 * kSnapshotCellSize;
using TSnapshotRecord = std::array<std::uint8_t, kSnapshotRecordSize>;

TSnapshotRecord EncodeSnapshot(const TBoard& board);
// The same, into `out`, which has room for one record.
void EncodeSnapshotInto(const TBoard& board, std::uint8_t* out);
TBoard DecodeSnapshot(const TSnapshotRecord& record);

enum class TSnapshotStatus {
    Ok,
    OpenFailed, // the file could not be opened (or created)
    IoFailed, // a step after opening failed; Error says which and why
    Corrupt, // the last record is no board of a game; nothing was changed
    // The file holds another number of whole records than the game has
    // half-moves before the step (a write that failed, a file changed behind
    // the program's back); nothing was changed.
    OutOfStep,
};

struct TSnapshotResult {
    TSnapshotStatus Status = TSnapshotStatus::Ok;
    TIoError Error; // for OpenFailed and IoFailed
    std::int64_t Count = 0; // for OutOfStep: the whole records the file holds
};

class TSnapshotFile
{
public:
    explicit TSnapshotFile(std::string path);

    const std::string& path() const { return m_path; }

    // Every step names the number of records the game has for the file, and
    // is done only when the file holds that many whole records: a file out
    // of step with the game is never read into the board, nor written on.
    //
    // Writes `board` as record `index`, the board before half-move
    // index + 1. Record 0 starts the file afresh (created, or truncated);
    // a later one is appended to an existing file holding `index` records.
    TSnapshotResult Append(const TBoard& board, std::int64_t index);
    // Cuts the last of `count` records off.
    TSnapshotResult DropLast(std::int64_t count);
    // Reads the last of `count` records into `board` and cuts it off; a
    // record that is no board of a game leaves the file and `board`
    // untouched.
    TSnapshotResult TakeLast(TBoard& board, std::int64_t count);
    // Whole records in the file; -1 when it cannot be read.
    std::int64_t Count() const;
    // Empties the file and deletes it. A file that is not there is gone
    // already: nothing to do.
    TSnapshotResult Remove();

private:
    std::string m_path;
};

// A whole new content for a snapshot file, such as the boards of a game
// opened from a record: written board by board, a block at a time, to a
// temporary file beside it ("<name>.new"), which Commit puts in the file's
// place. Until then the file stays as it was; dropped uncommitted, the
// temporary file goes. The name of the temporary file is the claimed
// file's own, so no other copy writes it.
class TSnapshotFileWriter
{
public:
    explicit TSnapshotFileWriter(std::string path);
    ~TSnapshotFileWriter();
    TSnapshotFileWriter(const TSnapshotFileWriter&) = delete;
    TSnapshotFileWriter& operator=(const TSnapshotFileWriter&) = delete;

    void Add(const TBoard& board);
    // OpenFailed when the temporary file could not be made; IoFailed with
    // the step when a write, the close or the rename failed.
    TSnapshotResult Commit();

private:
    bool writeBlock();

    std::string m_path;
    std::string m_temporary;
    int m_fd = -1;
    std::vector<std::uint8_t> m_block;
    std::size_t m_used = 0;
    TSnapshotResult m_failed;
    bool m_committed = false;
};
