// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "files/replacefile.h"
#include "game/ioerror.h"

#include <QString>

#include <cstdint>
#include <functional>
#include <optional>

class TIniFile;

// The four settings of network play: the server a client connects to, the
// port a server listens on, the port a client connects to, and the server's
// colour (1: the server plays White, 0: Black); and the option that has a
// server ask the router to forward its port. Values are kept as the file
// holds them; only the dialog refuses ports and addresses that cannot work.
struct TNetSettings {
    QString ServerAddress = QStringLiteral("192.168.0.1");
    std::int32_t ServerPort = 1982;
    std::int32_t ClientPort = 1982;
    std::int32_t ServerSide = 1;
    // A server asks the router to forward its port (UPnP).
    bool OpenRouterPort = false;
    // The peer's half-move, while the window is in the background, plays
    // the desktop's sound of a new message.
    bool PeerMoveSound = false;

    bool operator==(const TNetSettings&) const = default;
};

// Section "Net" of the settings file, key by key in the order address,
// server port, client port, side; a missing or malformed key gives its
// default. The router option and the sound of the peer's half-move are one
// more key each, any number but 0 being on; each is written only when on or
// already in the file, so a file of a user who never turned them on keeps
// its four keys.
TNetSettings ReadNetSettings(const TIniFile& ini);
void WriteNetSettings(TIniFile& ini, const TNetSettings& settings);

// The settings in the file at `path`; a missing or unreadable file gives
// the defaults.
TNetSettings LoadNetSettingsFile(const QString& path);

// Writes the four keys into the file at `path`, keeping the rest of it, and
// creates the file and its folder when missing. The whole file is replaced
// at once, so a crash or a full disk leaves the old one whole. A file that
// exists but cannot be read is left alone and reported.
std::optional<TIoError> SaveNetSettingsFile(const QString& path, const TNetSettings& settings);

// Reads the file at `path`, lets `change` write into it, and writes it back
// whole, as SaveNetSettingsFile does: the folder made when missing, a file
// that exists but cannot be read left alone and reported.
std::optional<TIoError> UpdateSettingsFile(const QString& path, const std::function<void(TIniFile&)>& change);

// Section "Internet": how two homes meet by an invitation code. Meeting:
// the meeting point's bootstrap nodes ("host:port", separated by commas; by
// default the public network's); Stun: the STUN servers likewise (two public
// ones by default; an empty value turns STUN off); Turn: a relay of the
// user's own ("user:password@host:port"; empty by default: no relay). Each
// is the text as the file holds it, read at start; the program never writes
// them, so the file keeps them byte for byte.
struct TInternetSettings {
    QString Meeting = QStringLiteral("bootstrap.jami.net:4222");
    QString Stun = QStringLiteral("stun.l.google.com:19302,stun.cloudflare.com:3478");
    QString Turn;
    bool operator==(const TInternetSettings&) const = default;
};
TInternetSettings ReadInternetSettings(const TIniFile& ini);

// Section "View" of the settings file: whether the last half-move is marked
// on the board (key ShowLastMove, 1 or 0). A file without the key, or with
// any other value, leaves it off.
bool ReadShowLastMove(const TIniFile& ini);
void WriteShowLastMove(TIniFile& ini, bool on);

// Section "View": the scale of the windows and their texts in percent (key
// Scale), one of kScales, as the user chose it. A file without the key, or
// with any other value, chooses none.
inline constexpr int kScales[] = {100, 125, 150, 200};
std::optional<int> ReadScale(const TIniFile& ini);
void WriteScale(TIniFile& ini, int percent);

// Where the settings file lives. It lies beside the executable; when that
// folder cannot be written (the program is installed for all users), each
// user keeps a copy in their configuration folder instead, and the file
// beside the executable is read only until the user has one. `writable`
// decides what can be written.
QString SettingsReadPath(const QString& exeDir, const QString& configDir,
    const std::function<bool(const QString&)>& writable = FolderIsWritable);
QString SettingsWritePath(const QString& exeDir, const QString& configDir,
    const std::function<bool(const QString&)>& writable = FolderIsWritable);

// A port typed by the user: an integer (decimal, or hexadecimal after "0x"
// or "$") from 1 to 65535, blanks around it allowed. Gives nothing when it
// is not one, with the reason for the user in *error.
std::optional<std::int32_t> ParsePort(const QString& text, QString* error = nullptr);

// The server's address typed by the user, blanks around it dropped: a
// dotted IPv4 address, an IPv6 address with or without brackets
// ("2001:db8::2", "[::1]"), or a host name (letters, digits and hyphens in labels
// of up to 63 characters between dots, no label starting or ending with a
// hyphen, 253 characters at most, not all digits at the end). Gives nothing
// when it is neither, with the reason for the user in *error.
std::optional<QString> ParseServerAddress(const QString& text, QString* error = nullptr);
