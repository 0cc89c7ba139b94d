// SPDX-License-Identifier: GPL-3.0-or-later

#include "files/chatrtf.h"

#include "files/codec.h"

#include <QHash>

#include <array>

namespace
{

constexpr quint32 kBlack = 0x000000;

// The Windows-1251 byte of each UTF-16 unit that has one above ASCII, 0 for
// the rest. Built once from the codec, so the two never disagree.
const std::array<unsigned char, 0x10000>& cp1251Bytes()
{
    static const std::array<unsigned char, 0x10000> table = [] {
        std::array<unsigned char, 0x10000> bytes {};
        for (int b = 0x80; b <= 0xff; ++b) {
            const QString decoded = fromCp1251(QByteArray(1, static_cast<char>(b)));
            if (decoded.size() != 1)
                continue;
            const char16_t unit = decoded[0].unicode();
            // Unassigned bytes decode to a replacement or a C1 control;
            // neither is written as a code page byte.
            if (unit < 0xa0 || unit == 0xfffd)
                continue;
            bytes[unit] = static_cast<unsigned char>(b);
        }
        return bytes;
    }();
    return table;
}

void appendHex(QByteArray& out, unsigned char byte)
{
    static constexpr char kDigits[] = "0123456789abcdef";
    out += "\\'";
    out += kDigits[byte >> 4];
    out += kDigits[byte & 0xf];
}

// Text escaped for RTF: the three special characters behind a backslash,
// code page letters as \'xx, other Unicode as \uN? (N the signed UTF-16
// unit, "?" the fallback that older readers show instead).
void appendText(QByteArray& out, const QString& text)
{
    const auto& bytes = cp1251Bytes();
    for (const QChar c : text) {
        const char16_t unit = c.unicode();
        if (unit == '\\' || unit == '{' || unit == '}') {
            out += '\\';
            out += static_cast<char>(unit);
        } else if (unit == '\t') {
            out += "\\tab ";
        } else if (unit < 0x20 || unit == 0x7f) {
            out += ' ';
        } else if (unit < 0x80) {
            out += static_cast<char>(unit);
        } else if (const unsigned char byte = bytes[unit]) {
            appendHex(out, byte);
        } else {
            out += "\\u";
            out += QByteArray::number(static_cast<qint16>(unit));
            out += '?';
        }
    }
}

} // namespace

QByteArray ChatLogRtf(const QList<TChatLogLine>& lines, const QString& fontFamily, int pointSize)
{
    // Black is always the first colour, whether used or not; the others
    // follow in the order they first appear.
    QList<quint32> colours {kBlack};
    QHash<quint32, int> colourIndex {{kBlack, 0}};
    for (const TChatLogLine& line : lines) {
        const quint32 rgb = line.Colour & 0xffffff;
        if (!colourIndex.contains(rgb)) {
            colourIndex.insert(rgb, int(colours.size()));
            colours.append(rgb);
        }
    }

    QByteArray out;
    qsizetype estimate = 256;
    for (const TChatLogLine& line : lines)
        estimate += line.Text.size() * 2 + 24;
    out.reserve(estimate);

    out += "{\\rtf1\\ansi\\ansicpg1251\\deff0{\\fonttbl{\\f0\\fnil\\fcharset204 ";
    QString family = fontFamily;
    // A semicolon would end the font's entry early.
    family.remove(QLatin1Char(';'));
    appendText(out, family);
    out += ";}}\r\n{\\colortbl;";
    for (const quint32 rgb : colours) {
        out += "\\red" + QByteArray::number((rgb >> 16) & 0xff);
        out += "\\green" + QByteArray::number((rgb >> 8) & 0xff);
        out += "\\blue" + QByteArray::number(rgb & 0xff) + ';';
    }
    out += "}\r\n\\viewkind4\\uc1\\pard\\f0\\fs";
    out += QByteArray::number(2 * (pointSize > 0 ? pointSize : 10));
    out += "\r\n";

    // Colour 0 of the table is the reader's default; ours start at 1.
    for (const TChatLogLine& line : lines) {
        out += "\\cf";
        out += QByteArray::number(colourIndex.value(line.Colour & 0xffffff) + 1);
        out += line.Bold ? "\\b " : "\\b0 ";
        appendText(out, line.Text);
        out += "\\par\r\n";
    }
    out += "}\r\n";
    return out;
}
