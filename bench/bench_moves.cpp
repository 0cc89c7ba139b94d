// SPDX-License-Identifier: GPL-3.0-or-later

// The rules alone, and one whole local half-move through the window
// (offscreen): rules, record row, the two squares redrawn, the tower view.
#include "bench/qtbenchmain.h"
#include "files/moverecordfile.h"
#include "game/moves.h"
#include "tests/randomgame.h"
#include "ui/application.h"
#include "ui/failure.h"

#include <QApplication>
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

void BM_WindowHalfMove(benchmark::State& state)
{
    setMessageSink([](MessageKind, const QString&) {});
    QTemporaryDir folder; // the program's folder, and the kept game's
    TWindows windows(folder.path());
    TForm1& form = windows.Form1;
    form.show();
    // a2-a3, a7-a6, a3-a2, a6-a7: four half-moves that come back to the start.
    const int cycle[4][4] = {{1, 2, 1, 3}, {1, 7, 1, 6}, {1, 3, 1, 2}, {1, 6, 1, 7}};
    int i = 0;
    for (auto _ : state) {
        const int* m = cycle[i % 4];
        const TPixel from = CellOrigin(m[0], m[1], false);
        const TPixel to = CellOrigin(m[2], m[3], false);
        form.Image1MouseUp(from.x + 33, from.y + 33);
        form.Image1MouseUp(to.x + 33, to.y + 33);
        if (++i % 2000 == 0) {
            state.PauseTiming();
            form.NewGameExecute();
            state.ResumeTiming();
        }
    }
    if (form.GameState.MoveNumber == 1 && i % 2000 != 0)
        state.SkipWithError("no move was made");
    setMessageSink({});
}
BENCHMARK(BM_WindowHalfMove);

// Opening a saved game of 1,000 half-moves through the window: reading,
// replaying, the Undo file, the record list and the redraw.
void BM_WindowOpenRecord(benchmark::State& state)
{
    setMessageSink([](MessageKind, const QString&) {});
    QTemporaryDir folder; // the program's folder, and the kept game's
    TWindows windows(folder.path());
    TForm1& form = windows.Form1;
    form.show();
    const QByteArray bytes = MoveRecordBytes(PlayRandomGame(1000, 1982).Record);
    for (auto _ : state) {
        if (!form.openRecord(bytes)) {
            state.SkipWithError("the record was refused");
            break;
        }
        QCoreApplication::processEvents(); // the repaint
    }
    setMessageSink({});
}
BENCHMARK(BM_WindowOpenRecord)->Unit(benchmark::kMillisecond);

// A half-move at the window when the game already holds 1,000: what
// keeping the game on the disk adds must stay small.
void BM_WindowHalfMoveLongGame(benchmark::State& state)
{
    setMessageSink([](MessageKind, const QString&) {});
    QTemporaryDir folder; // the program's folder, and the kept game's
    TWindows windows(folder.path());
    TForm1& form = windows.Form1;
    form.show();
    if (!form.openRecord(MoveRecordBytes(PlayRandomGame(1000, 1982).Record))) {
        state.SkipWithError("the record was refused");
        return;
    }
    // The last half-move, taken back outside the clock and made again
    // through the same path as a click on the board.
    for (auto _ : state) {
        state.PauseTiming();
        form.UndoMoveActionExecute();
        state.ResumeTiming();
        form.RedoMoveActionExecute();
    }
    if (form.PlayedMoves.size() != 1000)
        state.SkipWithError("the half-move was not made again");
    setMessageSink({});
}
BENCHMARK(BM_WindowHalfMoveLongGame)->Unit(benchmark::kMicrosecond);

} // namespace

BURMONY_QT_BENCHMARK_MAIN()
