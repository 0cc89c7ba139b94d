// SPDX-License-Identifier: GPL-3.0-or-later

// The files behind a game kept on the disk: the claim of a numbered file
// of this copy's own, the kept file following the changes handed to it,
// what a write that fails leaves, the games left behind, and the temporary
// files a crash leaves.
#include "files/claimedfile.h"
#include "files/keptgame.h"
#include "files/replacefile.h"
#include "tests/filebytes.h"
#include "tests/smalldisk.h"

#include <QDateTime>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <QTemporaryDir>
#include <QTest>

namespace
{

QByteArray readAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("(none)");
}

// A record of `size` bytes that shows where a write stopped short.
QByteArray largeRecord(int size)
{
    QByteArray bytes(size, 'x');
    for (qsizetype i = 0; i < bytes.size(); i += 97)
        bytes[i] = char('0' + i % 10);
    return bytes;
}

// One change handed to a kept game: "+text" appends, "-n" drops the last n
// bytes, "=text" replaces the whole, "=*n" replaces it with n bytes.
void hand(TKeptGame& kept, const QString& change)
{
    const QString rest = change.mid(1);
    switch (change.at(0).toLatin1()) {
    case '+':
        kept.append(rest.toLatin1());
        break;
    case '-':
        kept.dropLast(rest.toInt());
        break;
    default:
        kept.replace(rest.startsWith(QLatin1Char('*')) ? largeRecord(rest.mid(1).toInt()) : rest.toLatin1());
    }
}

enum class TFolder { Free, HeldByAnother, LeftGame, Missing, CantBeMade, ReadOnly, FullDisk };

// What happens to a claim's folder while the claim is held.
enum class TLockTrouble { None, LockRemoved, FolderGone, FolderMadeAgain, TakenByAnother };

} // namespace

Q_DECLARE_METATYPE(TFolder)
Q_DECLARE_METATYPE(TLockTrouble)

class TestKeptGame : public QObject
{
    Q_OBJECT
private slots:
    void claim_data();
    void claim();
    void claimHeld_data();
    void claimHeld();
    void fileFollowsTheChanges_data();
    void fileFollowsTheChanges();
    void flushWaitsForTheWriteInProgress();
    void fileRemovedBehindItsBack();
    void failedWriteKeepsWhatWasKept();
    void leftGamesNewestFirst();
    void leftTemporaries_data();
    void leftTemporaries();
};

void TestKeptGame::claim_data()
{
    QTest::addColumn<TFolder>("folder");
    QTest::addColumn<QString>("claimed"); // the name claimed, or empty for a refusal
    QTest::addColumn<int>("errnum"); // why it was refused

    QTest::newRow("free") << TFolder::Free << "game-1.txt" << 0;
    QTest::newRow("held by another copy") << TFolder::HeldByAnother << "game-2.txt" << 0;
    QTest::newRow("a game left behind") << TFolder::LeftGame << "game-2.txt" << 0;
    QTest::newRow("folder missing") << TFolder::Missing << "game-1.txt" << 0;
    QTest::newRow("folder can't be made") << TFolder::CantBeMade << "" << ENOTDIR;
    QTest::newRow("folder read-only") << TFolder::ReadOnly << "" << EROFS;
    QTest::newRow("disk full") << TFolder::FullDisk << "" << ENOSPC;
}

