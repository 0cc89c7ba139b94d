// SPDX-License-Identifier: GPL-3.0-or-later

#include "files/inifile.h"

#include "files/codec.h"
#include "files/integer.h"

#include <QFile>

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace
{

// Treats an INI file as one byte array and finds things in it by offset, so that an edit touches
// just the bytes it must. TLineReader cuts the bytes into lines, classify says what each line is,
// and lookup walks them to find a key or the place where it would go. Reads copy the value's span
// out; writes replace that span or insert a line at the offset found. Offsets hold until the bytes
// change, so a write does one lookup and then one edit based on it. Names and values pass through
// Windows-1251 on the way in and out.
bool isBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\r';
}

// Bytes from 0x80 up pass unchanged, so Cyrillic letters in names match byte for byte, case
// included.
char foldAscii(char c)
{
    return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c;
}

// A byte range of the file.
struct TSpan {
    // Half-open: End is one past the last byte, and Begin == End is an empty span that still marks
    // a place.
    qsizetype Begin = 0;
    qsizetype End = 0;
};

enum class TLineKind { Other, Section, Key };

// One line: where its text and its line end lie, and what the text is.
struct TLine {
    TSpan Text;
    qsizetype End = 0; // past the line end; Text.End when the file ends without one
    TLineKind Kind = TLineKind::Other;
    TSpan Name; // the section's name or the key
    TSpan Value; // a key line's value
};

// A span of blanks alone comes back empty, with Begin moved up to End; classify corrects for this
// where the place of an empty value matters.
TSpan trimmed(const char* data, TSpan span)
{
    while (span.Begin < span.End && isBlank(data[span.Begin]))
        ++span.Begin;
    while (span.End > span.Begin && isBlank(data[span.End - 1]))
        --span.End;
    return span;
}

const char* find(const char* data, TSpan span, char c)
{
    return static_cast<const char*>(std::memchr(data + span.Begin, c, size_t(span.End - span.Begin)));
}

// Expects a freshly reset line with Text set: the early returns leave Kind at Other, which lookup
// passes over.
void classify(const char* data, TLine& line)
{
    const TSpan text = trimmed(data, line.Text);
    if (text.Begin == text.End)
        return;
    if (data[text.Begin] == '[') {
        // Without a "]" the line is no header and falls through to the key test, so "[a=b" is a
        // key line with the key "[a".
        if (const char* close = find(data, {text.Begin + 1, text.End}, ']')) {
            line.Kind = TLineKind::Section;
            line.Name = trimmed(data, {text.Begin + 1, close - data});
            return;
        }
    }
    if (data[text.Begin] == ';')
        return;
    const char* equals = find(data, text, '=');
    if (!equals)
        return;
    const qsizetype at = equals - data;
    line.Name = trimmed(data, {text.Begin, at});
    if (line.Name.Begin == line.Name.End)
        return;
    line.Kind = TLineKind::Key;
    line.Value = trimmed(data, {at + 1, line.Text.End});
    // Puts an empty value right behind the "=", not behind the blanks that follow. For "Port=  "
    // the span is {5, 5}, so writing 2000 gives "Port=2000  ".
    if (line.Value.Begin == line.Value.End)
        line.Value = {at + 1, at + 1};
}

// The lines of a file, one at a time.
class TLineReader
{
public:
    // Keeps a bare pointer into the bytes: they must outlive the reader and stay unchanged while
    // it is in use.
    explicit TLineReader(const QByteArray& bytes)
        : m_data(bytes.constData())
        , m_size(bytes.size())
    {
    }

    bool next(TLine& line)
    {
        // A file that ends with LF stops here, with no extra empty line after it.
        if (m_pos >= m_size)
            return false;
        // The caller passes the same TLine each time, so what the previous line left in it must
        // go.
        line = TLine {};
        line.Text.Begin = m_pos;
        const char* lf = find(m_data, {m_pos, m_size}, '\n');
        if (lf) {
            // For "a=1\r\n" the LF is at 4: End becomes 5 and Text.End 4, then the CR moves
            // Text.End back to 3. The test against Text.Begin keeps an empty line from looking at
            // the byte before it.
            line.End = lf - m_data + 1;
            line.Text.End = line.End - 1;
            if (line.Text.End > line.Text.Begin && m_data[line.Text.End - 1] == '\r')
                --line.Text.End;
        } else {
            line.End = line.Text.End = m_size;
        }
        m_pos = line.End;
        classify(m_data, line);
        return true;
    }

private:
    const char* m_data;
    qsizetype m_size;
    qsizetype m_pos = 0;
};

bool sameName(const QByteArray& bytes, TSpan span, const QByteArray& name)
{
    if (span.End - span.Begin != name.size())
        return false;
    const char* data = bytes.constData() + span.Begin;
    for (qsizetype i = 0; i < name.size(); ++i)
        if (foldAscii(data[i]) != foldAscii(name[i]))
            return false;
    return true;
}

// Where a key is, or where it would go.
struct TLookup {
    bool SectionFound = false;
    bool KeyFound = false;
    TLine Key; // when KeyFound
    TLine Last; // when SectionFound: the section's last key line, or its header
};

