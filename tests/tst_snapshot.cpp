// SPDX-License-Identifier: GPL-3.0-or-later

#include "game/moves.h"
#include "game/snapshot.h"
#include "tests/fixtures.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

// Checks how a board becomes a record of 8448 bytes and how a file of such records works as a
// stack. The codec is tested in memory first; then Append, TakeLast and DropLast run on real
// files, with the caller naming the record count it expects and a mismatch being refused. The
// tests keep their files in one temporary folder under different names. TSnapshotStatus is
// declared as a metatype so that it can be a data column.
Q_DECLARE_METATYPE(TSnapshotStatus)

class TestSnapshot : public QObject
{
    Q_OBJECT
private slots:
    void recordBytes();
    void roundTrip();
    void appendDropTake();
    void stepsOutOfStep_data();
    void stepsOutOfStep();
    void partialRecordIgnored();
    void corruptRecordLeftAlone();
    void missingFile();
    void removeDeletes();

private:
    // The folder and its files are deleted when the test object is destroyed.
    QTemporaryDir m_dir;
    std::string path(const char* name) { return QFile::encodeName(m_dir.filePath(name)).toStdString(); }
};

namespace
{
// Puts four bytes together, lowest first. The top byte is widened to unsigned before the shift, so
// a set high bit does not land in the sign of an int: FE FF FF FF gives -2.
std::int32_t intAt(const TSnapshotRecord& r, std::size_t offset)
{
    return static_cast<std::int32_t>(r[offset] | r[offset + 1] << 8 | r[offset + 2] << 16
        | static_cast<std::uint32_t>(r[offset + 3]) << 24);
}
// A file that cannot be opened gives the same empty array as an empty file, so tests that care
// about the difference ask QFile::exists or Count().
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
    // A cell takes 132 bytes: the count at 0, 31 tower codes from 4, the shade at 128. Cells run
    // file by file with the rank changing fastest, so c5 is cell 2 * 8 + 4 = 20 and starts at byte
    // 2640. All 64 cells make 8448 bytes.
    const std::size_t c5 = ((3 - 1) * 8 + (5 - 1)) * 132;
    QCOMPARE(intAt(record, c5 + 0), 3);
    QCOMPARE(intAt(record, c5 + 4), 21);
    QCOMPARE(intAt(record, c5 + 8), 3);
    QCOMPARE(intAt(record, c5 + 12), 35);
    QCOMPARE(intAt(record, c5 + 16), 0);
    QCOMPARE(intAt(record, c5 + 128), 1); // c5 is a grey square
    const std::size_t h8 = ((8 - 1) * 8 + (8 - 1)) * 132;
    QCOMPARE(intAt(record, h8 + 4), 31);
    QCOMPARE(intAt(record, h8 + 128), 1);
    // Little-endian, byte by byte.
    QCOMPARE(record[c5 + 12], std::uint8_t(35));
    QCOMPARE(record[c5 + 13], std::uint8_t(0));
    // Negative values survive (a corrupt file may hold them).
    board(1, 1).Count = -2;
    // a1 is the first cell and the count its first field, so the value sits at offset 0.
    QCOMPARE(intAt(EncodeSnapshot(board), 0), -2);
}

