// SPDX-License-Identifier: GPL-3.0-or-later
// Any bytes at all as a saved move record: opening it never crashes; a
// file it accepts is a game whose every board could come out of play, whose
// record reads back to the same game once saved again, and which the
// half-moves read from the file make; a file it refuses names a line of the
// file, or none, and gives nothing of its game.

#include "files/moverecordfile.h"
#include "game/board.h"

#include <QByteArray>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace
{

void check(bool ok, const char* what)
{
    if (!ok) {
        std::fprintf(stderr, "fuzz_record: %s\n", what);
        std::abort();
    }
}

// The notations of a record, row by row, White's first.
QStringList notationsOf(const TMoveRecord& record)
{
    QStringList notations;
    for (const TRecordRow& row : record) {
        notations << QString::fromStdString(row.White);
        if (row.Black)
            notations << QString::fromStdString(*row.Black);
    }
    return notations;
}

// A record replayed, with the board before each half-move it made.
struct TOpened {
    TRecordGame Opened;
    std::vector<TBoard> BoardsBefore;
};

TOpened open(const QByteArray& bytes, const TFileLetters& letters)
{
    TOpened opened;
    opened.Opened
        = ReplayMoveRecord(bytes, letters, [&](const TBoard& board) { opened.BoardsBefore.push_back(board); });
    return opened;
}

void checkAccepted(
    const QByteArray& input, const TReplay& game, const std::vector<TBoard>& boardsBefore, const TFileLetters& letters)
{
    check(game.Error == TReplayError::None, "an accepted file carries a replay error");
    check(game.MoveNumber >= 1, "the move number went below 1");
    const auto halfMoves = static_cast<std::size_t>(game.MoveNumber - 1);
    check(boardsBefore.size() == halfMoves, "not one board per half-move");
    check(halfMoves <= static_cast<std::size_t>(kMaxRecordHalfMoves), "more half-moves than a file may hold");
    for (const TBoard& board : boardsBefore)
        check(BoardIsOk(board), "a board before a half-move no game can reach");
    check(BoardIsOk(game.Board), "a final board no game can reach");
    check(game.Record.size() == (halfMoves + 1) / 2, "not one row per move");
    for (std::size_t i = 0; i < game.Record.size(); ++i) {
        const TRecordRow& row = game.Record[i];
        check(row.Caption == std::to_string(i + 1), "rows not numbered 1, 2, 3, ...");
        check(row.Black.has_value() == (2 * i + 1 < halfMoves), "Black's half-move missing or one too many");
    }

    // The half-moves of the file are the record's, and what the file said.
    const TRecordHalfMoves read = ReadMoveRecord(input);
    check(read.Error.isEmpty(), "the file replays but does not read");
    check(read.Notations == notationsOf(game.Record), "the record is not the file's half-moves");

    const TOpened again = open(MoveRecordBytes(game.Record), letters);
    check(again.Opened.Error.isEmpty(), "the record saved again is refused");
    check(again.Opened.Game.Board == game.Board && again.Opened.Game.MoveNumber == game.MoveNumber
            && again.Opened.Game.Record == game.Record && again.BoardsBefore == boardsBefore,
        "the record saved again reads as another game");
}

void checkRefused(const QByteArray& input, const TRecordGame& opened)
{
    check(!opened.Error.isEmpty(), "a refusal without a reason");
    check(opened.Game.Record.empty() && opened.Game.Moves.empty(), "a refused file gave half-moves");
    if (opened.ErrorLine == 0) {
        check(opened.Error.startsWith(QStringLiteral("Файл ")), "a reason for the whole file that is not");
        return;
    }
    check(opened.Error.startsWith(QStringLiteral("Строка %1: ").arg(opened.ErrorLine)),
        "the reason names another line");
    // Every line end, CR LF, LF or CR, starts a line.
    const qsizetype lines = input.count('\n') + input.count('\r') - input.count("\r\n") + 1;
    check(opened.ErrorLine >= 1 && opened.ErrorLine <= lines, "a line the file does not have");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QByteArray input(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    static const TFileLetters letters = MakeFileLetters();
    const TOpened opened = open(input, letters);
    if (opened.Opened.Error.isEmpty())
        checkAccepted(input, opened.Opened.Game, opened.BoardsBefore, letters);
    else
        checkRefused(input, opened.Opened);
    return 0;
}
