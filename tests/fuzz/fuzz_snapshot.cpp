// SPDX-License-Identifier: GPL-3.0-or-later
// Any bytes at all as the snapshot file that Undo reads back: the board
// taken is the last record exactly, only when the file holds as many whole
// records as the game has half-moves and that record is a board of a game,
// and then the file loses that record and nothing else; in every other
// case the file and the board stay as they were. A board taken, written
// back, gives the same bytes again.
//
// The input: the number of whole records in the file (0..3), the number
// of half-moves the game has (0..4), the length of a partial record behind
// them, and an offset into the last record followed by bytes laid over it
// from there (into the partial record, when they run past its end). Every
// record starts as the opening position.

#include "game/board.h"
#include "game/snapshot.h"

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <unistd.h>

namespace
{

void check(bool ok, const char* what)
{
    if (!ok) {
        std::fprintf(stderr, "fuzz_snapshot: %s\n", what);
        std::abort();
    }
}

const std::string& filePath()
{
    static const std::string path = [] {
        const char* folder = std::getenv("TMPDIR");
        return std::string(folder && *folder ? folder : "/tmp") + "/fuzz_snapshot-" + std::to_string(getpid())
            + ".hst";
    }();
    return path;
}

void writeFile(const std::vector<std::uint8_t>& bytes)
{
    std::FILE* f = std::fopen(filePath().c_str(), "wb");
    check(f != nullptr, "the file can't be made");
    check(std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size(), "the file can't be written");
    check(std::fclose(f) == 0, "the file can't be closed");
}

std::vector<std::uint8_t> readFile()
{
    std::vector<std::uint8_t> bytes;
    std::FILE* f = std::fopen(filePath().c_str(), "rb");
    check(f != nullptr, "the file is gone");
    std::uint8_t block[4096];
    std::size_t got = 0;
    while ((got = std::fread(block, 1, sizeof block, f)) > 0)
        bytes.insert(bytes.end(), block, block + got);
    std::fclose(f);
    return bytes;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 5)
        return 0;
    const std::int64_t records = data[0] % 4;
    const std::int64_t halfMoves = data[1] % 5;
    const std::size_t partial = data[2];
    const std::size_t offset = (data[3] | std::size_t(data[4]) << 8) % kSnapshotRecordSize;

    TBoard opening;
    InitBoard(opening);
    const TSnapshotRecord openingRecord = EncodeSnapshot(opening);
    std::vector<std::uint8_t> bytes;
    for (std::int64_t i = 0; i < records; ++i)
        bytes.insert(bytes.end(), openingRecord.begin(), openingRecord.end());
    bytes.resize(bytes.size() + partial, 0);
    const std::size_t lastRecord = records > 0 ? std::size_t(records - 1) * kSnapshotRecordSize : 0;
    for (std::size_t i = 5; i < size && lastRecord + offset + (i - 5) < bytes.size(); ++i)
        bytes[lastRecord + offset + (i - 5)] = data[i];
    writeFile(bytes);

    TSnapshotFile file(filePath());
    check(file.Count() == records, "Count is not the whole records");
    const TBoard untouched = opening;
    TBoard board = untouched;
    const TSnapshotResult taken = file.TakeLast(board, halfMoves);
    const std::vector<std::uint8_t> after = readFile();

    TSnapshotRecord last {};
    if (records > 0)
        std::memcpy(last.data(), bytes.data() + lastRecord, kSnapshotRecordSize);
    switch (taken.Status) {
    case TSnapshotStatus::Ok: {
        check(halfMoves >= 1 && records == halfMoves, "a board taken from a file out of step");
        check(BoardIsOk(board), "a board taken that no game can reach");
        check(EncodeSnapshot(board) == last, "the board taken is not the last record");
        check(after.size() == lastRecord && std::equal(after.begin(), after.end(), bytes.begin()),
            "taking a board cut the file elsewhere than at its last record");
        // Written back, the same bytes again.
        check(file.Append(board, halfMoves - 1).Status == TSnapshotStatus::Ok,
            "the board taken can't be written back");
        const std::vector<std::uint8_t> back = readFile();
        check(back.size() == lastRecord + kSnapshotRecordSize
                && std::equal(back.begin(), back.end(), bytes.begin()),
            "the board written back is other bytes");
        break;
    }
    case TSnapshotStatus::OutOfStep:
        check(halfMoves >= 1 && records != halfMoves, "a file in step taken for one out of step");
        check(taken.Count == records, "the records of a file out of step miscounted");
        break;
    case TSnapshotStatus::Corrupt:
        check(halfMoves >= 1 && records == halfMoves, "a file out of step read");
        check(!BoardIsOk(DecodeSnapshot(last)), "a board of a game refused");
        break;
    case TSnapshotStatus::IoFailed:
        check(halfMoves < 1 && taken.Error.Errno == EINVAL, "a step failed on a plain file");
        break;
    case TSnapshotStatus::OpenFailed:
        check(false, "the file could not be opened");
        break;
    }
    if (taken.Status != TSnapshotStatus::Ok) {
        check(board == untouched, "a board not taken changed");
        check(after == bytes, "a file not read from changed");
    }
    std::remove(filePath().c_str());
    return 0;
}
