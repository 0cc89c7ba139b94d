/*
 * Replaces whole files and turns the rows of the move record into bytes. The two functions are
 * independent: one knows nothing of the record's format, the other nothing of files.
 */
#include "ui/savefile.h"

#include "net/codec.h"
#include "ui/failure.h"

#include <QDir>
#include <QSaveFile>

void writeFileReplacing(const QString& path, const QByteArray& bytes)
{
    QSaveFile file(path);
    auto fail = [&] {
        // Read before cancelling, so that the reason reported is that of the failed step. The
        // throw below means nothing after a call to fail() runs.
        const QString reason = file.errorString();
        file.cancelWriting();
        throw RuntimeError(
            QStringLiteral("Не удалось записать файл %1.\n%2").arg(QDir::toNativeSeparators(path), reason));
    };
    if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
        fail();
    if (file.write(bytes) != bytes.size())
        fail();
    if (!file.commit())
        fail();
}

QByteArray MoveRecordBytes(const QList<QStringList>& rows)
{
    const QString separator = QStringLiteral(" | ");
    const QString lineEnd = QStringLiteral("\r\n");
    QString text;
    for (const QStringList& row : rows) {
        // The caption, then each entry on a line of its own; the line
        // breaks then become separators.
        QString line = row.value(0) + separator;
        for (qsizetype i = 1; i < row.size(); ++i)
            line += row[i] + lineEnd;
        // A row of "1", "e2", "e4" is by now "1 | e2", CR LF, "e4", CR LF, and becomes "1 | e2 |
        // e4 | ". A line break inside an entry is replaced too, so a row stays on one line.
        line.replace(lineEnd, separator);
        text += line + lineEnd;
    }
    return toCp1251(text);
}
