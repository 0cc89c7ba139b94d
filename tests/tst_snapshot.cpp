// SPDX-License-Identifier: GPL-3.0-or-later

#include "game/snapshot.h"
#include "tests/fixtures.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

// Checks that a board is encoded into a record of 8448 bytes and that TSnapshotFile treats its
// file as a stack of such records, adding, taking and dropping at the end. The first two tests
// work in memory, the others on real files, damaged or absent ones included. Failures are reported
// through a status, and the board passed in must then keep its contents. The tests share one
// temporary folder but use different file names, so none depends on another's file.
class TestSnapshot : public QObject
{
    Q_OBJECT
private slots:
    void recordBytes();
    void roundTrip();
    void appendDropTake();
    void partialRecordIgnored();
    void corruptRecordLeftAlone();
    void missingFile();
    void removeDeletes();

private:
    // The folder and what is left in it are deleted together with the test object.
    QTemporaryDir m_dir;
    std::string path(const char* name) { return QFile::encodeName(m_dir.filePath(name)).toStdString(); }
};

namespace
{
// Joins four bytes, lowest first. The top byte is made unsigned before the shift because a value
// of 0x80 or more would not fit a signed int; the bytes FE FF FF FF thus give -2.
std::int32_t intAt(const TSnapshotRecord& r, std::size_t offset)
{
    return static_cast<std::int32_t>(r[offset] | r[offset + 1] << 8 | r[offset + 2] << 16
        | static_cast<std::uint32_t>(r[offset + 3]) << 24);
}
// Gives an empty array when the file cannot be opened, so a size check on it fails rather than
// crashes.
QByteArray fileBytes(const std::string& path)
{
    QFile f(QString::fromStdString(path));
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}
} // namespace

void TestSnapshot::recordBytes()
{
    TBoard board = boardFrom("c5:21,3,35 h8:31");
    const TSnapshotRecord record = EncodeSnapshot(board);
    QCOMPARE(record.size(), std::size_t(8448));
    // A cell takes 132 bytes and the cells run letter by letter: c5 has index 2 * 8 + 4 = 20 and
    // starts at byte 2640.
    const std::size_t c5 = ((3 - 1) * 8 + (5 - 1)) * 132;
    // The height comes first, then the codes in the order of the text, zeros for the unused
    // places, and the shade in the last four bytes.
    QCOMPARE(intAt(record, c5 + 0), 3);
    QCOMPARE(intAt(record, c5 + 4), 21);
    QCOMPARE(intAt(record, c5 + 8), 3);
    QCOMPARE(intAt(record, c5 + 12), 35);
    QCOMPARE(intAt(record, c5 + 16), 0);
    QCOMPARE(intAt(record, c5 + 128), 1); // c5 is a grey square
    // The last cell: 63 * 132 = 8316, and another 132 bytes reach the full 8448.
    const std::size_t h8 = ((8 - 1) * 8 + (8 - 1)) * 132;
    QCOMPARE(intAt(record, h8 + 4), 31);
    QCOMPARE(intAt(record, h8 + 128), 1);
    // Little-endian, byte by byte.
    QCOMPARE(record[c5 + 12], std::uint8_t(35));
    QCOMPARE(record[c5 + 13], std::uint8_t(0));
    // Negative values survive (a corrupt file may hold them).
    board(1, 1).Count = -2;
    QCOMPARE(intAt(EncodeSnapshot(board), 0), -2);
}

void TestSnapshot::roundTrip()
{
    // Every field of every cell, tall towers and odd values included.
    TBoard board = boardFrom("a1:1,2,3,4,5,1,2,3,4,5,1,2,3,4,5,1,2,3,4,5,1,2,3,4,5,1,2,3,4,5,11 c5:21,3,35");
    // These values cannot occur in play. Encoding and decoding carry them unchanged, so refusing
    // bad data is left to TakeLast.
    board(8, 8).Stack(kMaxTower) = -7;
    board(8, 8).Count = -1;
    board(4, 4).Shade = 5;
    QVERIFY(DecodeSnapshot(EncodeSnapshot(board)) == board);
}

