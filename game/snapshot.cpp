// SPDX-License-Identifier: GPL-3.0-or-later

#include "game/snapshot.h"

#include <bit>
#include <cerrno>
#include <cstring>
#include <type_traits>
#include <utility>
#include <cstdio>
#include <memory>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace
{

// Turns boards into fixed-size byte records and back, and keeps them in a file used as a stack.
// Append, DropLast and TakeLast each open the file, compare its whole records with the number the
// caller gives, and only then write, cut or read. TSnapshotFileWriter replaces the whole content
// instead: Add encodes into a memory block, full blocks go to a temporary file, and Commit writes
// the rest and renames it over the target. A failed open or write stays in m_failed, stops later
// work and comes out of Commit.
constexpr auto kRecord = static_cast<std::int64_t>(kSnapshotRecordSize);

struct FileCloser {
    void operator()(std::FILE* f) const { std::fclose(f); }
};
using File = std::unique_ptr<std::FILE, FileCloser>;

TSnapshotResult ioFailure(TIoStep step)
{
    // errno is copied while the result is built, before the caller's File is destroyed and its
    // fclose can change it.
    return {TSnapshotStatus::IoFailed, {step, errno}};
}

TSnapshotResult openFailure(TIoStep step)
{
    return {TSnapshotStatus::OpenFailed, {step, errno}};
}

// Whole records in an open file.
bool recordCount(std::FILE* f, std::int64_t& count)
{
    struct stat st {
    };
    if (fstat(fileno(f), &st) != 0)
        return false;
    // The division drops a partial record at the end: with records of 8448 bytes, a file of 17000
    // bytes counts as 2.
    count = static_cast<std::int64_t>(st.st_size) / kRecord;
    return true;
}

// Opens an existing file for reading and writing (a missing one is not
// created) and checks that it holds `count` whole records.
TSnapshotResult openExisting(const std::string& path, File& file, std::int64_t count)
{
    file.reset(std::fopen(path.c_str(), "r+b"));
    if (!file)
        return openFailure(TIoStep::Open);
    std::int64_t held = 0;
    if (!recordCount(file.get(), held))
        return ioFailure(TIoStep::Size);
    if (held != count)
        return {TSnapshotStatus::OutOfStep, {}, held};
    return {};
}

// No record to take or cut.
TSnapshotResult nothingThere()
{
    errno = EINVAL;
    return ioFailure(TIoStep::Seek);
}

// Closes the file, reporting a failure of the close itself.
TSnapshotResult close(File& file)
{
    // Ownership is given up first, as fclose ends the stream even when it fails. Bytes still
    // buffered are written by this fclose, so a full disk may show only here.
    std::FILE* f = file.release();
    if (std::fclose(f) != 0)
        return ioFailure(TIoStep::Close);
    return {};
}

// Cuts the file at record `index`.
TSnapshotResult cutAt(File& file, std::int64_t index)
{
    std::fflush(file.get());
    if (ftruncate(fileno(file.get()), static_cast<off_t>(index * kRecord)) != 0)
        return ioFailure(TIoStep::Truncate);
    return close(file);
}

void putInt(std::uint8_t* out, std::int32_t value)
{
    // Shifting an unsigned copy puts the low byte first on any machine: 258 becomes 2, 1, 0, 0,
    // and negative values keep their bit pattern.
    const auto u = static_cast<std::uint32_t>(value);
    for (int i = 0; i < 4; ++i)
        out[i] = static_cast<std::uint8_t>(u >> (8 * i));
}

std::int32_t getInt(const std::uint8_t* in)
{
    std::uint32_t u = 0;
    for (int i = 0; i < 4; ++i)
        u |= static_cast<std::uint32_t>(in[i]) << (8 * i);
    return static_cast<std::int32_t>(u);
}

} // namespace

