#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

// Writes `bytes` as the whole content of `path`. The bytes go to a
// temporary file beside it that replaces the old file only once everything
// is written, so a failed save never destroys what was there. A failure
// raises RuntimeError with the system's description. (Unbuffered: a
// buffered QSaveFile can miss a failed final flush and commit a cut file.)
void writeFileReplacing(const QString& path, const QByteArray& bytes);

// The saved move record: one line per row of the record, the caption and
// each entry followed by " | ", CR LF at the end of every line, in
// Windows-1251. An empty record is an empty file.
QByteArray MoveRecordBytes(const QList<QStringList>& rows);
