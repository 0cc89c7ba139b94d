// SPDX-License-Identifier: GPL-3.0-or-later

// One snapshot append and one Undo read-and-cut, with the file holding
// 1, 1,000 and 10,000 records: the cost must not grow with the file. And
// the whole file of a game opened from a record.
#include "game/snapshot.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>
#include <unistd.h>

namespace
{

struct SnapshotFixture {
    std::string path;
    TSnapshotFile file;
    TBoard board;

    explicit SnapshotFixture(std::int64_t records)
        : path("bench-" + std::to_string(getpid()) + ".hst")
        , file(path)
    {
        InitBoard(board);
        for (std::int64_t i = 0; i < records; ++i)
            file.Append(board, i);
    }
    ~SnapshotFixture() { std::remove(path.c_str()); }
};

void BM_SnapshotAppend(benchmark::State& state)
{
    SnapshotFixture f(state.range(0));
    for (auto _ : state) {
        benchmark::DoNotOptimize(f.file.Append(f.board, state.range(0)));
        state.PauseTiming();
        f.file.DropLast(state.range(0) + 1);
        state.ResumeTiming();
    }
    if (f.file.Count() != state.range(0))
        state.SkipWithError("the file changed length");
}
BENCHMARK(BM_SnapshotAppend)->Arg(1)->Arg(1000)->Arg(10000);

void BM_SnapshotUndo(benchmark::State& state)
{
    SnapshotFixture f(state.range(0));
    TBoard restored {};
    for (auto _ : state) {
        benchmark::DoNotOptimize(f.file.TakeLast(restored, state.range(0)));
        state.PauseTiming();
        f.file.Append(f.board, state.range(0) - 1);
        state.ResumeTiming();
    }
    if (!(restored == f.board))
        state.SkipWithError("the board did not come back");
}
BENCHMARK(BM_SnapshotUndo)->Arg(1)->Arg(1000)->Arg(10000);

// The snapshot file of a game opened from a record: one board per
// half-move, written to a new file that then takes the old one's place.
void BM_SnapshotFileOfGame(benchmark::State& state)
{
    SnapshotFixture f(1);
    for (auto _ : state) {
        TSnapshotFileWriter writer(f.path);
        for (std::int64_t i = 0; i < state.range(0); ++i)
            writer.Add(f.board);
        benchmark::DoNotOptimize(writer.Commit());
    }
    if (f.file.Count() != state.range(0))
        state.SkipWithError("the file holds another number of boards");
    state.SetBytesProcessed(state.iterations() * state.range(0) * std::int64_t(kSnapshotRecordSize));
}
BENCHMARK(BM_SnapshotFileOfGame)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