// On a little-endian machine a board in memory is already its record: 64
// cells in file order, each 33 plain 32-bit integers.
static_assert(std::is_standard_layout_v<TBoard> && std::is_trivially_copyable_v<TBoard>);
// The size test turns the direct copy off when the board is not exactly 64 * 33 * 4 = 8448 bytes.
// It does not see the order of the fields, which must stay count, slots, shade.
constexpr bool kBoardIsItsRecord
    = std::endian::native == std::endian::little && sizeof(TBoard) == kSnapshotRecordSize;

TSnapshotRecord EncodeSnapshot(const TBoard& board)
{
    TSnapshotRecord record;
    EncodeSnapshotInto(board, record.data());
    return record;
}

void EncodeSnapshotInto(const TBoard& board, std::uint8_t* out)
{
    if constexpr (kBoardIsItsRecord) {
        std::memcpy(out, &board, kSnapshotRecordSize);
        return;
    }
    for (int f = 1; f <= 8; ++f) {
        for (int r = 1; r <= 8; ++r) {
            const TCell& cell = board(f, r);
            putInt(out, cell.Count);
            for (int k = 1; k <= kMaxTower; ++k)
                putInt(out + 4 * k, cell.Stack(k));
            // Within a cell the count is at byte 0, slot k at 4 * k and the shade at 4 * 32 = 128,
            // so the next cell starts at 132.
            putInt(out + 4 * (kMaxTower + 1), cell.Shade);
            out += kSnapshotCellSize;
        }
    }
}

// Checks nothing about the content, so TakeLast passes the result to BoardIsOk before using it.
TBoard DecodeSnapshot(const TSnapshotRecord& record)
{
    TBoard board;
    if constexpr (kBoardIsItsRecord) {
        std::memcpy(&board, record.data(), kSnapshotRecordSize);
        return board;
    }
    const std::uint8_t* in = record.data();
    for (int f = 1; f <= 8; ++f) {
        for (int r = 1; r <= 8; ++r) {
            TCell& cell = board(f, r);
            cell.Count = getInt(in);
            for (int k = 1; k <= kMaxTower; ++k)
                cell.Stack(k) = getInt(in + 4 * k);
            cell.Shade = getInt(in + 4 * (kMaxTower + 1));
            in += kSnapshotCellSize;
        }
    }
    return board;
}

TSnapshotFile::TSnapshotFile(std::string path)
    : m_path(std::move(path))
{
}

TSnapshotResult TSnapshotFile::Append(const TBoard& board, std::int64_t index)
{
    if (index < 0)
        return nothingThere();
    // Mode w+b empties the file on opening, so the count below is 0 and agrees with index 0
    // whatever the file held.
    const bool startAfresh = index == 0;
    File file(std::fopen(m_path.c_str(), startAfresh ? "w+b" : "r+b"));
    if (!file)
        return openFailure(startAfresh ? TIoStep::Create : TIoStep::Open);
    std::int64_t count = 0;
    if (!recordCount(file.get(), count))
        return ioFailure(TIoStep::Size);
    if (count != index)
        return {TSnapshotStatus::OutOfStep, {}, count};
    // After the last whole record: a partial one a failed write left is
    // written over.
    if (std::fseek(file.get(), static_cast<long>(count * kRecord), SEEK_SET) != 0)
        return ioFailure(TIoStep::Seek);
    const TSnapshotRecord record = EncodeSnapshot(board);
    if (std::fwrite(record.data(), 1, record.size(), file.get()) != record.size())
        return ioFailure(TIoStep::Write);
    return close(file);
}

TSnapshotResult TSnapshotFile::DropLast(std::int64_t count)
{
    if (count < 1)
        return nothingThere();
    File file;
    if (TSnapshotResult opened = openExisting(m_path, file, count); opened.Status != TSnapshotStatus::Ok)
        return opened;
    return cutAt(file, count - 1);
}

