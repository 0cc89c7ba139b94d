// SPDX-License-Identifier: GPL-3.0-or-later

#include "files/settingsfile.h"

#include "files/inifile.h"
#include "files/integer.h"
#include "files/replacefile.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryFile>
#include <QUrl>

#include <algorithm>

namespace
{

// Translates between the text of the settings file and the typed settings, picks the folder the
// file lives in, and checks ports and addresses typed by the user. The readers and writers work on
// a TIniFile already in memory and do no file access themselves. Saving goes through
// UpdateSettingsFile, which loads the file, lets a callback change it and replaces it whole, so a
// callback needs to touch just its own keys. The parsers return the accepted value, or nothing
// together with a message for the user.
const QString kSection = QStringLiteral("Net");
const QString kServerAddress = QStringLiteral("ServerAddress");
const QString kServerPort = QStringLiteral("ServerPort");
const QString kClientPort = QStringLiteral("ClientPort");
const QString kServerSide = QStringLiteral("ServerSide");
const QString kOpenRouterPort = QStringLiteral("OpenRouterPort");
const QString kPeerMoveSound = QStringLiteral("PeerMoveSound");
const QString kFileName = QStringLiteral("Burmony.ini");
const QString kViewSection = QStringLiteral("View");
const QString kShowLastMove = QStringLiteral("ShowLastMove");
const QString kScale = QStringLiteral("Scale");

QString inFolder(const QString& folder, const QString& name)
{
    return QDir(folder).filePath(name);
}

// What the user typed, short enough to quote in a message box.
QString quoted(const QString& text)
{
    // Counted in UTF-16 units: a text of 20 is shown whole, one of 21 is cut to its first 20 and
    // an ellipsis.
    constexpr qsizetype kLongest = 20;
    const QString shown = text.size() > kLongest ? text.left(kLongest) + QStringLiteral("…") : text;
    return QStringLiteral("«%1»").arg(shown);
}

bool isDigit(QChar c)
{
    // QChar::isDigit would also accept the decimal digits of other scripts, so the range is
    // compared directly.
    return c >= QLatin1Char('0') && c <= QLatin1Char('9');
}

bool isHexDigit(QChar c)
{
    return isDigit(c) || (c >= QLatin1Char('a') && c <= QLatin1Char('f'))
        || (c >= QLatin1Char('A') && c <= QLatin1Char('F'));
}

// Written as an integer, whether or not it fits in 32 bits.
bool looksLikeInteger(QStringView text)
{
    // One sign comes off before the prefix, so "-0x1F" and "+$1F" count as integers. "--5" is left
    // as "-5", whose hyphen then fails the digit test.
    if (text.startsWith(QLatin1Char('-')) || text.startsWith(QLatin1Char('+')))
        text = text.mid(1);
    bool hex = true;
    if (text.startsWith(QLatin1Char('$')))
        text = text.mid(1);
    else if (text.startsWith(QLatin1String("0x"), Qt::CaseInsensitive))
        text = text.mid(2);
    else
        hex = false;
    // std::all_of is true for an empty range; without the first test a bare "-", "$" or "0x" would
    // pass as a number.
    return !text.isEmpty() && std::all_of(text.begin(), text.end(), hex ? isHexDigit : isDigit);
}

bool allDigits(QStringView text)
{
    return !text.isEmpty() && std::all_of(text.begin(), text.end(), isDigit);
}

// Four decimal numbers 0..255 between dots, without leading zeros, which
// some readers take for octal.
bool isDottedIPv4(const QString& text)
{
    // Empty parts are kept, so "1..2.3" gives four parts and fails on the empty one, while
    // "1.2.3.4." gives five.
    const QStringList parts = text.split(QLatin1Char('.'));
    if (parts.size() != 4)
        return false;
    for (const QString& part : parts) {
        // The limit of three digits also keeps toInt below within range. "0" passes because the
        // leading zero rule starts at two digits; "04" does not.
        if (!allDigits(part) || part.size() > 3 || (part.size() > 1 && part.startsWith(QLatin1Char('0'))))
            return false;
        if (part.toInt() > 255)
            return false;
    }
    return true;
}

bool isHostLabel(QStringView label)
{
    // An empty label comes from two dots in a row or a dot at either end, so "host." is refused.
    if (label.isEmpty() || label.size() > 63)
        return false;
    if (label.startsWith(QLatin1Char('-')) || label.endsWith(QLatin1Char('-')))
        return false;
    return std::all_of(label.begin(), label.end(), [](QChar c) {
        return isDigit(c) || (c >= QLatin1Char('a') && c <= QLatin1Char('z'))
            || (c >= QLatin1Char('A') && c <= QLatin1Char('Z')) || c == QLatin1Char('-');
    });
}

// An IPv6 address, with or without the brackets that set it apart from a
// port in other programs.
bool isIPv6Literal(const QString& text)
{
    QString inner = text;
    if (inner.startsWith(QLatin1Char('[')) && inner.endsWith(QLatin1Char(']')))
        inner = inner.mid(1, inner.size() - 2);
    // QUrl takes plain names and IPv4 addresses as hosts too; the colon is what limits this check
    // to IPv6.
    if (!inner.contains(QLatin1Char(':')))
        return false;
    QUrl url;
    url.setHost(inner, QUrl::StrictMode);
    return url.isValid() && !url.host().isEmpty();
}

// A name that ends in a number would read as a mistyped address.
bool isHostName(const QString& text)
{
    if (text.isEmpty() || text.size() > 253)
        return false;
    const QStringList labels = text.split(QLatin1Char('.'));
    return std::all_of(labels.begin(), labels.end(), [](const QString& l) { return isHostLabel(l); })
        && !allDigits(labels.last());
}

} // namespace