// The first number no running copy holds, or a refusal that says why and
// where; a number held by another copy is never a refusal.
void TestKeptGame::claim()
{
    QFETCH(TFolder, folder);
    QFETCH(QString, claimed);
    QFETCH(int, errnum);

    QTemporaryDir dir;
    QString games = dir.filePath(QStringLiteral("state"));
    std::unique_ptr<TSmallDisk> disk;
    QLockFile other(QDir(games).filePath(QStringLiteral("game-1.txt.lock")));
    switch (folder) {
    case TFolder::Free:
        QVERIFY(QDir().mkpath(games));
        break;
    case TFolder::HeldByAnother:
        QVERIFY(QDir().mkpath(games));
        QVERIFY(other.tryLock(0));
        break;
    case TFolder::LeftGame:
        QVERIFY(QDir().mkpath(games));
        QVERIFY(writeAll(QDir(games).filePath(QStringLiteral("game-1.txt")), "1 | e2 - e4 | "));
        break;
    case TFolder::Missing:
        games = dir.filePath(QStringLiteral("local/state/Burmony"));
        break;
    case TFolder::CantBeMade:
        QVERIFY(writeAll(dir.filePath(QStringLiteral("local")), "a file"));
        games = dir.filePath(QStringLiteral("local/state/Burmony"));
        break;
    case TFolder::ReadOnly:
    case TFolder::FullDisk:
        disk = std::make_unique<TSmallDisk>(
            games, folder == TFolder::FullDisk ? TSmallDisk::TKind::Full : TSmallDisk::TKind::ReadOnly);
        if (!disk->skip.isEmpty())
            QSKIP(qPrintable(disk->skip));
        break;
    }

    const auto leftBehind = [](const QString& path) { return QFileInfo(path).size() > 0; };
    const TClaimedFile claim = ClaimNumberedFile(games, KeptGameName, leftBehind);
    if (claimed.isEmpty()) {
        QVERIFY(claim.Path.isEmpty() && !claim.Lock);
        QVERIFY(claim.Error.has_value());
        // A folder that can't be written as root is a read-only mount; for a
        // user, one without the permission.
        const int expected = errnum == EROFS && geteuid() != 0 && !qEnvironmentVariableIsSet("BURMONY_OWN_MOUNTS")
            ? EACCES
            : errnum;
        QCOMPARE(claim.Error->Errno, expected);
        QVERIFY2(claim.FailedPath.startsWith(games), qPrintable(claim.FailedPath));
        return;
    }
    QVERIFY2(!claim.Error, qPrintable(QString::number(claim.Error ? claim.Error->Errno : 0)));
    QCOMPARE(claim.Path, QDir(games).filePath(claimed));
    QVERIFY(claim.Lock && claim.Lock->isLocked());
    // Another claim meanwhile takes the next number.
    const TClaimedFile next = ClaimNumberedFile(games, KeptGameName, leftBehind);
    QCOMPARE(next.Number, claim.Number + 1);
}

void TestKeptGame::claimHeld_data()
{
    QTest::addColumn<TLockTrouble>("trouble");
    QTest::addColumn<bool>("held"); // HoldClaim says the claim is still this copy's
    QTest::addColumn<bool>("lockThere"); // a lock file stands afterwards

    QTest::newRow("untouched") << TLockTrouble::None << true << true;
    QTest::newRow("the lock file removed") << TLockTrouble::LockRemoved << true << true;
    QTest::newRow("the folder gone") << TLockTrouble::FolderGone << true << false;
    QTest::newRow("the folder made again") << TLockTrouble::FolderMadeAgain << true << true;
    QTest::newRow("another copy's lock in its place") << TLockTrouble::TakenByAnother << false << true;
}

// A claim keeps its lock standing whatever happens to its folder, and
// tells when another copy's lock has taken its place; letting it go never
// removes a lock that is not its own.
void TestKeptGame::claimHeld()
{
    QFETCH(TLockTrouble, trouble);
    QFETCH(bool, held);
    QFETCH(bool, lockThere);

    QTemporaryDir dir;
    const QString games = dir.filePath(QStringLiteral("state"));
    TClaimedFile claim = ClaimNumberedFile(games, KeptGameName);
    QCOMPARE(claim.Number, 1);
    const QString lock = claim.Path + QStringLiteral(".lock");
    QLockFile other(lock);
    switch (trouble) {
    case TLockTrouble::None:
        break;
    case TLockTrouble::LockRemoved:
        QVERIFY(QFile::remove(lock));
        break;
    case TLockTrouble::FolderGone:
        QVERIFY(QDir(games).removeRecursively());
        break;
    case TLockTrouble::FolderMadeAgain:
        QVERIFY(QDir(games).removeRecursively());
        QVERIFY(QDir().mkpath(games));
        break;
    case TLockTrouble::TakenByAnother:
        QVERIFY(QDir(games).removeRecursively());
        QVERIFY(QDir().mkpath(games));
        other.setStaleLockTime(0);
        QVERIFY(other.tryLock(0));
        break;
    }
    QCOMPARE(HoldClaim(claim), held);
    QCOMPARE(QFileInfo::exists(lock), lockThere);
    if (held && lockThere) {
        // The number is held: another claim takes the next one, and the
        // claim still stands when asked again.
        QCOMPARE(ClaimNumberedFile(games, KeptGameName).Number, 2);
        QVERIFY(HoldClaim(claim));
    }
    ReleaseClaim(claim);
    QCOMPARE(QFileInfo::exists(lock), trouble == TLockTrouble::TakenByAnother);
    if (trouble == TLockTrouble::TakenByAnother)
        QVERIFY(other.isLocked());
}

