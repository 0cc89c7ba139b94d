// SPDX-License-Identifier: GPL-3.0-or-later

// Whole network games with libFuzzer choosing the schedule: which side acts
// and how, how long each write takes, where the wire cuts and joins, how
// long the server waits for its client's answer, and whether one end speaks
// only the plain protocol. Once the wire is quiet the two boards must agree
// and every chat line must have arrived once (tests/lockstepmodel.h).
#include "tests/lockstepmodel.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    std::size_t at = 0;
    // Every choice takes one byte of the input; zero once it is used up,
    // so that a run always ends.
    const TChoices choose = [&](int bound) {
        const int byte = at < size ? data[at++] : 0;
        return bound <= 1 ? 0 : byte % bound;
    };
    static const qint64 delays[] = {0, 20, 150, 1000, 2500};
    static const int waits[] = {100, 600, 2000, 5000};
    const int plainEnd = choose(4) - 1; // mostly two copies
    const qint64 maxDelay = delays[choose(5)];
    const int wait = waits[choose(4)];
    TModelRun run(choose, plainEnd > 1 ? -1 : plainEnd, maxDelay, wait, choose(2));
    if (!run.run(int(size / 4) + 1) || !run.verdict().isEmpty())
        __builtin_trap();
    return 0;
}