void TestSnapshot::roundTrip()
{
    // Every field of every cell, tall towers and odd values included.
    TBoard board = boardFrom("a1:1,2,3,4,5,1,2,3,4,5,1,2,3,4,5,1,2,3,4,5,1,2,3,4,5,1,2,3,4,5,11 c5:21,3,35");
    // h8 holds no pieces here, yet its last slot must survive: slots beyond the count are stored
    // too. Decoding gives such odd values back unchanged.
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
    // Moves the piece from e2 to e4 by hand. The assignment copies the whole cell, shade included,
    // so the shade is set separately, and e2 loses both its count and its code.
    second(5, 4) = second(5, 2);
    second(5, 4).Shade = 0;
    second(5, 2).Count = 0;
    second(5, 2).Stack(1) = 0;

    // Append is given the number of records already there, which is the index of the new one.
    // TakeLast and DropLast are given the count including the record they remove.
    QCOMPARE(file.Append(first, 0).Status, TSnapshotStatus::Ok);
    QCOMPARE(file.Append(second, 1).Status, TSnapshotStatus::Ok);
    QCOMPARE(file.Count(), 2);
    QCOMPARE(fileBytes(file.path()).size(), 2 * 8448);

    TBoard board {};
    // TakeLast reads the last record and removes it; DropLast below removes one without giving it
    // back.
    QCOMPARE(file.TakeLast(board, 2).Status, TSnapshotStatus::Ok);
    QVERIFY(board == second);
    QCOMPARE(file.Count(), 1);
    QCOMPARE(file.DropLast(1).Status, TSnapshotStatus::Ok);
    QCOMPARE(file.Count(), 0);
    // Nothing left to take: a failure, the board untouched.
    QCOMPARE(file.TakeLast(board, 0).Status, TSnapshotStatus::IoFailed);
    QCOMPARE(file.DropLast(0).Status, TSnapshotStatus::IoFailed);
    QVERIFY(board == second);

    // Starting afresh truncates whatever was there.
    QCOMPARE(file.Append(second, 0).Status, TSnapshotStatus::Ok);
    QCOMPARE(file.Append(second, 1).Status, TSnapshotStatus::Ok);
    QCOMPARE(file.Append(first, 0).Status, TSnapshotStatus::Ok);
    QCOMPARE(file.Count(), 1);
    QCOMPARE(file.TakeLast(board, 1).Status, TSnapshotStatus::Ok);
    QVERIFY(board == first);
}

void TestSnapshot::stepsOutOfStep_data()
{
    QTest::addColumn<int>("held"); // whole records in the file
    QTest::addColumn<QString>("step");
    QTest::addColumn<int>("count"); // the index or count the game names
    QTest::addColumn<TSnapshotStatus>("status");
    QTest::addColumn<int>("heldAfter");

    using S = TSnapshotStatus;
    // An append named 2 needs exactly two records in the file, while 0 starts afresh over any
    // content. For take and drop the count must equal the records held; a take at 0 fails as
    // IoFailed, not as OutOfStep, even with a record in the file.
    QTest::newRow("append in step") << 2 << "append" << 2 << S::Ok << 3;
    QTest::newRow("append after a write that was lost") << 1 << "append" << 2 << S::OutOfStep << 1;
    QTest::newRow("append to a longer file") << 3 << "append" << 2 << S::OutOfStep << 3;
    QTest::newRow("append afresh over any file") << 3 << "append" << 0 << S::Ok << 1;
    QTest::newRow("take in step") << 2 << "take" << 2 << S::Ok << 1;
    QTest::newRow("take from a shorter file") << 1 << "take" << 2 << S::OutOfStep << 1;
    QTest::newRow("take from a longer file") << 3 << "take" << 2 << S::OutOfStep << 3;
    QTest::newRow("take with nothing recorded") << 1 << "take" << 0 << S::IoFailed << 1;
    QTest::newRow("drop in step") << 2 << "drop" << 2 << S::Ok << 1;
    QTest::newRow("drop from a shorter file") << 1 << "drop" << 2 << S::OutOfStep << 1;
    QTest::newRow("drop from a longer file") << 3 << "drop" << 2 << S::OutOfStep << 3;
}

// A step is done only on a file that holds as many records as the game
// says; on any other the file and the board stay as they were, and the
// records the file holds are told.
void TestSnapshot::stepsOutOfStep()
{
    QFETCH(int, held);
    QFETCH(QString, step);
    QFETCH(int, count);
    QFETCH(TSnapshotStatus, status);
    QFETCH(int, heldAfter);

    // The rows share this file name. Each row holds at least one record, so its first Append goes
    // in at 0 and clears what the previous row left.
    TSnapshotFile file(path("step.hst"));
    // Record i is the opening with the piece of file i + 1 moved up a rank,
    // so that each is told apart.
    const auto boardNo = [](int i) {
        // boardNo(0) has a2 moved to a3 and boardNo(2) has c2 moved to c3.
        TBoard board;
        InitBoard(board);
        TransferPieces(board, {i + 1, 2}, {i + 1, 3}, 1);
        return board;
    };
    for (int i = 0; i < held; ++i)
        QCOMPARE(file.Append(boardNo(i), i).Status, TSnapshotStatus::Ok);
    const QByteArray before = fileBytes(file.path());
    // This position is unlike any record written here, so a step that touches the board by mistake
    // is noticed.
    const TBoard untouched = boardFrom("a1:15");
    TBoard board = untouched;
    TSnapshotResult result;
    if (step == QStringLiteral("append"))
        result = file.Append(boardNo(count), count);
    else if (step == QStringLiteral("take"))
        result = file.TakeLast(board, count);
    else
        result = file.DropLast(count);
    QCOMPARE(result.Status, status);
    QCOMPARE(file.Count(), heldAfter);
    if (status == TSnapshotStatus::OutOfStep)
        QCOMPARE(result.Count, held);
    if (status != TSnapshotStatus::Ok)
        QCOMPARE(fileBytes(file.path()), before);
    // Records count from 0, so a take at 2 must return boardNo(1), the one with b2 moved to b3.
    if (step == QStringLiteral("take") && status == TSnapshotStatus::Ok)
        QVERIFY(board == boardNo(count - 1));
    else
        QVERIFY(board == untouched);
}

