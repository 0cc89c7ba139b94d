// SPDX-License-Identifier: GPL-3.0-or-later
#include "files/keptgame.h"

#include "files/replacefile.h"

#include <utility>

TKeptGame::TKeptGame(QString path, std::function<void(const QString&, const TIoError&)> failed)
    : m_path(std::move(path))
    , m_failed(std::move(failed))
    , m_thread([this] { run(); })
{
}

TKeptGame::~TKeptGame()
{
    {
        std::lock_guard lock(m_mutex);
        m_stopping = true;
    }
    m_changed.notify_all();
    m_thread.join();
}

void TKeptGame::keep(QByteArray bytes)
{
    {
        std::lock_guard lock(m_mutex);
        m_waiting = std::move(bytes);
    }
    m_changed.notify_all();
}

void TKeptGame::flush()
{
    std::unique_lock lock(m_mutex);
    m_changed.wait(lock, [this] { return !m_waiting && !m_writing; });
}

void TKeptGame::run()
{
    std::unique_lock lock(m_mutex);
    for (;;) {
        m_changed.wait(lock, [this] { return m_waiting || m_stopping; });
        if (!m_waiting)
            return; // stopping, nothing left to write
        QByteArray bytes = std::exchange(m_waiting, std::nullopt).value();
        m_writing = true;
        lock.unlock();
        const std::optional<TIoError> failed = WriteFileReplacing(m_path, bytes);
        lock.lock();
        m_writing = false;
        if (failed && !std::exchange(m_reported, true) && m_failed)
            m_failed(m_path, *failed);
        m_changed.notify_all();
    }
}
