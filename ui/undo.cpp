// Undo by snapshots: every half-move appends the board as it stood before
// it; Undo reads the last one back and steps the game back by one.
#include "ui/mainwindow.h"

#include "files/ioerrortext.h"
#include "files/replacefile.h"
#include "game/snapshot.h"
#include "ui/failure.h"
#include "ui/labels.h"
#include "ui/timage.h"

#include <QAction>
#include <QDir>
#include <QLabel>
#include <QLockFile>
#include <QStandardPaths>
#include <QTableWidget>

namespace
{

const QString kSnapshotName = QStringLiteral("Board.hst");

TSnapshotFile snapshotFile(const QString& path)
{
    return TSnapshotFile(QFile::encodeName(path).toStdString());
}

// A file that cannot be opened is reported with `openMessage` and the
// routine stops there (false); a step after opening that fails abandons the
// running handler.
bool snapshotDone(const TSnapshotResult& result, const QString& path, const QString& openMessage)
{
    switch (result.Status) {
    case TSnapshotStatus::Ok:
        return true;
    case TSnapshotStatus::OpenFailed:
        showMessageBox(MessageKind::Info, openMessage);
        return false;
    case TSnapshotStatus::Corrupt:
        throw RuntimeError(QStringLiteral("Ошибка при отмене хода: последняя запись файла %1 повреждена, "
                                          "позиция не восстановлена.")
                               .arg(QDir::toNativeSeparators(path)));
    case TSnapshotStatus::IoFailed:
        break;
    }
    throw RuntimeError(IoErrorText(path, result.Error));
}

} // namespace

// The snapshot file lives in the working folder. When that can't be written
// (an installed copy started from "/", a read-only folder, or one deleted
// under the program), it goes to the user's runtime folder, or else the
// cache folder, quietly. With none of them the working folder stays, and
// every snapshot step then reports its failure.
namespace
{
QString snapshotFolder()
{
    const QString current = QDir::currentPath();
    if (FolderIsWritable(current))
        return current;
    const QString runtime = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    for (const QString& folder :
        {runtime.isEmpty() ? QString() : QDir(runtime).filePath(QStringLiteral("Burmony")),
            QStandardPaths::writableLocation(QStandardPaths::CacheLocation)}) {
        if (!folder.isEmpty() && QDir().mkpath(folder) && FolderIsWritable(folder))
            return folder;
    }
    return current;
}
} // namespace

// Each instance keeps its own snapshot file, so that two windows started in
// one folder never undo into each other's games: the first takes
// "Board.hst", later ones "Board-2.hst" and so on beside it. A lock file
// marks the name as taken while the instance runs; one left behind by an
// instance that died is stale and is taken over.
void TForm1::claimSnapshotFile()
{
    // A working folder deleted under the program has no path; its files are
    // then named relative to it, and fail as it does, rather than landing in
    // the root folder.
    const QString folder = snapshotFolder();
    auto inFolder
        = [&](const QString& name) { return folder.isEmpty() ? name : QDir(folder).filePath(name); };
    for (int n = 1; n < 1000; ++n) {
        const QString name = n == 1 ? kSnapshotName : QStringLiteral("Board-%1.hst").arg(n);
        const QString path = inFolder(name);
        auto lock = std::make_unique<QLockFile>(path + QStringLiteral(".lock"));
        // A lock is stale only when its process is gone, never by its age:
        // a game may run for hours.
        lock->setStaleLockTime(0);
        if (lock->tryLock(0)) {
            m_snapshotLock = std::move(lock);
            m_snapshotPath = path;
            return;
        }
        if (lock->error() != QLockFile::LockFailedError)
            break; // the folder cannot hold a lock: use the plain name
    }
    m_snapshotPath = inFolder(kSnapshotName);
}

QString TForm1::snapshotPath() const
{
    return m_snapshotPath;
}

void TForm1::SaveSnapshot()
{
    const bool firstHalfMove = GameState.MoveNumber == 1;
    if (firstHalfMove && !clientSocketActive())
        UndoMove->setEnabled(true);
    snapshotDone(snapshotFile(m_snapshotPath).Append(GameState.Board, firstHalfMove), m_snapshotPath,
        QStringLiteral("Ошибка при записи хода."));
}

void TForm1::DropLastSnapshot()
{
    if (GameState.MoveNumber == 1)
        UndoMove->setEnabled(false);
    snapshotDone(
        snapshotFile(m_snapshotPath).DropLast(), m_snapshotPath, QStringLiteral("Ошибка при удалении хода."));
}

void TForm1::UndoMoveActionExecute()
{
    // Nothing of this game to take back: the snapshot file may still hold
    // an earlier game's boards, which must not come back.
    if (GameState.MoveNumber <= 1)
        return;
    if (!snapshotDone(snapshotFile(m_snapshotPath).TakeLast(GameState.Board), m_snapshotPath,
            QStringLiteral("Ошибка при отмене хода.")))
        return;

    --GameState.MoveNumber;
    GameState.BlackToMove = !GameState.BlackToMove;
    showTurn();
    takeBackRecordedMove();
    if (GameState.MoveNumber == 1)
        UndoMove->setEnabled(false);
    // A square picked before the Undo may no longer hold what was counted.
    resetMoveEntry();

    RedrawBoard();
    if (anySocketActive())
        GameState.WaitingForPeer = !GameState.WaitingForPeer;
    if (serverSocketActive() && serverClientCount() == 1)
        SendToPeer(UndoCode);
    ShowStatus();
}

void TForm1::emptySnapshotFile()
{
    snapshotDone(snapshotFile(m_snapshotPath).Remove(), m_snapshotPath, {});
}

void TForm1::shutdownSnapshots()
{
    const TSnapshotResult result = snapshotFile(m_snapshotPath).Remove();
    m_snapshotLock.reset();
    snapshotDone(result, m_snapshotPath, {});
}