void TestSnapshot::appendDropTake()
{
    TSnapshotFile file(path("a.hst"));
    TBoard first;
    InitBoard(first);
    TBoard second = first;
    // Makes the position after e2-e4 by hand. Copying the cell also copies its Shade, which
    // belongs to the square and not to the tower, so it is set again.
    second(5, 4) = second(5, 2);
    second(5, 4).Shade = 0;
    second(5, 2).Count = 0;
    second(5, 2).Stack(1) = 0;

    // With true the file is started anew; with false the record is added to an existing file.
    QCOMPARE(file.Append(first, true).Status, TSnapshotStatus::Ok);
    QCOMPARE(file.Append(second, false).Status, TSnapshotStatus::Ok);
    QCOMPARE(file.Count(), 2);
    QCOMPARE(fileBytes(file.path()).size(), 2 * 8448);

    TBoard board {};
    // The record added last comes back first and leaves the file, so the count falls to 1.
    QCOMPARE(file.TakeLast(board).Status, TSnapshotStatus::Ok);
    QVERIFY(board == second);
    QCOMPARE(file.Count(), 1);
    QCOMPARE(file.DropLast().Status, TSnapshotStatus::Ok);
    QCOMPARE(file.Count(), 0);
    // Nothing left to take: a failure after opening, the board untouched.
    QCOMPARE(file.TakeLast(board).Status, TSnapshotStatus::IoFailed);
    QCOMPARE(file.DropLast().Status, TSnapshotStatus::IoFailed);
    QVERIFY(board == second);

    // Starting afresh truncates whatever was there.
    QCOMPARE(file.Append(second, false).Status, TSnapshotStatus::Ok);
    // One record is already there, so a count of 1 and not 2 proves that it was thrown away.
    QCOMPARE(file.Append(first, true).Status, TSnapshotStatus::Ok);
    QCOMPARE(file.Count(), 1);
    QCOMPARE(file.TakeLast(board).Status, TSnapshotStatus::Ok);
    QVERIFY(board == first);
}

void TestSnapshot::partialRecordIgnored()
{
    TSnapshotFile file(path("partial.hst"));
    TBoard board;
    InitBoard(board);
    file.Append(board, true);
    {
        // The inner block closes the file, so the 100 bytes are on disk before the count is taken.
        QFile f(QString::fromStdString(file.path()));
        QVERIFY(f.open(QIODevice::Append));
        f.write(QByteArray(100, '\x7f'));
    }
    QCOMPARE(file.Count(), 1);
    // The next record goes after the last whole one, over the stray bytes.
    QCOMPARE(file.Append(board, false).Status, TSnapshotStatus::Ok);
    // Exactly two records, 16896 bytes: the 100 stray ones are overwritten, not kept in between,
    // where they would shift each later record.
    QCOMPARE(fileBytes(file.path()).size(), 2 * 8448);
    TBoard back {};
    QCOMPARE(file.TakeLast(back).Status, TSnapshotStatus::Ok);
    QVERIFY(back == board);
}

void TestSnapshot::corruptRecordLeftAlone()
{
    TSnapshotFile file(path("corrupt.hst"));
    TBoard board;
    InitBoard(board);
    file.Append(board, true);
    file.Append(board, false);
    QByteArray bytes = fileBytes(file.path());
    // Skips the whole first record and then the four bytes of the height, which lands on the
    // lowest code of a1.
    bytes[8448 + 4] = '\x11'; // a1 of the last record now holds code 17
    {
        QFile f(QString::fromStdString(file.path()));
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }
    // Filled beforehand with a position unlike the stored one, so even a partly decoded record
    // would show.
    TBoard target = boardFrom("e4:5");
    const TBoard before = target;
    QCOMPARE(file.TakeLast(target).Status, TSnapshotStatus::Corrupt);
    QVERIFY(target == before);
    // The refused record stays in the file; taking removes a record only when it could be read.
    QCOMPARE(fileBytes(file.path()), bytes);
}

void TestSnapshot::missingFile()
{
    TSnapshotFile file(path("missing.hst"));
    TBoard board;
    InitBoard(board);
    QCOMPARE(file.Append(board, false).Status, TSnapshotStatus::OpenFailed);
    QCOMPARE(file.DropLast().Status, TSnapshotStatus::OpenFailed);
    QCOMPARE(file.TakeLast(board).Status, TSnapshotStatus::OpenFailed);
    // A count of -1 means there is no file to read, as distinct from 0 for a file without records.
    QCOMPARE(file.Count(), -1);
    QVERIFY(!QFile::exists(QString::fromStdString(file.path()))); // not created by any of them
    // Starting anew may create a file but not the folders above it, so this fails even with true.
    TSnapshotFile nowhere(path("no/such/folder/x.hst"));
    QCOMPARE(nowhere.Append(board, true).Status, TSnapshotStatus::OpenFailed);
}

void TestSnapshot::removeDeletes()
{
    TSnapshotFile file(path("gone.hst"));
    TBoard board;
    InitBoard(board);
    file.Append(board, true);
    QCOMPARE(file.Remove().Status, TSnapshotStatus::Ok);
    QVERIFY(!QFile::exists(QString::fromStdString(file.path())));
    // Also when there was no file.
    QCOMPARE(file.Remove().Status, TSnapshotStatus::Ok);
    QVERIFY(!QFile::exists(QString::fromStdString(file.path())));
}

// No application object is created, as these tests need neither windows nor an event loop.
QTEST_APPLESS_MAIN(TestSnapshot)
#include "tst_snapshot.moc"
