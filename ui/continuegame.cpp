// SPDX-License-Identifier: GPL-3.0-or-later
// The game in progress kept in the user's state folder after every
// half-move, and the continuation of a game that a copy left behind.
#include "ui/mainwindow.h"

#include "files/ioerrortext.h"
#include "files/keptgame.h"
#include "files/moverecordfile.h"
#include "ui/failure.h"

#include <QAction>
#include <QDir>
#include <QFileInfo>
#include <QLockFile>
#include <QMenu>

namespace
{

QString keptName(int n)
{
    return QStringLiteral("game-%1.txt").arg(n);
}

// The user's state folder for this program: where a game is kept between
// runs.
QString stateFolder()
{
    QString base = qEnvironmentVariable("XDG_STATE_HOME");
    if (base.isEmpty() || QDir::isRelativePath(base))
        base = QDir::homePath() + QStringLiteral("/.local/state");
    return QDir(base).filePath(QStringLiteral("Burmony"));
}

std::unique_ptr<QLockFile> lockOf(const QString& path)
{
    auto lock = std::make_unique<QLockFile>(path + QStringLiteral(".lock"));
    // Only a copy that is gone gives its game up, however long ago it
    // started.
    lock->setStaleLockTime(0);
    return lock->tryLock(0) ? std::move(lock) : nullptr;
}

} // namespace

QString TForm1::keptGameFolder() const
{
    return m_programFolder.isEmpty() ? stateFolder()
                                     : QDir(m_programFolder).filePath(QStringLiteral("state"));
}

// Each running copy keeps its game in a file of its own: the first free
// one, leaving alone the games that copies no longer running left behind.
void TForm1::claimKeptGame()
{
    const QString folder = keptGameFolder();
    QDir().mkpath(folder);
    QString path = QDir(folder).filePath(keptName(1));
    for (int n = 1; n < 1000; ++n) {
        const QString candidate = QDir(folder).filePath(keptName(n));
        std::unique_ptr<QLockFile> lock = lockOf(candidate);
        if (!lock)
            continue;
        if (QFileInfo(candidate).size() > 0)
            continue; // a game left behind, lock released with `lock`
        m_keptLock = std::move(lock);
        path = candidate;
        break;
    }
    m_kept = std::make_unique<TKeptGame>(path, [this](const QString& failedPath, const TIoError& error) {
        const QString text = IoErrorText(failedPath, error);
        QMetaObject::invokeMethod(
            this, [this, text] { chatNotice(QStringLiteral("] Партия не сохраняется: ") + text); },
            Qt::QueuedConnection);
    });
}

void TForm1::keepGame()
{
    if (m_kept)
        m_kept->keep(MoveRecordBytes(MoveRecord));
}

QString TForm1::interruptedGame() const
{
    const QDir folder(keptGameFolder());
    const QFileInfoList files = folder.entryInfoList({QStringLiteral("game-*.txt")}, QDir::Files, QDir::Time);
    for (const QFileInfo& file : files) {
        if (file.size() == 0
            || (m_kept && file.absoluteFilePath() == QFileInfo(m_kept->path()).absoluteFilePath()))
            continue;
        if (lockOf(file.absoluteFilePath()))
            return file.absoluteFilePath();
    }
    return {};
}

// Looked at when the program starts and each time "Файл" opens, the only
// way to the entry: the folder is not read on any other occasion.
void TForm1::offerInterruptedGame()
{
    ContinueGame->setEnabled(
        !interruptedGame().isEmpty() && !clientSocketActive() && NetPlay->state() != TNetState::Connecting);
}

void TForm1::ContinueGameClick()
{
    const QString path = interruptedGame();
    std::unique_ptr<QLockFile> lock = path.isEmpty() ? nullptr : lockOf(path);
    if (!lock) {
        offerInterruptedGame();
        return;
    }
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw RuntimeError(IoErrorText(path, {TIoStep::Open, errno}));
    if (!openRecord(file.readAll()))
        return;
    // The game is this copy's own from now on: it replaces this copy's
    // file, so that no other copy continues it and files do not pile up.
    m_kept->flush();
    QFile::remove(m_kept->path());
    if (!QFile::rename(path, m_kept->path()))
        keepGame();
    lock->unlock();
    offerInterruptedGame();
}

void TForm1::releaseKeptGame()
{
    if (!m_kept)
        return;
    m_kept->flush();
    const QString path = m_kept->path();
    m_kept.reset();
    // An empty game leaves nothing behind; a game in progress stays for the
    // next start to continue.
    if (QFileInfo(path).size() == 0)
        QFile::remove(path);
    m_keptLock.reset();
}