TNetSettings ReadNetSettings(const TIniFile& ini)
{
    // The fallback for each key comes from a default-constructed struct, so the defaults are
    // stated once, in the header.
    const TNetSettings defaults;
    TNetSettings settings;
    settings.ServerAddress = ini.readString(kSection, kServerAddress, defaults.ServerAddress);
    settings.ServerPort = ini.readInteger(kSection, kServerPort, defaults.ServerPort);
    settings.ClientPort = ini.readInteger(kSection, kClientPort, defaults.ClientPort);
    settings.ServerSide = ini.readInteger(kSection, kServerSide, defaults.ServerSide);
    // A number such as 2 reads as on and is written back as 1 by WriteNetSettings.
    settings.OpenRouterPort = ini.readInteger(kSection, kOpenRouterPort, defaults.OpenRouterPort) != 0;
    settings.PeerMoveSound = ini.readInteger(kSection, kPeerMoveSound, defaults.PeerMoveSound) != 0;
    return settings;
}

void WriteNetSettings(TIniFile& ini, const TNetSettings& settings)
{
    ini.writeString(kSection, kServerAddress, settings.ServerAddress);
    ini.writeInteger(kSection, kServerPort, settings.ServerPort);
    ini.writeInteger(kSection, kClientPort, settings.ClientPort);
    ini.writeInteger(kSection, kServerSide, settings.ServerSide);
    // No value can hold a line end: this default tells a missing key.
    const QString missing = QStringLiteral("\n");
    // An option that is off must still be written when its key exists; otherwise an old 1 would
    // stay in the file and turn it on again at the next read.
    if (settings.OpenRouterPort || ini.readString(kSection, kOpenRouterPort, missing) != missing)
        ini.writeInteger(kSection, kOpenRouterPort, settings.OpenRouterPort ? 1 : 0);
    if (settings.PeerMoveSound || ini.readString(kSection, kPeerMoveSound, missing) != missing)
        ini.writeInteger(kSection, kPeerMoveSound, settings.PeerMoveSound ? 1 : 0);
}

TInternetSettings ReadInternetSettings(const TIniFile& ini)
{
    const QString section = QStringLiteral("Internet");
    const TInternetSettings defaults;
    TInternetSettings settings;
    settings.Meeting = ini.readString(section, QStringLiteral("Meeting"), defaults.Meeting);
    settings.Stun = ini.readString(section, QStringLiteral("Stun"), defaults.Stun);
    settings.Turn = ini.readString(section, QStringLiteral("Turn"), defaults.Turn);
    return settings;
}

TNetSettings LoadNetSettingsFile(const QString& path)
{
    return ReadNetSettings(TIniFile::load(path));
}

