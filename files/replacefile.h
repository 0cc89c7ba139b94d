// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "game/ioerror.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QStringView>

#include <functional>
#include <optional>

// Writes `bytes` as the whole content of `path`. They go to a temporary file
// beside it ("<name>.XXXXXX"), are flushed to the disk, the temporary file
// then replaces the old one in a single rename, and the folder is flushed
// too, so that after a power cut the file is the new one or the old one,
// whole. An existing file keeps its permissions; a new one gets read and
// write for all, less the umask the program was started with. Returns the
// step that failed, or nothing on success; nothing is left behind on
// failure.
std::optional<TIoError> WriteFileReplacing(const QString& path, const QByteArray& bytes);

// Flushes the folder that holds `path` to the disk, so that a file made or
// renamed in it stays there after a power cut. A file system that can't
// flush a folder is taken as having done so.
std::optional<TIoError> SyncFolderOf(const QString& path);

// Removes the temporary files WriteFileReplacing leaves behind when the
// program dies in the middle of a write ("<name>.XXXXXX" beside a file whose
// name `isTarget` accepts) once they are older than a day, by `now`: one
// younger may be another copy's write in progress.
void RemoveLeftTemporaries(
    const QString& folder, const std::function<bool(QStringView name)>& isTarget, const QDateTime& now);

// What stands in the way of writing in `folder`, found out by doing it:
// a file is made there (Create), a few bytes written into it (Write), and
// the file removed again. Permission bits alone say nothing for root or on
// a read-only mount, and a full disk lets a file be made but not written.
// Nothing when both went through; an empty `folder` is the working folder.
std::optional<TIoError> ProbeFolder(const QString& folder);

// Whether a file can be created in `folder` (ProbeFolder's first step).
bool FolderIsWritable(const QString& folder);