TSnapshotResult TSnapshotFile::TakeLast(TBoard& board, std::int64_t count)
{
    if (count < 1)
        return nothingThere();
    File file;
    if (TSnapshotResult opened = openExisting(m_path, file, count); opened.Status != TSnapshotStatus::Ok)
        return opened;
    if (std::fseek(file.get(), static_cast<long>((count - 1) * kRecord), SEEK_SET) != 0)
        return ioFailure(TIoStep::Seek);
    TSnapshotRecord record {};
    if (std::fread(record.data(), 1, record.size(), file.get()) != record.size())
        return ioFailure(TIoStep::Read);
    const TBoard restored = DecodeSnapshot(record);
    if (!BoardIsOk(restored))
        return {TSnapshotStatus::Corrupt, {}};
    // The board is handed over last, once the cut and the close have succeeded, so a failed step
    // leaves the caller's board as it was.
    TSnapshotResult cut = cutAt(file, count - 1);
    if (cut.Status == TSnapshotStatus::Ok)
        board = restored;
    return cut;
}

std::int64_t TSnapshotFile::Count() const
{
    File file(std::fopen(m_path.c_str(), "rb"));
    std::int64_t count = -1;
    if (!file || !recordCount(file.get(), count))
        return -1;
    return count;
}

TSnapshotResult TSnapshotFile::Remove()
{
    // Emptied first, so that nothing of the game stays on the disk even if
    // the deletion fails; the outcome of the deletion is not looked at.
    File file(std::fopen(m_path.c_str(), "r+b"));
    if (!file) {
        if (errno == ENOENT)
            return {};
        return ioFailure(TIoStep::Open);
    }
    if (ftruncate(fileno(file.get()), 0) != 0)
        return ioFailure(TIoStep::Truncate);
    TSnapshotResult closed = close(file);
    std::remove(m_path.c_str());
    return closed;
}

namespace
{

// Boards written to the temporary file at a time: some 540 KiB.
constexpr std::size_t kBlockRecords = 64;

} // namespace

// m_temporary is built from the member m_path because the parameter has been moved from; the order
// in which the members are declared makes this work.
TSnapshotFileWriter::TSnapshotFileWriter(std::string path)
    : m_path(std::move(path))
    , m_temporary(m_path + ".new")
    , m_fd(::open(m_temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666))
{
    if (m_fd < 0)
        m_failed = openFailure(TIoStep::Create);
    else
        m_block.resize(kBlockRecords * kSnapshotRecordSize);
}

TSnapshotFileWriter::~TSnapshotFileWriter()
{
    if (m_fd >= 0)
        ::close(m_fd);
    if (!m_committed)
        ::unlink(m_temporary.c_str());
}

void TSnapshotFileWriter::Add(const TBoard& board)
{
    if (m_failed.Status != TSnapshotStatus::Ok)
        return;
    EncodeSnapshotInto(board, m_block.data() + m_used);
    m_used += kSnapshotRecordSize;
    // The block holds exactly 64 records, so m_used meets its size at the 64th. writeBlock then
    // empties it or sets m_failed, and the next Add has room or returns early.
    if (m_used == m_block.size())
        writeBlock();
}

bool TSnapshotFileWriter::writeBlock()
{
    std::size_t done = 0;
    // write may take fewer bytes than asked, so the loop goes on from where it stopped. With
    // m_used at 0 it does not run, as when Commit follows a block just written.
    while (done < m_used) {
        const ssize_t written = ::write(m_fd, m_block.data() + done, m_used - done);
        if (written < 0) {
            if (errno == EINTR)
                continue;
            m_failed = ioFailure(TIoStep::Write);
            return false;
        }
        done += static_cast<std::size_t>(written);
    }
    m_used = 0;
    return true;
}

TSnapshotResult TSnapshotFileWriter::Commit()
{
    if (m_failed.Status != TSnapshotStatus::Ok || !writeBlock())
        return m_failed;
    // The file lives as long as the window and goes with it: a power cut
    // ends the game it serves, so nothing of it is flushed to the disk.
    const int fd = std::exchange(m_fd, -1);
    if (::close(fd) != 0)
        return ioFailure(TIoStep::Close);
    // Renamed only after the close, so that a write error reported there leaves the old file in
    // place.
    if (std::rename(m_temporary.c_str(), m_path.c_str()) != 0)
        return ioFailure(TIoStep::Rename);
    m_committed = true;
    return {};
}
