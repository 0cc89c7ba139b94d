// SPDX-License-Identifier: GPL-3.0-or-later
// Opening a saved game: reading the record file alone, and reading it and
// replaying every half-move through the rules. Its cost grows with the
// game's length and no faster: 10,000 half-moves, the most a file may hold,
// within 30 ms.
#include "files/moverecordfile.h"
#include "tests/randomgame.h"

#include <benchmark/benchmark.h>

namespace
{

QByteArray savedGame(std::int64_t halfMoves)
{
    return MoveRecordBytes(PlayRandomGame(static_cast<int>(halfMoves), 1982).Record);
}

void BM_ReadMoveRecord(benchmark::State& state)
{
    const QByteArray bytes = savedGame(state.range(0));
    qsizetype halfMoves = 0;
    for (auto _ : state) {
        TRecordHalfMoves read = ReadMoveRecord(bytes);
        halfMoves = read.Notations.size();
        benchmark::DoNotOptimize(read);
    }
    if (halfMoves != state.range(0))
        state.SkipWithError("the record did not read whole");
    state.SetBytesProcessed(state.iterations() * bytes.size());
}
BENCHMARK(BM_ReadMoveRecord)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

void BM_ReplayMoveRecord(benchmark::State& state)
{
    const QByteArray bytes = savedGame(state.range(0));
    const TFileLetters letters = MakeFileLetters();
    std::int32_t moveNumber = 0;
    for (auto _ : state) {
        TRecordGame opened = ReplayMoveRecord(bytes, letters);
        moveNumber = opened.Game.MoveNumber;
        benchmark::DoNotOptimize(opened);
    }
    if (moveNumber != state.range(0) + 1)
        state.SkipWithError("the record did not replay whole");
}
BENCHMARK(BM_ReplayMoveRecord)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
