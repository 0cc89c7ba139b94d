// SPDX-License-Identifier: GPL-3.0-or-later
#include "files/keptgame.h"

#include "files/replacefile.h"

#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>

#include <algorithm>

#include <cerrno>
#include <utility>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

// Names, finds and locks the numbered game files of a folder, and keeps one file in step with a
// game held in memory. append, dropLast and replace queue changes under m_mutex; the thread in run
// takes the whole queue, applies it to m_content and calls write once for the batch. write
// replaces the file whole while its size is unknown (m_fileSize below 0), and otherwise has
// writeTail cut and extend it. m_content, m_written and m_fileSize belong to that thread alone, so
// they need no lock.
QString KeptGameName(int n)
{
    return QStringLiteral("game-%1.txt").arg(n);
}

bool IsKeptGameName(QStringView name)
{
    const QStringView prefix = u"game-";
    const QStringView suffix = u".txt";
    // Prefix and suffix take 9 characters, so "game-.txt" stops here and the number below has at
    // least one character, which number[0] relies on. A leading zero is refused because
    // KeptGameName(1) gives "game-1.txt", not "game-01.txt".
    if (name.size() <= prefix.size() + suffix.size() || !name.startsWith(prefix) || !name.endsWith(suffix))
        return false;
    const QStringView number = name.sliced(prefix.size(), name.size() - prefix.size() - suffix.size());
    return std::all_of(number.begin(), number.end(), [](QChar c) { return c.isDigit(); }) && number[0] != u'0';
}

std::unique_ptr<QLockFile> LockLeftGame(const QString& path)
{
    auto lock = std::make_unique<QLockFile>(path + QStringLiteral(".lock"));
    // Only a copy that is gone gives its game up, however long ago it
    // started.
    lock->setStaleLockTime(0);
    return lock->tryLock(0) ? std::move(lock) : nullptr;
}

QStringList LeftGames(const QString& folder, const QStringList& leftOut, int most)
{
    QStringList outPaths;
    for (const QString& path : leftOut)
        outPaths << QFileInfo(path).absoluteFilePath();
    QList<std::pair<QDateTime, QString>> found;
    QDirIterator files(folder, QDir::Files);
    while (files.hasNext()) {
        files.next();
        const QFileInfo file = files.fileInfo();
        if (!IsKeptGameName(file.fileName()) || file.size() == 0
            || outPaths.contains(file.absoluteFilePath()))
            continue;
        found.append({file.lastModified(), file.absoluteFilePath()});
    }
    std::sort(found.begin(), found.end(),
        [](const auto& a, const auto& b) { return a.first != b.first ? a.first > b.first : a.second < b.second; });
    // Trying a lock writes and syncs a file: the newest games are tried
    // first, and no more of them than asked for.
    QStringList paths;
    for (const auto& [written, path] : found) {
        if (most >= 0 && paths.size() >= most)
            break;
        // The lock is let go again at once, so a listed game may still be taken before the caller
        // locks it.
        if (LockLeftGame(path))
            paths << path;
    }
    return paths;
}

// The file is not read: the content starts empty with the size unknown, so the first change writes
// the file whole over whatever stood there. m_thread is declared last in the class, so run starts
// with the other members built.
TKeptGame::TKeptGame(QString path, TFailed failed)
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

void TKeptGame::append(QByteArray bytes)
{
    if (!bytes.isEmpty())
        hand({TChange::TKind::Append, std::move(bytes), 0});
}

void TKeptGame::dropLast(qsizetype count)
{
    if (count > 0)
        hand({TChange::TKind::DropLast, {}, count});
}

void TKeptGame::replace(QByteArray bytes)
{
    hand({TChange::TKind::Replace, std::move(bytes), 0});
}

void TKeptGame::hand(TChange change)
{
    {
        std::lock_guard lock(m_mutex);
        m_waiting.push_back(std::move(change));
    }
    m_changed.notify_all();
}

bool TKeptGame::flush()
{
    std::unique_lock lock(m_mutex);
    // Both are checked because run empties m_waiting before it writes: an empty queue alone may
    // mean a batch still on its way to the disk.
    m_changed.wait(lock, [this] { return m_waiting.empty() && !m_writing; });
    return !m_lastFailed;
}