void TestSnapshot::partialRecordIgnored()
{
    TSnapshotFile file(path("partial.hst"));
    TBoard board;
    InitBoard(board);
    file.Append(board, 0);
    {
        // The inner block closes the file, and so flushes the bytes, before Count() looks at it.
        // The size is then 8548, which still holds one whole record.
        QFile f(QString::fromStdString(file.path()));
        QVERIFY(f.open(QIODevice::Append));
        f.write(QByteArray(100, '\x7f'));
    }
    QCOMPARE(file.Count(), 1);
    // The next record goes after the last whole one, over the stray bytes.
    QCOMPARE(file.Append(board, 1).Status, TSnapshotStatus::Ok);
    QCOMPARE(fileBytes(file.path()).size(), 2 * 8448);
    TBoard back {};
    QCOMPARE(file.TakeLast(back, 2).Status, TSnapshotStatus::Ok);
    QVERIFY(back == board);
}

void TestSnapshot::corruptRecordLeftAlone()
{
    TSnapshotFile file(path("corrupt.hst"));
    TBoard board;
    InitBoard(board);
    file.Append(board, 0);
    file.Append(board, 1);
    QByteArray bytes = fileBytes(file.path());
    // The first 8448 bytes are record 0; 4 bytes further on, past the count of a1, lies its first
    // code.
    bytes[8448 + 4] = '\x11'; // a1 of the last record now holds code 17
    {
        QFile f(QString::fromStdString(file.path()));
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }
    TBoard target = boardFrom("e4:5");
    const TBoard before = target;
    // A record that fails the check is neither handed out nor removed, so the board and the file
    // must both stay as they were.
    QCOMPARE(file.TakeLast(target, 2).Status, TSnapshotStatus::Corrupt);
    QVERIFY(target == before);
    QCOMPARE(fileBytes(file.path()), bytes);
}

void TestSnapshot::missingFile()
{
    TSnapshotFile file(path("missing.hst"));
    TBoard board;
    InitBoard(board);
    // An append at 1 expects an existing file and must not create one. Only an append at 0 may do
    // that, and it still fails when the folder is missing, as the last check shows.
    QCOMPARE(file.Append(board, 1).Status, TSnapshotStatus::OpenFailed);
    QCOMPARE(file.DropLast(1).Status, TSnapshotStatus::OpenFailed);
    QCOMPARE(file.TakeLast(board, 1).Status, TSnapshotStatus::OpenFailed);
    // -1 tells a missing file from an empty one, for which Count() gives 0.
    QCOMPARE(file.Count(), -1);
    QVERIFY(!QFile::exists(QString::fromStdString(file.path()))); // not created by any of them
    TSnapshotFile nowhere(path("no/such/folder/x.hst"));
    QCOMPARE(nowhere.Append(board, 0).Status, TSnapshotStatus::OpenFailed);
}

void TestSnapshot::removeDeletes()
{
    TSnapshotFile file(path("gone.hst"));
    TBoard board;
    InitBoard(board);
    file.Append(board, 0);
    // Remove succeeds whether or not the file exists, so a caller need not check first.
    QCOMPARE(file.Remove().Status, TSnapshotStatus::Ok);
    QVERIFY(!QFile::exists(QString::fromStdString(file.path())));
    // Also when there was no file.
    QCOMPARE(file.Remove().Status, TSnapshotStatus::Ok);
    QVERIFY(!QFile::exists(QString::fromStdString(file.path())));
}

// These tests need neither widgets nor an event loop, so they run without an application object.
QTEST_APPLESS_MAIN(TestSnapshot)
#include "tst_snapshot.moc"
