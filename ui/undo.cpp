// SPDX-License-Identifier: GPL-3.0-or-later

// Undo by snapshots: every half-move appends the board as it stood before
// it; Undo reads the last one back and steps the game back by one.
#include "ui/mainwindow.h"

#include "files/claimedfile.h"
#include "files/ioerrortext.h"
#include "files/replacefile.h"
#include "game/snapshot.h"
#include "ui/failure.h"
#include "ui/labels.h"
#include "ui/timage.h"

#include <QAction>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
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

TPlaceFacts TForm1::placeFacts() const
{
    // Tests name a folder that stands for the program's, with "config" in
    // it as the user's configuration folder; that copy is portable.
    const bool ownFolder = m_programFolder.isEmpty();
    TPlaceFacts facts;
    facts.ProgramFolder = ownFolder ? QCoreApplication::applicationDirPath() : m_programFolder;
    facts.Installed = ownFolder
        && IsInstalledCopy(facts.ProgramFolder,
            QString::fromUtf8(BURMONY_INSTALL_FOLDERS).split(QLatin1Char(':'), Qt::SkipEmptyParts));
    facts.WorkingFolder = QDir::currentPath();
    facts.ConfigFolder = ownFolder ? QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation)
                                   : QDir(m_programFolder).filePath(QStringLiteral("config"));
    facts.StateFolder = UserStateFolder(qEnvironmentVariable("XDG_STATE_HOME"), QDir::homePath());
    const QString runtime = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    facts.RuntimeFolder = runtime.isEmpty() ? QString() : QDir(runtime).filePath(QStringLiteral("Burmony"));
    facts.CacheFolder = QStandardPaths::writableLocation(QStandardPaths::CacheLocation);
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    if (QFileInfo(documents).isDir())
        facts.DocumentsFolder = documents;
    facts.HomeFolder = QDir::homePath();
    // The user's own folders for this program are made when first needed;
    // any other folder is taken as it is.
    facts.Writable
        = [runtimeFolder = facts.RuntimeFolder, cacheFolder = facts.CacheFolder](const QString& folder) {
              if (folder == runtimeFolder || folder == cacheFolder)
                  QDir().mkpath(folder);
              return FolderIsWritable(folder);
          };
    return facts;
}

// Each instance keeps its own snapshot file, so that two windows started in
// one folder never undo into each other's games: the first takes
// "Board.hst", later ones "Board-2.hst" and so on beside it. A folder that
// can't hold a lock can't hold the file either: the plain name is used, and
// every step with it reports its failure.
void TForm1::claimSnapshotFile()
{
    const QString& folder = m_places.SnapshotFolder;
    TClaimedFile claim = ClaimNumberedFile(folder,
        [](int n) { return n == 1 ? kSnapshotName : QStringLiteral("Board-%1.hst").arg(n); });
    if (claim.Error) {
        // A working folder deleted under the program has no path; the file
        // is then named relative to it, and fails as it does, rather than
        // landing in the root folder.
        m_snapshotPath = folder.isEmpty() ? kSnapshotName : QDir(folder).filePath(kSnapshotName);
        return;
    }
    m_snapshotLock = std::move(claim.Lock);
    m_snapshotPath = claim.Path;
    m_instance = claim.Number;
    // What a copy that died while opening a record left of its new file.
    QFile::remove(m_snapshotPath + QStringLiteral(".new"));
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
    if (!PlayedMoves.empty()) {
        m_undone.push_back(PlayedMoves.back());
        PlayedMoves.pop_back();
    }
    updateRedo();
    showTurn();
    const QString notation = MoveRecord.empty()
        ? QString()
        : QString::fromStdString(MoveRecord.back().Black.value_or(MoveRecord.back().White));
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
    announceUndo(notation);
}

void TForm1::RedoMoveActionExecute()
{
    if (m_undone.empty() || NetPlay->state() != TNetState::Local)
        return;
    const TMove move = m_undone.back();
    m_undone.pop_back();
    // The half-move goes the way of one made on the board, checks and all;
    // only the half-moves still waiting are kept.
    m_redoing = true;
    try {
        completeHalfMove(move, false);
    } catch (...) {
        m_redoing = false;
        updateRedo();
        throw;
    }
    m_redoing = false;
    updateRedo();
}

void TForm1::updateRedo()
{
    RedoMove->setEnabled(!m_undone.empty() && NetPlay->state() == TNetState::Local);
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
