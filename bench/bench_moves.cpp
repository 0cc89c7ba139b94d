// SPDX-License-Identifier: GPL-3.0-or-later

// The rules alone, and through the window (offscreen): a local half-move and
// an Undo as the game grows, and opening a saved game.
#include "bench/qtbenchmain.h"
#include "files/moverecordfile.h"
#include "game/moves.h"
#include "tests/randomgame.h"
#include "ui/application.h"
#include "ui/mainwindow.h"
#include "ui/failure.h"

#include <QApplication>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

namespace
{

// A middle game: a few towers, both volkhvs still at home.
TBoard midGame()
{
    TBoard board;
    InitBoard(board);
    const TFileLetters letters = MakeFileLetters();
    TTurnState turn;
    const TMove moves[] = {{{5, 2}, {5, 4}, 1}, {{5, 7}, {5, 5}, 1}, {{4, 2}, {4, 4}, 1}, {{5, 5}, {4, 4}, 1},
        {{3, 1}, {4, 4}, 1}, {{2, 8}, {3, 6}, 1}, {{4, 4}, {4, 6}, 2}};
    for (const TMove& m : moves) {
        PlayMove(board, m, turn, letters);
        ++turn.MoveNumber;
    }
    return board;
}

void BM_PlayMove(benchmark::State& state)
{
    const TBoard start = midGame();
    const TFileLetters letters = MakeFileLetters();
    TTurnState turn;
    turn.MoveNumber = 8;
    for (auto _ : state) {
        TBoard board = start;
        // Black puts the top two of a three-piece tower onto another tower.
        TMoveResult result = PlayMove(board, {{4, 6}, {3, 6}, 2}, turn, letters);
        benchmark::DoNotOptimize(result);
        benchmark::DoNotOptimize(board);
    }
}
BENCHMARK(BM_PlayMove);

// A record of `halfMoves` knight moves out and back: g1-f3, g8-f6, f3-g1,
// f6-g8, and again.
const int kKnights[4][4] = {{7, 1, 6, 3}, {7, 8, 6, 6}, {6, 3, 7, 1}, {6, 6, 7, 8}};

QByteArray knightsRecord(int halfMoves)
{
    TMoveRecord record;
    const char* names[] = {"g1 - f3", "g8 - f6", "f3 - g1", "f6 - g8"};
    for (int i = 0; i < halfMoves; ++i) {
        if (i % 2 == 0)
            record.push_back({std::to_string(i / 2 + 1), names[i % 4], {}});
        else
            record.back().Black = names[i % 4];
    }
    return MoveRecordBytes(record);
}

// The window with a game of `halfMoves` knight moves on its board.
struct TWindowWithGame {
    QTemporaryDir folder; // the program's folder, and the kept game's
    TWindows windows;
    TForm1& form;
    bool ok = true;

    explicit TWindowWithGame(int halfMoves)
        : windows(folder.path())
        , form(windows.Form1)
    {
        form.show();
        // The first frame, and what follows it (the kept game claimed).
        for (int i = 0; i < 3; ++i)
            QCoreApplication::processEvents();
        ok = halfMoves == 0 || form.openRecord(knightsRecord(halfMoves));
    }

