// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "game/moverecord.h"

#include <QByteArray>

// The saved move record: one line per row, the caption and each half-move
// followed by " | ", CR LF at the end of every line, in Windows-1251. An
// empty record is an empty file.
QByteArray MoveRecordBytes(const TMoveRecord& record);