void TestKeptGame::fileFollowsTheChanges_data()
{
    QTest::addColumn<QStringList>("changes");
    QTest::addColumn<QByteArray>("content");

    const QString white = QStringLiteral("+1 | e2 - e4 | ");
    const QString black = QStringLiteral("+e7 - e5 | \r\n");
    QTest::newRow("half-moves added") << QStringList {white, black} << QByteArray("1 | e2 - e4 | e7 - e5 | \r\n");
    QTest::newRow("one taken back") << QStringList {white, black, "-12"} << QByteArray("1 | e2 - e4 | ");
    QTest::newRow("taken back, then another")
        << QStringList {white, black, "-12", "+d7 - d5 | \r\n"} << QByteArray("1 | e2 - e4 | d7 - d5 | \r\n");
    QTest::newRow("all taken back") << QStringList {white, "-14"} << QByteArray();
    QTest::newRow("replaced, then added") << QStringList {white, "=1 | d2 - d4 | ", "+d7 - d5 | \r\n"}
                                          << QByteArray("1 | d2 - d4 | d7 - d5 | \r\n");
    QTest::newRow("a new game") << QStringList {white, black, "="} << QByteArray();
    QTest::newRow("a large record") << QStringList {"=*1048576"} << largeRecord(1048576);
}

// After each flush the file is exactly what was handed over, changed in
// place or replaced whole.
void TestKeptGame::fileFollowsTheChanges()
{
    QFETCH(QStringList, changes);
    QFETCH(QByteArray, content);

    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("game-1.txt"));
    int failures = 0;
    TKeptGame kept(path, [&](const QString&, const TIoError&) { ++failures; });
    for (const QString& change : changes)
        hand(kept, change);
    QVERIFY(kept.flush());
    QCOMPARE(readAll(path), content);
    QCOMPARE(failures, 0);
}

// A flush that comes while a write is going on returns once it has ended:
// the file is then all that was handed over, not the old file or nothing.
void TestKeptGame::flushWaitsForTheWriteInProgress()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("game-1.txt"));
    TKeptGame kept(path, {});
    const QByteArray large = largeRecord(8 << 20);
    kept.replace(large);
    // The flush is to find the writer in the middle of the write, while its
    // temporary file is there.
    QDeadlineTimer deadline(5000);
    while (QDir(dir.path()).entryList(QDir::Files).isEmpty() && !deadline.hasExpired()) {
    }
    QVERIFY(kept.flush());
    QCOMPARE(readAll(path).size(), large.size());
    QCOMPARE(readAll(path), large);
}

// The file alone removed by someone else: the next change makes it anew,
// whole.
void TestKeptGame::fileRemovedBehindItsBack()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("game-1.txt"));
    TKeptGame kept(path, {});
    kept.append("1 | e2 - e4 | ");
    QVERIFY(kept.flush());
    QVERIFY(QFile::remove(path));
    kept.append("e7 - e5 | \r\n");
    QVERIFY(kept.flush());
    QCOMPARE(readAll(path), QByteArray("1 | e2 - e4 | e7 - e5 | \r\n"));
}