    // The knight move that comes next, made by two clicks on the board.
    void clickNextHalfMove()
    {
        const int* m = kKnights[(form.GameState.MoveNumber - 1) % 4];
        const TPixel from = CellOrigin(m[0], m[1], form.GameState.BoardReversed);
        const TPixel to = CellOrigin(m[2], m[3], form.GameState.BoardReversed);
        form.Image1MouseUp(from.x + 33, from.y + 33);
        form.Image1MouseUp(to.x + 33, to.y + 33);
    }
};

// One local half-move through the window, two clicks on the board, as the
// n-th half-move of a game: rules, snapshot, record row, the game kept on
// the disk, the two squares redrawn, the tower view. Its cost must not grow
// with the game. White's half-moves (odd n) open a row of the record,
// Black's fill it in.
void BM_WindowHalfMove(benchmark::State& state)
{
    setMessageSink([](MessageKind, const QString&) {});
    const int made = int(state.range(0)) - 1;
    TWindowWithGame w(made);
    if (!w.ok) {
        state.SkipWithError("the record was refused");
        return;
    }
    for (auto _ : state) {
        w.clickNextHalfMove();
        state.PauseTiming();
        w.form.UndoMoveActionExecute();
        state.ResumeTiming();
    }
    w.clickNextHalfMove();
    if (w.form.GameState.MoveNumber != made + 2)
        state.SkipWithError("no move was made");
    setMessageSink({});
}
BENCHMARK(BM_WindowHalfMove)->Arg(1)->Arg(2)->Arg(999)->Arg(1000)->Arg(9999)->Arg(10000)->Unit(benchmark::kMicrosecond);

// Undo of the n-th half-move of a game, through the window.
void BM_WindowUndo(benchmark::State& state)
{
    setMessageSink([](MessageKind, const QString&) {});
    TWindowWithGame w(int(state.range(0)));
    if (!w.ok) {
        state.SkipWithError("the record was refused");
        return;
    }
    for (auto _ : state) {
        w.form.UndoMoveActionExecute();
        state.PauseTiming();
        w.clickNextHalfMove();
        state.ResumeTiming();
    }
    if (w.form.GameState.MoveNumber != state.range(0) + 1)
        state.SkipWithError("the half-move was not made again");
    setMessageSink({});
}
BENCHMARK(BM_WindowUndo)->Arg(1)->Arg(1000)->Arg(10000)->Unit(benchmark::kMicrosecond);

// Undo of the n-th half-move of a game whose snapshot file is gone: the
// board is the record replayed from the opening position.
void BM_WindowUndoWithoutSnapshots(benchmark::State& state)
{
    setMessageSink([](MessageKind, const QString&) {});
    TWindowWithGame w(int(state.range(0)));
    if (!w.ok) {
        state.SkipWithError("the record was refused");
        return;
    }
    QFile::remove(w.form.snapshotPath());
    for (auto _ : state) {
        w.form.UndoMoveActionExecute();
        state.PauseTiming();
        w.clickNextHalfMove();
        QFile::remove(w.form.snapshotPath());
        state.ResumeTiming();
    }
    if (w.form.GameState.MoveNumber != state.range(0) + 1)
        state.SkipWithError("the half-move was not made again");
    setMessageSink({});
}
BENCHMARK(BM_WindowUndoWithoutSnapshots)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

// The first half-move once the snapshot folder works again, as the n-th
// half-move of a game: the snapshot file is written anew, whole, from the
// record.
void BM_WindowHalfMoveRewritingSnapshots(benchmark::State& state)
{
    setMessageSink([](MessageKind, const QString&) {});
    const int made = int(state.range(0)) - 1;
    TWindowWithGame w(made);
    if (!w.ok) {
        state.SkipWithError("the record was refused");
        return;
    }
    for (auto _ : state) {
        state.PauseTiming();
        QFile::remove(w.form.snapshotPath());
        state.ResumeTiming();
        w.clickNextHalfMove();
        state.PauseTiming();
        w.form.UndoMoveActionExecute();
        state.ResumeTiming();
    }
    if (QFileInfo(w.form.snapshotPath()).size() != qint64(made) * 8448)
        state.SkipWithError("the snapshot file is not whole");
    setMessageSink({});
}
BENCHMARK(BM_WindowHalfMoveRewritingSnapshots)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

// Opening a saved game through the window: reading, replaying, the Undo
// file, the record list and the redraw.
void BM_WindowOpenRecord(benchmark::State& state)
{
    setMessageSink([](MessageKind, const QString&) {});
    TWindowWithGame w(0);
    const QByteArray bytes = MoveRecordBytes(PlayRandomGame(int(state.range(0)), 1982).Record);
    for (auto _ : state) {
        if (!w.form.openRecord(bytes)) {
            state.SkipWithError("the record was refused");
            break;
        }
        QCoreApplication::processEvents(); // the repaint
    }
    setMessageSink({});
}
BENCHMARK(BM_WindowOpenRecord)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

} // namespace

BURMONY_QT_BENCHMARK_MAIN()
