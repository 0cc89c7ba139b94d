// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "game/ioerror.h"

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <optional>

// An INI file as its bytes, Windows-1251 text. Reading looks values up by
// section and key; writing changes one key line, or adds one, and keeps every
// other byte of the file as it was, so that a file the user edited by hand
// keeps its comments, its other sections and its line ends.
//
// How the lines are read:
// - A line ends at LF; a CR before the LF belongs to the line end. The file's
//   line end (CRLF or LF) is the one of its first line; a file without any
//   gets CRLF.
// - Blanks are spaces, tabs and stray CRs. "[name]" after optional blanks is a
//   section header; the name is the text up to the first "]" with its blanks
//   trimmed, and whatever follows the "]" is ignored.
// - A line whose first non-blank character is ";" is a comment.
// - Any other line with a "=" is a key line: the key is the text before the
//   first "=", the value the text after it, both with the blanks at their
//   ends trimmed ("  ServerPort = 2000 " is the key ServerPort with the value
//   2000). A line with an empty key, and any other line, is kept and ignored.
// - Section and key names match without regard to ASCII case. Only the first
//   section of a name counts, and in it the first line of a key, for reading
//   and for writing alike; key lines before the first section belong to none.
class TIniFile
{
public:
    TIniFile() = default;

    static TIniFile fromBytes(QByteArray bytes);
    // The file at `path`; one that is missing or cannot be read is empty.
    static TIniFile load(const QString& path);
    // Reads the file at `path` into *ini: a missing file is an empty one, a
    // file that exists but cannot be read is the error returned, so that a
    // writer never replaces what it could not see.
    static std::optional<TIoError> tryLoad(const QString& path, TIniFile* ini);

    const QByteArray& toBytes() const { return m_bytes; }

    QString readString(const QString& section, const QString& key, const QString& defaultValue) const;
    // A decimal or hexadecimal ("0x", "$") signed 32-bit value; anything
    // else, and a missing key, gives the default.
    std::int32_t readInteger(const QString& section, const QString& key, std::int32_t defaultValue) const;

    // Writes the value in place of the key's old one; the blanks around it
    // and the rest of the line stay. A missing key is added after the last
    // key line of its section (after the header when it has none), a missing
    // section at the end of the file. A line break in the value would split
    // the line, so CR and LF are written as spaces.
    void writeString(const QString& section, const QString& key, const QString& value);
    void writeInteger(const QString& section, const QString& key, std::int32_t value);

private:
    explicit TIniFile(QByteArray bytes)
        : m_bytes(std::move(bytes))
    {
    }

    QByteArray m_bytes;
};
