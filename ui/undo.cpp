// SPDX-License-Identifier: GPL-3.0-or-later

// Undo by snapshots: every half-move appends the board as it stood before
// it; Undo reads the last one back and steps the game back by one.
#include "ui/mainwindow.h"

#include "files/claimedfile.h"
#include "files/ioerrortext.h"
#include "files/plural.h"
#include "files/replacefile.h"
#include "game/replay.h"
#include "game/snapshot.h"
#include "ui/access/spokenwords.h"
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
const QString kNotSaved = QStringLiteral("] Снимки позиций не сохраняются: ");
const QString kNotRead = QStringLiteral("] Снимок позиции не прочитан: ");

TSnapshotFile snapshotFile(const QString& path)
{
    return TSnapshotFile(QFile::encodeName(path).toStdString());
}

// Why a snapshot step failed, in the user's words, naming the file.
QString snapshotFailure(const TSnapshotResult& result, const QString& path, std::int64_t halfMoves)
{
    const QString file = QDir::toNativeSeparators(path);
    switch (result.Status) {
    case TSnapshotStatus::Ok:
        break;
    case TSnapshotStatus::OpenFailed:
    case TSnapshotStatus::IoFailed:
        return IoErrorText(path, result.Error);
    case TSnapshotStatus::Corrupt:
        return QStringLiteral("последняя запись файла %1 повреждена.").arg(file);
    case TSnapshotStatus::OutOfStep:
        return QStringLiteral("файл %1 не совпадает с партией: в нём %2, а в партии %3.")
            .arg(file,
                CountOf(result.Count, QStringLiteral("снимок"), QStringLiteral("снимка"), QStringLiteral("снимков")),
                HalfMoves(halfMoves));
    }
    return {};
}

} // namespace

// Each instance keeps its own snapshot file, so that two windows started in
// one folder never undo into each other's games: the first takes
// "Board.hst", later ones "Board-2.hst" and so on beside it. A folder that
// can't hold a lock can't hold the file either: the plain name is used, its
// steps fail and say so once, and the claim is tried again at each
// snapshot.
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
    m_snapshotClaim = std::move(claim);
    m_snapshotPath = m_snapshotClaim.Path;
    m_instance = m_snapshotClaim.Number;
    // What a copy that died while opening a record left of its new file.
    QFile::remove(m_snapshotPath + QStringLiteral(".new"));
}

QString TForm1::snapshotPath() const
{
    return m_snapshotPath;
}

// The snapshot file stays this copy's own: its lock is made again when its
// folder comes back, and a number another copy took meanwhile, or none
// claimed at all, is claimed anew. A file claimed anew is out of step with
// the game, and the next snapshot makes it whole.
void TForm1::holdSnapshotClaim()
{
    if (!HoldClaim(m_snapshotClaim))
        claimSnapshotFile();
}

// A snapshot that can't be written or read never holds up a half-move, on
// either board: the trouble is told once, naming the file and the reason,
// and Undo rebuilds the board from the record meanwhile. Once a snapshot is
// written again the next trouble is told anew.
void TForm1::snapshotTrouble(const QString& lead, const QString& reason)
{
    if (!std::exchange(m_snapshotTrouble, true))
        chatNotice(lead + reason);
}

void TForm1::snapshotsNotSaved(const QString& reason)
{
    snapshotTrouble(kNotSaved, reason);
}

std::vector<std::string> TForm1::recordedHalfMoves() const
{
    return HalfMovesOf(MoveRecord);
}

// Writes the snapshot file anew, whole: the board before each recorded
// half-move, as the record replayed from the opening position gives it, and
// the board on the screen behind them, for the half-move about to be made.
// The old file stays until the new one stands. Why it could not be, or
// nothing.
std::optional<QString> TForm1::rewriteSnapshots()
{
    TSnapshotFileWriter writer(QFile::encodeName(m_snapshotPath).toStdString());
    const TReplay game = ReplayHalfMoves(
        recordedHalfMoves(), GameState.FileLetters, [&writer](const TBoard& before) { writer.Add(before); });
    if (game.Error != TReplayError::None || !(game.Board == GameState.Board))
        return QStringLiteral("запись партии не приводит к позиции на доске.");
    writer.Add(GameState.Board);
    if (const TSnapshotResult written = writer.Commit(); written.Status != TSnapshotStatus::Ok)
        return snapshotFailure(written, m_snapshotPath, GameState.MoveNumber - 1);
    return std::nullopt;
}

