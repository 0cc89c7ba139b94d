/*
 * Converts text to windows-1251 bytes and back; toCp1251 can tell through ok whether the encoding
 * went without error, while fromCp1251 returns just the text.
 */
#include "net/codec.h"

#include <QStringDecoder>
#include <QStringEncoder>

namespace
{
constexpr const char* kCodePage = "windows-1251";
}

QByteArray toCp1251(const QString& text, bool* ok)
{
    QStringEncoder encoder(kCodePage, QStringConverter::Flag::Default);
    QByteArray bytes = encoder.encode(text);
    if (ok)
        *ok = encoder.isValid() && !encoder.hasError();
    return bytes;
}

QString fromCp1251(const QByteArray& bytes)
{
    QStringDecoder decoder(kCodePage);
    return decoder.decode(bytes);
}
