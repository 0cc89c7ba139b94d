// SPDX-License-Identifier: GPL-3.0-or-later
// The game in progress kept in the user's state folder after every
// half-move, and the continuation of a game that a copy left behind.
#include "ui/mainwindow.h"

#include "files/claimedfile.h"
#include "files/ioerrortext.h"
#include "files/keptgame.h"
#include "files/moverecordfile.h"
#include "files/plural.h"
#include "files/replacefile.h"
#include "ui/failure.h"

#include <QAction>
#include <QDateTime>
#include <QDir>
#include <QEvent>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <QMenu>

#include <algorithm>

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
// says so once; the claim is tried again at each change of the record, so
// that a folder that comes back is used again.
void TForm1::startKeptGame()
{
    if (std::exchange(m_keptStarted, true))
        return;
    if (const std::optional<QString> failed = claimKeptFile()) {
        chatNotice(kNotKept + *failed);
    } else {
        RemoveLeftTemporaries(m_places.KeptGameFolder, IsKeptGameName, QDateTime::currentDateTime());
        if (!MoveRecord.empty())
            m_kept->replace(GrowingRecordBytes(MoveRecord));
    }
    offerInterruptedGame();
}

std::optional<QString> TForm1::claimKeptFile()
{
    TClaimedFile claim = ClaimNumberedFile(m_places.KeptGameFolder, KeptGameName,
        [](const QString& path) { return QFileInfo(path).size() > 0; });
    if (claim.Error)
        return IoErrorText(claim.FailedPath, *claim.Error);
    m_keptClaim = std::move(claim);
    m_kept = std::make_unique<TKeptGame>(
        m_keptClaim.Path, [this](const QString& failedPath, const TIoError& error) {
            const QString text = IoErrorText(failedPath, error);
            QMetaObject::invokeMethod(
                this, [this, text] { chatNotice(kNotKept + text); }, Qt::QueuedConnection);
        });
    return std::nullopt;
}

// The kept game a change of the record is to be handed to: started now if
// it is not yet and there is a game to keep, its lock held, and claimed
// anew when none could be claimed before or another copy took its number
// while its folder was gone. A file started or claimed here is handed the
// whole record at once, and `whole` says so.
TKeptGame* TForm1::keptGame(bool& whole)
{
    whole = false;
    if (!m_keptStarted) {
        if (MoveRecord.empty())
            return nullptr;
        startKeptGame();
        whole = true;
        return m_kept.get();
    }
    if (m_kept && HoldClaim(m_keptClaim))
        return m_kept.get();
    m_kept.reset();
    ReleaseClaim(m_keptClaim);
    if (!claimKeptFile()) {
        m_kept->replace(GrowingRecordBytes(MoveRecord));
        whole = true;
    }
    return m_kept.get();
}

// The kept file follows every change of the record beside the board: a
// half-move recorded adds its bytes, one taken back cuts them off, a
// record put up whole replaces the file. A kept game that has just been
// handed the whole record already holds the change; a half-move taken back
// is cut off what it was handed. While a client waits to see which game a
// server hands it, the file keeps the client's own.
void TForm1::keepRecordedHalfMove(bool black)
{
    bool whole = false;
    if (TKeptGame* kept = m_keptPaused ? nullptr : keptGame(whole); kept && !whole)
        kept->append(HalfMoveBytes(MoveRecord.back(), black));
}

void TForm1::dropKeptHalfMove()
{
    bool whole = false;
    if (TKeptGame* kept = m_keptPaused ? nullptr : keptGame(whole))
        kept->dropLast(HalfMoveBytes(MoveRecord.back(), MoveRecord.back().Black.has_value()).size());
}

void TForm1::keepWholeRecord()
{
    bool whole = false;
    if (TKeptGame* kept = m_keptPaused ? nullptr : keptGame(whole); kept && !whole)
        kept->replace(GrowingRecordBytes(MoveRecord));
}

