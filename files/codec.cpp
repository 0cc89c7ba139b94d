// SPDX-License-Identifier: GPL-3.0-or-later

#include "files/codec.h"

#include <QHash>
#include <QStringDecoder>

namespace
{

constexpr const char* kCodePage = "windows-1251";

// Windows-1251 for every character it holds, built once from the code
// page's own table: a character missing here becomes '?'.
const QHash<char16_t, char>& encodingTable()
{
    static const QHash<char16_t, char> table = [] {
        QHash<char16_t, char> t;
        QStringDecoder decoder(kCodePage);
        for (int byte = 0; byte < 256; ++byte) {
            const char c = static_cast<char>(byte);
            const QString decoded = decoder.decode(QByteArrayView(&c, 1));
            if (decoded.size() == 1 && decoded[0] != QChar::ReplacementCharacter)
                t.insert(decoded[0].unicode(), c);
        }
        return t;
    }();
    return table;
}

bool isAscii(QByteArrayView bytes)
{
    for (const char c : bytes) {
        if (static_cast<unsigned char>(c) >= 0x80)
            return false;
    }
    return true;
}

} // namespace

// ASCII is the same in Windows-1251, and most text that crosses a boundary
// (the settings file, moves on the wire) is nothing else: the code page's
// converter is only loaded for the first text that needs it.
QByteArray toCp1251(const QString& text, bool* ok)
{
    QByteArray bytes;
    bytes.reserve(text.size());
    bool all = true;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t unit = text[i].unicode();
        if (unit < 0x80) {
            bytes.append(static_cast<char>(unit));
            continue;
        }
        const QHash<char16_t, char>& table = encodingTable();
        const auto found = table.constFind(unit);
        if (found != table.constEnd()) {
            bytes.append(*found);
            continue;
        }
        all = false;
        bytes.append('?');
        // One '?' for a character outside the Basic Multilingual Plane too.
        if (QChar::isHighSurrogate(unit) && i + 1 < text.size() && text[i + 1].isLowSurrogate())
            ++i;
    }
    if (ok)
        *ok = all;
    return bytes;
}

QString fromCp1251(const QByteArray& bytes)
{
    if (isAscii(bytes))
        return QString::fromLatin1(bytes);
    QStringDecoder decoder(kCodePage);
    return decoder.decode(bytes);
}
