// SPDX-License-Identifier: GPL-3.0-or-later

#include "files/moverecordfile.h"

#include "files/codec.h"

QByteArray MoveRecordBytes(const TMoveRecord& record)
{
    const QString separator = QStringLiteral(" | ");
    QString text;
    for (const TRecordRow& row : record) {
        text += QString::fromStdString(row.Caption) + separator + QString::fromStdString(row.White)
            + separator;
        if (row.Black)
            text += QString::fromStdString(*row.Black) + separator;
        text += QStringLiteral("\r\n");
    }
    return toCp1251(text);
}
