// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "game/ioerror.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QStringView>

#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

class QLockFile;

// The file names of kept games: "game-1.txt", "game-2.txt", ...
QString KeptGameName(int n);
bool IsKeptGameName(QStringView name);

// The games in `folder` that copies no longer running left behind (kept
// games that are not empty and whose lock no copy holds), the most
// recently written first; the files in `leftOut` (this copy's own, games
// found broken) are left out. The folder is read as it is, with no pattern
// matching. With `most` at 0 or more, no more than that many.
QStringList LeftGames(const QString& folder, const QStringList& leftOut, int most = -1);

// Holds a left game's lock while it is taken over; null when a copy that
// runs holds it after all.
std::unique_ptr<QLockFile> LockLeftGame(const QString& path);

// The game in progress, kept on the disk so that it outlives the window: a
// crash, a power cut or a killed process loses nothing that was played.
// The file grows by the few bytes of each half-move, shrinks by those of
// each one taken back, and only a game put on the board whole (an opened
// record) replaces it, through a temporary file renamed over it; so the
// cost of keeping a half-move does not grow with the game, and at every
// moment the file holds a whole record. The writing runs on a thread of its
// own, so that a half-move never waits for the disk; what is handed over
// meanwhile is written in one go. When the disk refuses a write, the file
// keeps what it held before it, and the next change tries again.
class TKeptGame
{
public:
    using TFailed = std::function<void(const QString& path, const TIoError&)>;

    // `failed` is called on the writing thread for the first write that
    // fails after one that succeeded: a disk that stays full is told once.
    TKeptGame(QString path, TFailed failed);
    // Writes what is still waiting, then stops.
    ~TKeptGame();
    TKeptGame(const TKeptGame&) = delete;
    TKeptGame& operator=(const TKeptGame&) = delete;

    const QString& path() const { return m_path; }

    // The changes of the content, written soon, in the order given.
    void append(QByteArray bytes);
    void dropLast(qsizetype count);
    void replace(QByteArray bytes);
    // Returns once everything handed over has been written (or has failed),
    // the write in progress included: true when the file holds it all.
    bool flush();

private:
    struct TChange {
        enum class TKind { Append, DropLast, Replace } Kind;
        QByteArray Bytes;
        qsizetype Count = 0;
    };

    void hand(TChange change);
    void run();
    // On the writing thread: the changes applied to m_content, then the
    // file brought in line with it.
    void apply(const TChange& change);
    std::optional<TIoError> write();
    std::optional<TIoError> writeTail();

    const QString m_path;
    const TFailed m_failed;

    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::vector<TChange> m_waiting;
    bool m_writing = false;
    bool m_lastFailed = false;
    bool m_stopping = false;

    // Owned by the writing thread: what the file is to hold, how much of
    // its beginning the file holds already, the file's size as last
    // written (-1: not known, the next write replaces the file whole), and
    // whether the last write failed.
    QByteArray m_content;
    qsizetype m_written = 0;
    qsizetype m_fileSize = -1;
    bool m_failing = false;

    std::thread m_thread;
};