// The kept file is let go with the game it holds, which stays among the
// games left behind, and a file of this copy's own is claimed for what
// follows; it is empty until it is handed a record.
void TForm1::letKeptFileGo()
{
    if (!m_kept)
        return;
    m_kept->flush();
    m_leftByThisCopy << m_kept->path();
    m_kept.reset();
    ReleaseClaim(m_keptClaim);
    claimKeptFile();
}

// A game with half-moves that another takes the place of on the board stays
// among the games left behind, where "Продолжить прерванную партию" finds
// it; unless the game that follows begins with it, and so holds it all.
void TForm1::leaveGameBehind(const std::vector<std::string>& next)
{
    const std::vector<std::string> game = recordedHalfMoves();
    if (game.empty() || (game.size() <= next.size() && std::equal(game.begin(), game.end(), next.begin())))
        return;
    bool whole = false;
    if (keptGame(whole))
        letKeptFileGo();
}

QString TForm1::interruptedGame(bool leftByThisCopy) const
{
    QStringList leftOut = m_brokenLeftGames;
    if (m_kept)
        leftOut << m_kept->path();
    if (!leftByThisCopy)
        leftOut << m_leftByThisCopy;
    return LeftGames(m_places.KeptGameFolder, leftOut, 1).value(0);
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
    continueLeftGame();
    offerInterruptedGame();
}

// Takes up the newest game left behind that can be read, of those this
// copy let go itself too when `leftByThisCopy` says so; the game on the
// board, if it has half-moves, stays behind in its place. One that can't be
// read is named once in the chat and passed over for the next. False when
// there was none to take up.
bool TForm1::continueLeftGame(bool leftByThisCopy)
{
    if (!m_keptStarted)
        startKeptGame();
    for (;;) {
        const QString path = interruptedGame(leftByThisCopy);
        if (path.isEmpty())
            return false;
        std::unique_ptr<QLockFile> lock = LockLeftGame(path);
        if (!lock) {
            // Taken up by another copy meanwhile: passed over, without a word.
            m_brokenLeftGames << path;
            continue;
        }
        std::optional<QString> refused;
        try {
            refused = putRecordOnBoard(readRecordFile(path));
            if (refused) {
                refused
                    = QStringLiteral("файл %1: %2")
                          .arg(QDir::toNativeSeparators(path), refused->left(1).toLower() + refused->mid(1));
            }
        } catch (const RuntimeError& error) {
            refused = error.message();
        }
        if (refused) {
            m_brokenLeftGames << path;
            chatNotice(QStringLiteral("] Прерванная партия не прочитана: ") + *refused);
            continue;
        }
        // The game is this copy's own from now on: once its own file holds
        // it, the one left behind goes, so that no other copy continues it
        // and files do not pile up. While this copy can't keep it, it stays.
        if (flushKeptGame())
            QFile::remove(path);
        lock->unlock();
        return true;
    }
}

// The games left behind that are the game on the board or a beginning of
// it, say those a client left in earlier runs of a game that lives on its
// server: the game lives in one kept file, this copy's own.
void TForm1::removeLeftCopiesOfGame()
{
    const std::vector<std::string> game = recordedHalfMoves();
    if (game.empty())
        return;
    QStringList leftOut;
    if (m_kept)
        leftOut << m_kept->path();
    for (const QString& path : LeftGames(m_places.KeptGameFolder, leftOut)) {
        std::unique_ptr<QLockFile> lock = LockLeftGame(path);
        if (!lock)
            continue;
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            continue;
        const TRecordHalfMoves read = ReadMoveRecord(file.read(kMaxRecordFileBytes + 1));
        file.close();
        const auto halfMoves = std::size_t(read.Notations.size());
        if (!read.Error.isEmpty() || halfMoves == 0 || halfMoves > game.size())
            continue;
        bool beginning = true;
        for (std::size_t i = 0; i < halfMoves && beginning; ++i)
            beginning = read.Notations[qsizetype(i)].toStdString() == game[i];
        if (beginning)
            QFile::remove(path);
    }
}

