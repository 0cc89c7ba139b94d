// SPDX-License-Identifier: GPL-3.0-or-later

// Any bytes at all as a settings file: reading them and giving them back
// changes nothing, and writing the settings keeps every line that is
// not one of their keys, in order, byte for byte.

#include "files/codec.h"
#include "files/inifile.h"
#include "files/settingsfile.h"

#include <QByteArray>
#include <QList>

#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace
{

void check(bool ok, const char* what)
{
    if (!ok) {
        std::fprintf(stderr, "fuzz_ini: %s\n", what);
        std::abort();
    }
}

// The lines of a file, each with its line end (LF or CR LF); the last one
// may have none.
QList<QByteArray> linesOf(const QByteArray& bytes)
{
    QList<QByteArray> lines;
    qsizetype start = 0;
    while (start < bytes.size()) {
        const qsizetype lf = bytes.indexOf('\n', start);
        const qsizetype end = lf < 0 ? bytes.size() : lf + 1;
        lines << bytes.mid(start, end - start);
        start = end;
    }
    return lines;
}

bool isBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\r';
}

QByteArray trimmedBlanks(QByteArray text)
{
    while (!text.isEmpty() && isBlank(text.front()))
        text.remove(0, 1);
    while (!text.isEmpty() && isBlank(text.back()))
        text.chop(1);
    return text;
}

// A line that sets one of our keys, in whatever section: writing may
// change it.
bool setsOurKey(const QByteArray& line)
{
    const qsizetype equals = line.indexOf('=');
    if (equals < 0)
        return false;
    const QByteArray key = trimmedBlanks(line.left(equals)).toLower();
    return key == "serveraddress" || key == "serverport" || key == "clientport" || key == "serverside"
        || key == "openrouterport";
}

bool isOurHeader(const QByteArray& line)
{
    return line == "[Net]\r\n" || line == "[Net]\n";
}

// `after` is `before` with lines that set our keys changed and lines of our
// keys (and our section's header) added. An added line ends with the file's
// line end, a changed one keeps its own, and only the last line of `before`
// may gain one.
void checkLinesKept(const QByteArray& before, const QByteArray& after)
{
    const qsizetype firstLf = before.indexOf('\n');
    const QByteArray lineEnd = firstLf == 0 || (firstLf > 0 && before[firstLf - 1] != '\r') ? "\n" : "\r\n";
    const QList<QByteArray> old = linesOf(before);
    const QList<QByteArray> now = linesOf(after);
    qsizetype j = 0;
    qsizetype oursBefore = 0;
    qsizetype oursOtherEnd = 0; // lines of ours whose line end is not the file's
    qsizetype added = 0;
    qsizetype addedOtherEnd = 0;
    for (qsizetype i = 0; i < old.size(); ++i) {
        const QByteArray& line = old[i];
        if (setsOurKey(line)) {
            ++oursBefore;
            oursOtherEnd += !line.endsWith(lineEnd);
            continue;
        }
        const bool unended = !line.endsWith('\n');
        for (;; ++j) {
            check(j < now.size(), "a line of the file is lost or out of order");
            const QByteArray& candidate = now[j];
            if (candidate == line || (unended && candidate == line + lineEnd))
                break;
            check(setsOurKey(candidate) || isOurHeader(candidate), "a line that is not ours was added");
            addedOtherEnd += !candidate.endsWith(lineEnd);
            ++added;
        }
        ++j;
    }
    for (; j < now.size(); ++j) {
        check(setsOurKey(now[j]) || isOurHeader(now[j]), "a line that is not ours was added at the end");
        addedOtherEnd += !now[j].endsWith(lineEnd);
        ++added;
    }
    check(added <= oursBefore + 6, "more lines than the five keys and a header were added");
    check(addedOtherEnd <= oursOtherEnd, "an added line has another line end than the file");
}

// What a value reads as once written: in Windows-1251, with line breaks as
// spaces, without the blanks at its ends.
QString asWritten(const QString& value)
{
    QByteArray bytes = toCp1251(value);
    for (char& c : bytes)
        if (c == '\r' || c == '\n')
            c = ' ';
    return fromCp1251(trimmedBlanks(bytes));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QByteArray input(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    TIniFile ini = TIniFile::fromBytes(input);
    const TNetSettings read = ReadNetSettings(ini);
    check(ini.toBytes() == input, "reading changed the bytes");

    // Change every value, so that each key is replaced or added.
    TNetSettings changed;
    changed.ServerAddress = read.ServerAddress + QStringLiteral("-1");
    changed.ServerPort = read.ServerPort ^ 0x5a5a;
    changed.ClientPort = static_cast<std::int32_t>(static_cast<std::uint32_t>(read.ClientPort) + 1u);
    changed.ServerSide = read.ServerSide == 1 ? 0 : 1;
    changed.OpenRouterPort = !read.OpenRouterPort;
    WriteNetSettings(ini, changed);
    const QByteArray output = ini.toBytes();
    checkLinesKept(input, output);

    const TNetSettings back = ReadNetSettings(ini);
    check(back.ServerPort == changed.ServerPort && back.ClientPort == changed.ClientPort
            && back.ServerSide == changed.ServerSide && back.OpenRouterPort == changed.OpenRouterPort,
        "a number written does not read back");
    check(back.ServerAddress == asWritten(changed.ServerAddress), "the address written does not read back");

    // Once written, saving what is read changes nothing.
    WriteNetSettings(ini, back);
    check(ini.toBytes() == output, "writing the settings read changed the file");
    return 0;
}