std::optional<TIoError> UpdateSettingsFile(const QString& path, const std::function<void(TIniFile&)>& change)
{
    TIniFile ini;
    // Returning before `change` runs matters: going on with an empty TIniFile would replace the
    // user's file with little more than the keys just written.
    if (const std::optional<TIoError> error = TIniFile::tryLoad(path, &ini))
        return error;
    change(ini);
    // A missing folder shows up as the failure to create the file in it.
    QDir().mkpath(QFileInfo(path).absolutePath());
    // An empty result means success; otherwise the caller gets the error of the step that failed.
    return WriteFileReplacing(path, ini.toBytes());
}

std::optional<TIoError> SaveNetSettingsFile(const QString& path, const TNetSettings& settings)
{
    // Capturing by reference is enough, since the callback runs before UpdateSettingsFile returns.
    return UpdateSettingsFile(path, [&](TIniFile& ini) { WriteNetSettings(ini, settings); });
}

bool ReadShowLastMove(const TIniFile& ini)
{
    // Stricter than the switches of the "Net" section: there 2 means on, here it means off.
    return ini.readInteger(kViewSection, kShowLastMove, 0) == 1;
}

void WriteShowLastMove(TIniFile& ini, bool on)
{
    ini.writeInteger(kViewSection, kShowLastMove, on ? 1 : 0);
}

std::optional<int> ReadScale(const TIniFile& ini)
{
    // 0 can serve as the default because it is not in kScales, so a missing key ends as no choice,
    // just as 110 does.
    const int percent = ini.readInteger(kViewSection, kScale, 0);
    if (std::find(std::begin(kScales), std::end(kScales), percent) == std::end(kScales))
        return std::nullopt;
    return percent;
}

void WriteScale(TIniFile& ini, int percent)
{
    // The value is not checked here; one outside kScales would be read back by ReadScale as no
    // choice.
    ini.writeInteger(kViewSection, kScale, percent);
}

QString SettingsReadPath(
    const QString& exeDir, const QString& configDir, const std::function<bool(const QString&)>& writable)
{
    const QString besideProgram = inFolder(exeDir, kFileName);
    // This comes first, so a copy in the configuration folder is ignored while the program's
    // folder can be written.
    if (writable(exeDir))
        return besideProgram;
    const QString own = inFolder(configDir, kFileName);
    // The path beside the program is returned even if no file is there. Once a save to
    // SettingsWritePath has created the user's own copy, that copy is chosen.
    return QFileInfo::exists(own) ? own : besideProgram;
}

QString SettingsWritePath(
    const QString& exeDir, const QString& configDir, const std::function<bool(const QString&)>& writable)
{
    return inFolder(writable(exeDir) ? exeDir : configDir, kFileName);
}

std::optional<std::int32_t> ParsePort(const QString& text, QString* error)
{
    const QString typed = text.trimmed();
    const QString range = QStringLiteral("Порт должен быть числом от 1 до 65535.");
    QString why;
    const std::optional<std::int32_t> port = ParseInt32(typed);
    if (port && *port >= 1 && *port <= 65535)
        return port;
    // Three reasons are told apart: nothing typed, an integer out of range, and no integer at all.
    // "70000" parses but is out of range; a row of digits too long for 32 bits gets the same
    // message through looksLikeInteger; "abc" is quoted back.
    if (typed.isEmpty())
        why = QStringLiteral("Порт не указан. ") + range;
    else if (port || looksLikeInteger(typed))
        why = range;
    else
        why = quoted(typed) + QStringLiteral(" — не целое число. ") + range;
    // On success *error is left as it was, so the caller must judge by the returned value and not
    // by the text.
    if (error)
        *error = why;
    return std::nullopt;
}

std::optional<QString> ParseServerAddress(const QString& text, QString* error)
{
    const QString typed = text.trimmed();
    // The text is returned as typed apart from the trimmed blanks, so "[::1]" keeps its brackets.
    if (isDottedIPv4(typed) || isHostName(typed) || isIPv6Literal(typed))
        return typed;
    if (error)
        *error = QStringLiteral("Адрес сервера должен быть IPv4- или IPv6-адресом (например, 192.168.0.1 "
                                "или 2001:db8::2) или именем компьютера.");
    return std::nullopt;
}