// Returns either the key's line or, in Last, the line behind which a new key belongs. Key lines
// met before the section is found are skipped.
TLookup lookup(const QByteArray& bytes, const QByteArray& section, const QByteArray& key)
{
    TLookup found;
    TLineReader reader(bytes);
    TLine line;
    while (reader.next(line)) {
        if (line.Kind == TLineKind::Section) {
            if (found.SectionFound)
                break; // only the first section of the name counts
            if (sameName(bytes, line.Name, section)) {
                found.SectionFound = true;
                found.Last = line;
            }
        } else if (line.Kind == TLineKind::Key && found.SectionFound) {
            if (sameName(bytes, line.Name, key)) {
                found.KeyFound = true;
                found.Key = line;
                break;
            }
            // Comments and blank lines do not move Last, so a new key goes directly behind the
            // last key and ahead of any comments that close the section.
            found.Last = line;
        }
    }
    return found;
}

QByteArray lineEndOf(const QByteArray& bytes)
{
    const qsizetype lf = bytes.indexOf('\n');
    // The test for 0 comes first because a file that starts with LF has no byte before it to look
    // at.
    if (lf == 0 || (lf > 0 && bytes[lf - 1] != '\r'))
        return QByteArrayLiteral("\n");
    return QByteArrayLiteral("\r\n");
}

// Replaces line breaks after encoding, one byte for one byte. Characters the code page lacks are
// already "?" by then.
QByteArray valueBytes(const QString& value)
{
    QByteArray bytes = toCp1251(value);
    for (char& c : bytes)
        if (c == '\r' || c == '\n')
            c = ' ';
    return bytes;
}

} // namespace

TIniFile TIniFile::fromBytes(QByteArray bytes)
{
    return TIniFile(std::move(bytes));
}

TIniFile TIniFile::load(const QString& path)
{
    TIniFile ini;
    // The error is dropped here: a caller that means to write the file back needs tryLoad to tell
    // an unreadable file from a missing one.
    if (tryLoad(path, &ini))
        return {};
    return ini;
}

std::optional<TIoError> TIniFile::tryLoad(const QString& path, TIniFile* ini)
{
    *ini = TIniFile();
    const int fd = open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        // ENOTDIR means that a part of the path is not a folder, so there is no such file either.
        if (errno == ENOENT || errno == ENOTDIR)
            return std::nullopt;
        return TIoError {TIoStep::Open, errno};
    }
    QByteArray bytes;
    char buffer[65536];
    for (;;) {
        const ssize_t got = read(fd, buffer, sizeof buffer);
        if (got < 0) {
            if (errno == EINTR)
                continue;
            // Saved before close, which may set errno itself.
            const int error = errno;
            close(fd);
            return TIoError {TIoStep::Read, error};
        }
        if (got == 0)
            break;
        bytes.append(buffer, got);
    }
    close(fd);
    // Handed over once the end of the file is reached, so a read that fails halfway leaves *ini
    // empty and not cut short.
    ini->m_bytes = std::move(bytes);
    return std::nullopt;
}

QString TIniFile::readString(const QString& section, const QString& key, const QString& defaultValue) const
{
    const TLookup found = lookup(m_bytes, toCp1251(section), toCp1251(key));
    // The default stands for a missing key; a key with nothing after its "=" gives an empty
    // string.
    if (!found.KeyFound)
        return defaultValue;
    const TSpan value = found.Key.Value;
    return fromCp1251(m_bytes.mid(value.Begin, value.End - value.Begin));
}

std::int32_t TIniFile::readInteger(
    const QString& section, const QString& key, std::int32_t defaultValue) const
{
    const QString text = readString(section, key, QString());
    // A missing key arrives here as empty text, which does not parse, so it takes the default the
    // same way a malformed number does.
    return ParseInt32(text).value_or(defaultValue);
}

void TIniFile::writeString(const QString& section, const QString& key, const QString& value)
{
    const QByteArray sectionName = toCp1251(section);
    const QByteArray keyName = toCp1251(key);
    const TLookup found = lookup(m_bytes, sectionName, keyName);
    if (found.KeyFound) {
        const TSpan old = found.Key.Value;
        m_bytes.replace(old.Begin, old.End - old.Begin, valueBytes(value));
        return;
    }

    const QByteArray lineEnd = lineEndOf(m_bytes);
    const QByteArray keyLine = keyName + '=' + valueBytes(value) + lineEnd;
    if (found.SectionFound) {
        const TLine& last = found.Last;
        // In "[A]\nx=1" the last line has no line end, so End equals Text.End (7). The line end
        // then goes in front of the new key, or the result would read "x=1y=2".
        const bool ended = last.End > last.Text.End;
        m_bytes.insert(last.End, ended ? keyLine : lineEnd + keyLine);
        return;
    }
    // Closes an unfinished last line so that the header starts a line of its own; an empty file
    // gets no blank line at its top.
    if (!m_bytes.isEmpty() && !m_bytes.endsWith('\n'))
        m_bytes += lineEnd;
    m_bytes += '[' + sectionName + ']' + lineEnd + keyLine;
}

void TIniFile::writeInteger(const QString& section, const QString& key, std::int32_t value)
{
    writeString(section, key, QString::number(value));
}
