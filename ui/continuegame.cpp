// SPDX-License-Identifier: GPL-3.0-or-later
// The game in progress kept in the user's state folder after every
// half-move, and the continuation of a game that a copy left behind.
#include "ui/mainwindow.h"

#include "files/claimedfile.h"
#include "files/ioerrortext.h"
#include "files/keptgame.h"
#include "files/moverecordfile.h"
#include "files/replacefile.h"
#include "ui/failure.h"

#include <QAction>
#include <QDateTime>
#include <QEvent>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <QMenu>

namespace
{

// Runs `then` from the event loop once `watched` has been painted for the
// first time, and so once the window's first frame is up.
class TAfterFirstPaint : public QObject
{
public:
    TAfterFirstPaint(QWidget* watched, std::function<void()> then)
        : QObject(watched)
        , m_then(std::move(then))
    {
        watched->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Paint) {
            watched->removeEventFilter(this);
            QMetaObject::invokeMethod(watched, m_then, Qt::QueuedConnection);
            deleteLater();
        }
        return false;
    }

private:
    std::function<void()> m_then;
};

const QString kNotKept = QStringLiteral("] Партия не сохраняется: ");

} // namespace

// Nothing of the folder is read before the window is up: the game is
// claimed and the folder looked through right after the first frame, or
// earlier if a half-move comes first.
void TForm1::startKeptGameAfterFirstFrame()
{
    new TAfterFirstPaint(Image1, [this] { runHandler([this] { startKeptGame(); }); });
}

// Each running copy keeps its game in a file of its own: the first free
// one, leaving alone the games that copies no longer running left behind.
// When none can be made, the copy plays on without keeping its game, and
// says so once.
void TForm1::startKeptGame()
{
    if (std::exchange(m_keptStarted, true))
        return;
    const QString folder = m_places.KeptGameFolder;
    TClaimedFile claim = ClaimNumberedFile(
        folder, KeptGameName, [](const QString& path) { return QFileInfo(path).size() > 0; });
    if (claim.Error) {
        chatNotice(kNotKept + IoErrorText(claim.FailedPath, *claim.Error));
    } else {
        RemoveLeftTemporaries(folder, IsKeptGameName, QDateTime::currentDateTime());
        m_keptClaim = std::move(claim);
        m_kept = std::make_unique<TKeptGame>(m_keptClaim.Path, [this](const QString& failedPath, const TIoError& error) {
            const QString text = IoErrorText(failedPath, error);
            QMetaObject::invokeMethod(this, [this, text] { chatNotice(kNotKept + text); }, Qt::QueuedConnection);
        });
        if (!MoveRecord.empty())
            m_kept->replace(GrowingRecordBytes(MoveRecord));
    }
    offerInterruptedGame();
}

// The kept game, started now if it is not yet and there is a game to keep.
TKeptGame* TForm1::keptGame()
{
    if (!m_keptStarted && !MoveRecord.empty())
        startKeptGame();
    return m_kept.get();
}

// The kept file follows every change of the record beside the board: a
// half-move recorded adds its bytes, one taken back cuts them off, a
// record put up whole replaces the file. A kept game started by the
// change already holds it.
void TForm1::keepRecordedHalfMove(bool black)
{
    const bool started = m_keptStarted;
    if (TKeptGame* kept = keptGame(); kept && started)
        kept->append(HalfMoveBytes(MoveRecord.back(), black));
}

void TForm1::dropKeptHalfMove()
{
    if (TKeptGame* kept = keptGame())
        kept->dropLast(HalfMoveBytes(MoveRecord.back(), MoveRecord.back().Black.has_value()).size());
}

void TForm1::keepWholeRecord()
{
    const bool started = m_keptStarted;
    if (TKeptGame* kept = keptGame(); kept && started)
        kept->replace(GrowingRecordBytes(MoveRecord));
}

QString TForm1::interruptedGame() const
{
    return LeftGames(m_places.KeptGameFolder, m_kept ? m_kept->path() : QString(), 1).value(0);
}

// Looked at once the window is up and each time "Файл" opens, the only
// way to the entry: the folder is not read on any other occasion.
void TForm1::offerInterruptedGame()
{
    if (!m_keptStarted) {
        startKeptGame(); // offers it itself
        return;
    }
    ContinueGame->setEnabled(
        !interruptedGame().isEmpty() && !clientSocketActive() && NetPlay->state() != TNetState::Connecting);
}

void TForm1::ContinueGameClick()
{
    if (!m_keptStarted)
        startKeptGame();
    const QString path = interruptedGame();
    std::unique_ptr<QLockFile> lock = path.isEmpty() ? nullptr : LockLeftGame(path);
    if (!lock) {
        offerInterruptedGame();
        return;
    }
    if (!openRecord(readRecordFile(path)))
        return;
    // The game is this copy's own from now on: once its own file holds it,
    // the one left behind goes, so that no other copy continues it and
    // files do not pile up. While this copy can't keep it, it stays.
    if (flushKeptGame())
        QFile::remove(path);
    lock->unlock();
    offerInterruptedGame();
}

bool TForm1::flushKeptGame()
{
    return m_kept && m_kept->flush();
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
    ReleaseClaim(m_keptClaim);
}
