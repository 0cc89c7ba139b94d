// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "game/ioerror.h"

#include <QByteArray>
#include <QString>

#include <condition_variable>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>

// The game in progress, kept on the disk so that it outlives the window: a
// crash, a power cut or a killed process loses nothing that was played.
// Each state is written whole and replaces the last one at once, on a
// thread of its own, so that a half-move never waits for the disk; when
// states come faster than the disk takes them, only the newest is written.
class TKeptGame
{
public:
    // `failed` is called on the writing thread, once, for the first write
    // that fails.
    TKeptGame(QString path, std::function<void(const QString& path, const TIoError&)> failed);
    // Writes what is still waiting, then stops.
    ~TKeptGame();
    TKeptGame(const TKeptGame&) = delete;
    TKeptGame& operator=(const TKeptGame&) = delete;

    const QString& path() const { return m_path; }
    // The new content of the file, written soon.
    void keep(QByteArray bytes);
    // Waits until everything handed over has been written.
    void flush();

private:
    void run();

    const QString m_path;
    std::function<void(const QString&, const TIoError&)> m_failed;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::optional<QByteArray> m_waiting;
    bool m_writing = false;
    bool m_stopping = false;
    bool m_reported = false;
    std::thread m_thread;
};