void TKeptGame::run()
{
    std::vector<TChange> changes;
    std::unique_lock lock(m_mutex);
    for (;;) {
        m_changed.wait(lock, [this] { return !m_waiting.empty() || m_stopping; });
        if (m_waiting.empty())
            return; // stopping, nothing left to write
        changes.swap(m_waiting);
        m_writing = true;
        lock.unlock();

        for (const TChange& change : changes)
            apply(change);
        changes.clear();
        const std::optional<TIoError> failed = write();
        const bool tell = failed && !m_failing;
        m_failing = failed.has_value();
        // Called without the mutex, so the callback may queue changes; a flush from it would wait
        // forever, since m_writing is cleared only after it returns.
        if (tell && m_failed)
            m_failed(m_path, *failed);

        lock.lock();
        m_writing = false;
        m_lastFailed = m_failing;
        m_changed.notify_all();
    }
}

void TKeptGame::apply(const TChange& change)
{
    switch (change.Kind) {
    case TChange::TKind::Append:
        m_content += change.Bytes;
        break;
    case TChange::TKind::DropLast:
        m_content.chop(std::min(change.Count, m_content.size()));
        // With 100 bytes written, dropping 8 and appending 10 leaves the content at 102 and
        // m_written at 92. m_fileSize stays 100, which tells writeTail to cut the old tail before
        // it writes the last 10 bytes.
        m_written = std::min(m_written, m_content.size());
        break;
    case TChange::TKind::Replace:
        m_content = change.Bytes;
        m_written = 0;
        m_fileSize = -1;
        break;
    }
}

std::optional<TIoError> TKeptGame::write()
{
    if (m_fileSize < 0) {
        if (std::optional<TIoError> failed = WriteFileReplacing(m_path, m_content))
            return failed;
        m_written = m_fileSize = m_content.size();
        return std::nullopt;
    }
    // After a drop alone m_written equals the content's size while the file is still longer, so
    // both sizes are compared.
    if (m_written == m_content.size() && m_fileSize == m_written)
        return std::nullopt;
    return writeTail();
}

// Cuts the file back to what it still shares with the content, and writes
// the rest behind it: a few bytes for a half-move, whatever the game's
// length.
std::optional<TIoError> TKeptGame::writeTail()
{
    const int fd = open(QFile::encodeName(m_path).constData(), O_WRONLY | O_CLOEXEC);
    if (fd < 0) {
        if (errno != ENOENT)
            return TIoError {TIoStep::Open, errno};
        // The file alone was removed: it is made anew, whole. In a folder
        // that is gone, that fails too.
        m_fileSize = -1;
        // With the size unknown, write takes its replacing branch and does not come back here.
        return write();
    }
    const auto fail = [fd](TIoStep step) {
        const int error = errno;
        close(fd);
        return TIoError {step, error};
    };
    struct stat st {
    };
    if (fstat(fd, &st) != 0)
        return fail(TIoStep::Size);
    if (st.st_size != m_fileSize) {
        // Changed by someone else: made anew, whole.
        close(fd);
        m_fileSize = -1;
        return write();
    }
    if (m_fileSize > m_written) {
        if (ftruncate(fd, m_written) != 0)
            return fail(TIoStep::Truncate);
        // Noted before the write, so that after a failure there the next attempt finds the size it
        // expects.
        m_fileSize = m_written;
    }
    // pwrite may take fewer bytes than asked, so the loop goes on from where it stopped. m_written
    // stays at the old end until all is synced, as the point to cut back to.
    for (qsizetype at = m_written; at < m_content.size();) {
        const ssize_t written
            = pwrite(fd, m_content.constData() + at, static_cast<size_t>(m_content.size() - at), at);
        if (written < 0) {
            if (errno == EINTR)
                continue;
            // What got out of this write goes again: the file keeps the
            // record it held.
            const int error = errno;
            if (ftruncate(fd, m_written) != 0)
                m_fileSize = -1;
            close(fd);
            return TIoError {TIoStep::Write, error};
        }
        at += written;
    }
    if (fdatasync(fd) != 0) {
        // After a failed sync it is uncertain which bytes reached the disk, so the next write
        // replaces the file whole.
        m_fileSize = -1;
        return fail(TIoStep::Sync);
    }
    if (close(fd) != 0) {
        m_fileSize = -1;
        return TIoError {TIoStep::Close, errno};
    }
    m_written = m_fileSize = m_content.size();
    return std::nullopt;
}
