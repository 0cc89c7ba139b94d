// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "game/ioerror.h"

#include <QByteArray>
#include <QString>

#include <optional>

// Writes `bytes` as the whole content of `path`. They go to a temporary file
// beside it, are flushed to the disk, and the temporary file then replaces
// the old one in a single rename: a crash or a full disk half-way leaves the
// old file whole. An existing file keeps its permissions. Returns the step
// that failed, or nothing on success; nothing is left behind on failure.
std::optional<TIoError> WriteFileReplacing(const QString& path, const QByteArray& bytes);

// Whether a file can be created in `folder`, found out by creating and
// removing one: permission bits alone say nothing for root or on a
// read-only mount.
bool FolderIsWritable(const QString& folder);