// A disk that refuses a write: the file keeps the record it held, the
// failure is told once however many writes fail after it, and once the
// disk takes writes again the file catches up with everything.
void TestKeptGame::failedWriteKeepsWhatWasKept()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("game-1.txt"));
    QList<TIoError> failures;
    TKeptGame kept(path, [&](const QString&, const TIoError& error) { failures << error; });
    kept.append("1 | e2 - e4 | e7 - e5 | \r\n");
    QVERIFY(kept.flush());
    {
        FileSizeLimit full(QFileInfo(path).size() + 5);
        kept.append("2 | g1 - f3 | ");
        QVERIFY(!kept.flush());
        QCOMPARE(readAll(path), QByteArray("1 | e2 - e4 | e7 - e5 | \r\n"));
        kept.append("b8 - c6 | \r\n");
        QVERIFY(!kept.flush());
        QCOMPARE(readAll(path), QByteArray("1 | e2 - e4 | e7 - e5 | \r\n"));
        QCOMPARE(failures.size(), 1);
        QCOMPARE(failures[0].Step, TIoStep::Write);
        QCOMPARE(failures[0].Errno, EFBIG);
    }
    kept.append("3 | f1 - c4 | ");
    QVERIFY(kept.flush());
    QCOMPARE(readAll(path), QByteArray("1 | e2 - e4 | e7 - e5 | \r\n2 | g1 - f3 | b8 - c6 | \r\n3 | f1 - c4 | "));
    QCOMPARE(failures.size(), 1);
}

// The games that copies no longer running left: not empty, not held, not
// this copy's own, the most recently written first whatever their numbers.
void TestKeptGame::leftGamesNewestFirst()
{
    QTemporaryDir dir;
    const auto game = [&](int n) { return dir.filePath(KeptGameName(n)); };
    const QList<std::pair<int, qint64>> ages = {{1, 300}, {2, 60}, {3, 120}, {4, 10}, {5, 30}, {6, 20}};
    for (const auto& [n, age] : ages) {
        QVERIFY(writeAll(game(n), "1 | e2 - e4 | "));
        QVERIFY(setAge(game(n), age));
    }
    QVERIFY(writeAll(game(7), {})); // empty: nothing to continue
    QVERIFY(writeAll(dir.filePath(QStringLiteral("game-8.txt.Ab12Cd")), "1 | e2 - e4 | "));
    QLockFile running(game(4) + QStringLiteral(".lock"));
    QVERIFY(running.tryLock(0)); // a copy that runs keeps its game
    QCOMPARE(LeftGames(dir.path(), {game(6)}), (QStringList {game(5), game(2), game(3), game(1)}));
    // Left out as well: games found broken.
    QCOMPARE(LeftGames(dir.path(), {game(6), game(2)}, 2), (QStringList {game(5), game(3)}));
}

void TestKeptGame::leftTemporaries_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("hours");
    QTest::addColumn<bool>("removed");

    QTest::newRow("a day and an hour old") << "game-1.txt.Ab12Cd" << 25 << true;
    QTest::newRow("younger than a day") << "game-1.txt.Ab12Cd" << 23 << false;
    QTest::newRow("the game itself") << "game-1.txt" << 48 << false;
    QTest::newRow("its lock") << "game-1.txt.lock" << 48 << false;
    QTest::newRow("beside another file") << "notes.txt.Ab12Cd" << 48 << false;
    QTest::newRow("not made by mkstemp") << "game-1.txt.Ab12C" << 48 << false;
}

// What a crash in the middle of a write leaves beside the kept games goes
// once it is older than a day; anything else stays.
void TestKeptGame::leftTemporaries()
{
    QFETCH(QString, name);
    QFETCH(int, hours);
    QFETCH(bool, removed);

    QTemporaryDir dir;
    const QString path = dir.filePath(name);
    QVERIFY(writeAll(path, "1 | e2 - e4 | "));
    QVERIFY(setAge(path, qint64(hours) * 3600));
    RemoveLeftTemporaries(dir.path(), IsKeptGameName, QDateTime::currentDateTime());
    QCOMPARE(!QFileInfo::exists(path), removed);
}

QTEST_GUILESS_MAIN(TestKeptGame)
#include "tst_keptgame.moc"
