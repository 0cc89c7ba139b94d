// SPDX-License-Identifier: GPL-3.0-or-later

#include "files/claimedfile.h"

#include "files/replacefile.h"

#include <QDir>
#include <QFile>
#include <QLockFile>

#include <cerrno>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace
{

// More copies than anyone runs at once.
constexpr int kMostNumbers = 999;

// Makes `folder` and whatever is missing above it; the system's error
// number when that can't be done.
int makeFolder(const QString& folder)
{
    const QByteArray path = QFile::encodeName(QDir::cleanPath(QDir(folder).absolutePath()));
    struct stat st {
    };
    for (qsizetype end = 1; end <= path.size(); ++end) {
        if (end < path.size() && path[end] != '/')
            continue;
        const QByteArray part = path.first(end);
        if (mkdir(part.constData(), 0777) != 0 && errno != EEXIST)
            return errno;
    }
    if (stat(path.constData(), &st) != 0)
        return errno;
    return S_ISDIR(st.st_mode) ? 0 : ENOTDIR;
}

// Why no lock can be made in `folder`, found out by doing what a lock does:
// making a file there and writing a few bytes into it. Made and written
// now, whatever stood in the way has passed.
TIoError whyNoLock(const QString& folder)
{
    return ProbeFolder(folder).value_or(TIoError {TIoStep::Create, EIO});
}

QByteArray lockPathOf(const TClaimedFile& claim)
{
    return QFile::encodeName(claim.Path + QStringLiteral(".lock"));
}

// Takes note of which file the claim's lock is.
void noteLockFile(TClaimedFile& claim)
{
    struct stat st {
    };
    if (stat(lockPathOf(claim).constData(), &st) == 0) {
        claim.LockDevice = st.st_dev;
        claim.LockInode = st.st_ino;
    }
}

// A QLockFile unlocks by removing the file it names, whoever made it: a
// lock whose file is gone or another's is let go without an unlock, its
// handle kept open on the file it made.
void forgetLock(TClaimedFile& claim)
{
    if (claim.Lock && claim.Lock->isLocked())
        static_cast<void>(claim.Lock.release());
    claim.Lock.reset();
}

} // namespace

TClaimedFile::TClaimedFile() = default;
TClaimedFile::~TClaimedFile() = default;
TClaimedFile::TClaimedFile(TClaimedFile&&) noexcept = default;
TClaimedFile& TClaimedFile::operator=(TClaimedFile&&) noexcept = default;

TClaimedFile ClaimNumberedFile(const QString& folder, const std::function<QString(int)>& nameOf,
    const std::function<bool(const QString&)>& passOver)
{
    TClaimedFile claim;
    const auto inFolder = [&](const QString& name) { return folder.isEmpty() ? name : QDir(folder).filePath(name); };
    if (!folder.isEmpty()) {
        if (const int error = makeFolder(folder); error != 0) {
            claim.Error = TIoError {TIoStep::Create, error};
            claim.FailedPath = folder;
            return claim;
        }
    }
    for (int n = 1; n <= kMostNumbers; ++n) {
        const QString path = inFolder(nameOf(n));
        // Passed over whether or not a copy holds it, before its lock is
        // tried: trying one writes and syncs a file, and games left behind
        // may be many.
        if (passOver && passOver(path))
            continue;
        auto lock = std::make_unique<QLockFile>(path + QStringLiteral(".lock"));
        // A game may run for hours: a lock is stale only when its copy is gone.
        lock->setStaleLockTime(0);
        if (lock->tryLock(0)) {
            // Left behind just now, by a copy that let it go.
            if (passOver && passOver(path))
                continue; // the lock goes with `lock`
            claim.Path = path;
            claim.Number = n;
            claim.Lock = std::move(lock);
            noteLockFile(claim);
            return claim;
        }
        if (lock->error() != QLockFile::LockFailedError) {
            claim.Error = whyNoLock(folder);
            claim.FailedPath = path;
            return claim;
        }
    }
    claim.Error = TIoError {TIoStep::Create, EMFILE};
    claim.FailedPath = inFolder(nameOf(kMostNumbers));
    return claim;
}

bool HoldClaim(TClaimedFile& claim)
{
    if (!claim.Lock)
        return false;
    const QByteArray lockPath = lockPathOf(claim);
    struct stat st {
    };
    if (stat(lockPath.constData(), &st) == 0) {
        if (claim.Lock->isLocked() && st.st_dev == claim.LockDevice && st.st_ino == claim.LockInode)
            return true;
        forgetLock(claim);
        return false;
    }
    if (errno != ENOENT)
        return true;
    // The lock is gone. A stand-in holds its name while the old lock lets
    // go of it (QLockFile removes the file it names), and then the new lock
    // takes its place; a folder that is not back yet can't hold either.
    const int standIn = open(lockPath.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (standIn < 0) {
        if (errno != EEXIST)
            return true;
        forgetLock(claim);
        return false;
    }
    close(standIn);
    if (claim.Lock->isLocked())
        claim.Lock->unlock();
    else
        unlink(lockPath.constData());
    auto lock = std::make_unique<QLockFile>(claim.Path + QStringLiteral(".lock"));
    lock->setStaleLockTime(0);
    const bool locked = lock->tryLock(0);
    if (!locked && lock->error() == QLockFile::LockFailedError) {
        claim.Lock.reset();
        return false;
    }
    // Not locked for want of room or rights: tried again next time.
    claim.Lock = std::move(lock);
    if (locked)
        noteLockFile(claim);
    return true;
}

void ReleaseClaim(TClaimedFile& claim)
{
    if (!claim.Lock || !claim.Lock->isLocked()) {
        claim.Lock.reset();
        return;
    }
    struct stat st {
    };
    if (stat(lockPathOf(claim).constData(), &st) == 0 && st.st_dev == claim.LockDevice
        && st.st_ino == claim.LockInode)
        claim.Lock.reset();
    else
        forgetLock(claim);
}