void TForm1::SaveSnapshot()
{
    const bool firstHalfMove = GameState.MoveNumber == 1;
    if (firstHalfMove && !clientSocketActive())
        UndoMove->setEnabled(true);
    holdSnapshotClaim();
    const std::int64_t index = GameState.MoveNumber - 1;
    const TSnapshotResult appended = snapshotFile(m_snapshotPath).Append(GameState.Board, index);
    std::optional<QString> failed;
    if (appended.Status != TSnapshotStatus::Ok)
        failed = snapshotFailure(appended, m_snapshotPath, index);
    // A file out of step (a write that failed, a file or a folder gone and
    // back) is made whole again from the record.
    if (failed && index > 0)
        failed = rewriteSnapshots();
    if (failed)
        snapshotTrouble(kNotSaved, *failed);
    else
        m_snapshotTrouble = false;
}

void TForm1::DropLastSnapshot()
{
    if (GameState.MoveNumber == 1)
        UndoMove->setEnabled(false);
    const TSnapshotResult result = snapshotFile(m_snapshotPath).DropLast(GameState.MoveNumber);
    if (result.Status != TSnapshotStatus::Ok)
        snapshotTrouble(kNotSaved, snapshotFailure(result, m_snapshotPath, GameState.MoveNumber - 1));
}

// The board before the last half-move. The snapshot file gives it when it
// holds one record per half-move and its last record leads, by the last
// half-move, to the board on the screen; otherwise the record is replayed
// from the opening position, which needs no snapshot. Either way the board
// is the record's.
TBoard TForm1::boardBeforeLastHalfMove()
{
    const std::int64_t halfMoves = GameState.MoveNumber - 1;
    TBoard board;
    const TSnapshotResult taken = snapshotFile(m_snapshotPath).TakeLast(board, halfMoves);
    if (taken.Status == TSnapshotStatus::Ok && !PlayedMoves.empty()) {
        TBoard replayed = board;
        TTurnState turn;
        turn.MoveNumber = GameState.MoveNumber - 1;
        if (PlayMove(replayed, PlayedMoves.back(), turn, GameState.FileLetters).Refusal == TRefusal::None
            && replayed == GameState.Board)
            return board;
        // A file of another game, as long as this one: it goes, and the
        // next snapshot makes it whole.
        snapshotFile(m_snapshotPath).Remove();
        snapshotTrouble(kNotRead,
            QStringLiteral("файл %1 хранит позиции другой партии.")
                .arg(QDir::toNativeSeparators(m_snapshotPath)));
    } else if (taken.Status != TSnapshotStatus::Ok) {
        snapshotTrouble(kNotRead, snapshotFailure(taken, m_snapshotPath, halfMoves));
    }
    std::vector<std::string> notations = recordedHalfMoves();
    if (!notations.empty())
        notations.pop_back();
    const TReplay game = ReplayHalfMoves(notations, GameState.FileLetters);
    if (game.Error != TReplayError::None || game.MoveNumber != GameState.MoveNumber - 1)
        throw RuntimeError(QStringLiteral("Ход не отменён: запись партии не воспроизводится."));
    return game.Board;
}

void TForm1::UndoMoveActionExecute()
{
    // Nothing of this game to take back: the snapshot file may still hold
    // an earlier game's boards, which must not come back.
    if (GameState.MoveNumber <= 1)
        return;
    endReview(false);
    GameState.Board = boardBeforeLastHalfMove();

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
    speak(m_words->undo(notation));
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
    holdSnapshotClaim();
    if (const TSnapshotResult result = snapshotFile(m_snapshotPath).Remove();
        result.Status != TSnapshotStatus::Ok)
        snapshotTrouble(kNotSaved, snapshotFailure(result, m_snapshotPath, 0));
}

void TForm1::shutdownSnapshots()
{
    // A number another copy took meanwhile is that copy's file now.
    if (m_snapshotClaim.Lock && !HoldClaim(m_snapshotClaim))
        return;
    const TSnapshotResult result = snapshotFile(m_snapshotPath).Remove();
    ReleaseClaim(m_snapshotClaim);
    if (result.Status != TSnapshotStatus::Ok)
        throw RuntimeError(IoErrorText(m_snapshotPath, result.Error));
}
