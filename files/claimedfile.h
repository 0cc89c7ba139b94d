// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "game/ioerror.h"

#include <QString>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

class QLockFile;

// A file of this copy's own among numbered ones in one folder ("Board.hst",
// "Board-2.hst", ...; "game-1.txt", "game-2.txt", ...): the first number no
// running copy holds. A lock file beside it ("<name>.lock") holds the number
// for as long as the claim lives; a lock left by a copy that is gone is
// taken over, however old, and one of a copy that runs is never.
struct TClaimedFile {
    TClaimedFile();
    ~TClaimedFile();
    TClaimedFile(TClaimedFile&&) noexcept;
    TClaimedFile& operator=(TClaimedFile&&) noexcept;

    QString Path; // the file claimed; empty when none could be
    int Number = 0;
    std::unique_ptr<QLockFile> Lock;
    // Why none could be: the folder, or a lock in it, can't be made (a
    // folder that can't be written, a full disk). FailedPath says where.
    // A number held by another copy is no failure: the next one is tried.
    std::optional<TIoError> Error;
    QString FailedPath;
    // Which file the lock made, so that one put in its place by another
    // copy is told from it.
    std::uint64_t LockDevice = 0;
    std::uint64_t LockInode = 0;
};

// `nameOf(n)` names the n-th file, n = 1, 2, ...; an empty `folder` stands
// for the working folder, and a missing one is made first. A file for which
// `passOver` says so (a game that a copy no longer running left behind) is
// not claimed even when no copy holds it.
TClaimedFile ClaimNumberedFile(const QString& folder, const std::function<QString(int)>& nameOf,
    const std::function<bool(const QString& path)>& passOver = {});

// Keeps a claim's lock standing for as long as the claim is used. A folder
// deleted under the running program takes the lock with it; made again, it
// would hold the claimed file without a lock, for any other copy to take.
// So the lock is made again as soon as the folder is back (before the file
// is written there again), and false tells that another copy's lock stands
// in its place: the number is that copy's now, and the claim has been given
// up, to be made anew. While the folder is not there nothing changes.
bool HoldClaim(TClaimedFile& claim);

// Lets a claim go: its lock file is removed only while it is still its own,
// never one that another copy has put in its place.
void ReleaseClaim(TClaimedFile& claim);
