// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "game/board.h"
#include "game/ioerror.h"
#include "game/moverecord.h"
#include "game/replay.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

// The saved move record: one line per row, the caption and each half-move
// followed by " | ", CR LF at the end of every line, in Windows-1251. An
// empty record is an empty file.
QByteArray MoveRecordBytes(const TMoveRecord& record);

// The record written a half-move at a time, as the game in progress is
// kept: White's half-move opens its row ("12 | e2 - e4 | "), Black's ends it
// ("e7 - e5 | " and the line end). Until Black's half-move is made the last
// row has no line end, which ReadMoveRecord does not mind.
QByteArray HalfMoveBytes(const TRecordRow& row, bool black);
// A whole record so written: MoveRecordBytes, less the line end of a last
// row that waits for Black's half-move.
QByteArray GrowingRecordBytes(const TMoveRecord& record);

// The most a record file read back may hold: far beyond a game played at
// the board, and a bound on what a stray file costs, each half-move
// replayed keeping a board of some 8 KiB for Undo.
inline constexpr qsizetype kMaxRecordFileBytes = 1024 * 1024;
inline constexpr qsizetype kMaxRecordHalfMoves = 10000;

// A record file's bytes, read no further than one byte past
// kMaxRecordFileBytes, so that a file too large is refused as such without
// being read whole; or the step that failed.
struct TRecordFileBytes {
    QByteArray Bytes;
    std::optional<TIoError> Error;
};
TRecordFileBytes ReadRecordFile(const QString& path);

// The half-moves of a saved record, White's first, each with the line of
// the file it stands on (1-based); or why the bytes are no record: Error is
// the text for the user, ErrorLine the line at fault, 0 when it is the file
// as a whole. A refused file gives no half-moves at all.
struct TRecordHalfMoves {
    QStringList Notations;
    QList<int> Lines;
    QString Error;
    int ErrorLine = 0;
};

// Reads what MoveRecordBytes writes, and the same text as an editor may
// have left it: LF (or CR) line ends, blanks around a line, no separator or
// no space at its end, UTF-8 with or without a byte-order mark, blank lines
// at the end. The rows must be numbered 1, 2, 3, ... and each but the last
// must hold both half-moves. A file over kMaxRecordFileBytes or
// kMaxRecordHalfMoves, or with control characters in it, is refused. The
// notations are only texts here: whether they name moves, replaying them
// tells.
TRecordHalfMoves ReadMoveRecord(const QByteArray& bytes);

// A saved record opened: the game it leads to when every half-move is read
// and replayed through the rules as if made at the board; else the text for
// the user, which starts with the line at fault when there is one (the line
// of the half-move that fails), and an empty Game. `beforeEach` sees the
// board before each half-move replayed, as ReplayHalfMoves shows it.
struct TRecordGame {
    TReplay Game;
    QString Error;
    int ErrorLine = 0;
};

TRecordGame ReplayMoveRecord(
    const QByteArray& bytes, const TFileLetters& letters, const TBoardVisitor& beforeEach = {});