bool TForm1::flushKeptGame()
{
    return m_kept && m_kept->flush();
}

QString TForm1::keptGamePath() const
{
    return m_kept ? m_kept->path() : QString();
}

void TForm1::releaseKeptGame()
{
    if (!m_kept)
        return;
    m_kept->flush();
    const QString path = m_kept->path();
    m_kept.reset();
    // An empty game leaves nothing behind; a game in progress stays for the
    // next start to continue. A file whose number another copy has taken
    // is that copy's.
    if (QFileInfo(path).size() == 0 && HoldClaim(m_keptClaim))
        QFile::remove(path);
    ReleaseClaim(m_keptClaim);
}

// The server's first game after the connection is made: until it has come
// whole, the kept file keeps the client's own game.
void TForm1::beginServersGame()
{
    if (!std::exchange(m_joining, false)) {
        // A new game of the server's while connected: a copy of this
        // program keeps the game it ends, a server of the plain protocol
        // does not, so the client does.
        if (!NetPlay->secured())
            leaveGameBehind({});
        return;
    }
    m_settlingJoin = true;
    m_keptPaused = !m_ownMoves.empty();
}

// The server's game has come whole (`replayed` half-moves of it). Where
// the client's own game is that game or a beginning of it, the server's
// goes on in the client's kept file. Where it is the server's game and one
// half-move more, the client's own, that half-move never reached the
// server: it is made again, and the longer game goes on. Any other own game
// stays among the games left behind, told in one line. Copies of the
// server's game that earlier runs left behind go.
void TForm1::settleJoin(int replayed)
{
    if (!std::exchange(m_settlingJoin, false))
        return;
    const std::vector<TMove> ownMoves = std::exchange(m_ownMoves, {});
    const std::vector<std::string> own = std::exchange(m_ownHalfMoves, {});
    std::vector<std::string> server = recordedHalfMoves();
    server.resize(std::min(server.size(), std::size_t(std::max(replayed, 0))));
    const auto begins = [](const std::vector<std::string>& shorter, const std::vector<std::string>& longer) {
        return shorter.size() <= longer.size() && std::equal(shorter.begin(), shorter.end(), longer.begin());
    };
    const bool sameGame = !server.empty() && begins(own, server);
    // The half-move is this side's, and this side is to make it.
    const bool ownHalfMoveAhead = !server.empty() && own.size() == server.size() + 1 && begins(server, own)
        && ownMoves.size() == own.size() && PlayedMoves.size() == server.size()
        && (server.size() % 2 == 0) == localPlaysWhite() && !GameState.WaitingForPeer && clientSocketActive();
    if (m_keptPaused) {
        m_keptPaused = false;
        if (!sameGame && !ownHalfMoveAhead) {
            const QString why = server.empty() ? QStringLiteral("сервер начал новую партию.")
                                               : QStringLiteral("у сервера на доске другая партия.");
            // Without a kept file (its folder could not be had, as was
            // told) there is nowhere to leave it.
            chatNotice((m_kept ? QStringLiteral("] Ваша партия (%1) оставлена среди прерванных: %2")
                               : QStringLiteral("] Ваша партия (%1) не сохранена: %2"))
                           .arg(HalfMoves(qint64(own.size())), why));
            letKeptFileGo();
        }
        bool whole = false;
        if (TKeptGame* kept = keptGame(whole); kept && !whole)
            kept->replace(GrowingRecordBytes(MoveRecord));
    }
    removeLeftCopiesOfGame();
    if (ownHalfMoveAhead) {
        const QString notation = QString::fromStdString(own.back());
        completeHalfMove(ownMoves.back(), false);
        chatNotice(QStringLiteral("] Ход %1 сделан снова: сервер не успел его получить.").arg(notation));
    }
}
