// SPDX-License-Identifier: GPL-3.0-or-later

#include "ui/keptgames.h"

#include "files/ioerrortext.h"
#include "files/keptgame.h"
#include "files/moverecordfile.h"
#include "files/plural.h"
#include "files/replacefile.h"
#include "ui/failure.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>

#include <algorithm>
#include <utility>

namespace
{

const QString kNotKept = QStringLiteral("Партия не сохраняется: ");

// Whether `shorter` is `longer` or a beginning of it.
bool begins(const std::vector<std::string>& shorter, const std::vector<std::string>& longer)
{
    return shorter.size() <= longer.size() && std::equal(shorter.begin(), shorter.end(), longer.begin());
}

} // namespace

TKeptGames::TKeptGames(const TMoveRecord& record, TEvents events)
    : m_record(record)
    , m_events(std::move(events))
{
}

TKeptGames::~TKeptGames() = default;

void TKeptGames::notice(const QString& text) const
{
    if (m_events.Notice)
        m_events.Notice(text);
}

// Each running copy keeps its game in a file of its own: the first free
// one, leaving alone the games that copies no longer running left behind.
// When none can be made, the copy plays on without keeping its game, and
// says so once; the claim is tried again at each change of the record, so
// that a folder that comes back is used again.
void TKeptGames::start()
{
    if (std::exchange(m_started, true))
        return;
    if (const std::optional<QString> failed = claim()) {
        notice(kNotKept + *failed);
    } else {
        RemoveLeftTemporaries(m_folder, IsKeptGameName, QDateTime::currentDateTime());
        if (!m_record.empty())
            m_kept->replace(GrowingRecordBytes(m_record));
    }
    if (m_events.Started)
        m_events.Started();
}

// Claims a kept file of this copy's own; the reason when none can be.
std::optional<QString> TKeptGames::claim()
{
    TClaimedFile claimed = ClaimNumberedFile(
        m_folder, KeptGameName, [](const QString& path) { return QFileInfo(path).size() > 0; });
    if (claimed.Error)
        return IoErrorText(claimed.FailedPath, *claimed.Error);
    m_claim = std::move(claimed);
    m_kept
        = std::make_unique<TKeptGame>(m_claim.Path, [this](const QString& failedPath, const TIoError& error) {
              const QString text = IoErrorText(failedPath, error);
              QMetaObject::invokeMethod(
                  &m_context, [this, text] { notice(kNotKept + text); }, Qt::QueuedConnection);
          });
    return std::nullopt;
}

// The kept game a change of the record is to be handed to: started now if
// it is not yet and there is a game to keep, its lock held, and claimed
// anew when none could be claimed before or another copy took its number
// while its folder was gone. A file started or claimed here is handed the
// whole record at once, and `whole` says so.
TKeptGame* TKeptGames::current(bool& whole)
{
    whole = false;
    if (!m_started) {
        if (m_record.empty())
            return nullptr;
        start();
        whole = true;
        return m_kept.get();
    }
    if (m_kept && HoldClaim(m_claim))
        return m_kept.get();
    m_kept.reset();
    ReleaseClaim(m_claim);
    if (!claim()) {
        m_kept->replace(GrowingRecordBytes(m_record));
        whole = true;
    }
    return m_kept.get();
}

// A kept game that has just been handed the whole record already holds the
// change; a half-move taken back is cut off what it was handed. While a
// client waits to see which game a server hands it, the file keeps the
// client's own.
void TKeptGames::halfMoveRecorded(bool black)
{
    bool whole = false;
    if (TKeptGame* kept = m_paused ? nullptr : current(whole); kept && !whole)
        kept->append(HalfMoveBytes(m_record.back(), black));
}

void TKeptGames::halfMoveTakenBack()
{
    if (m_record.empty())
        return;
    bool whole = false;
    if (TKeptGame* kept = m_paused ? nullptr : current(whole))
        kept->dropLast(HalfMoveBytes(m_record.back(), m_record.back().Black.has_value()).size());
}

void TKeptGames::recordReplaced()
{
    bool whole = false;
    if (TKeptGame* kept = m_paused ? nullptr : current(whole); kept && !whole)
        kept->replace(GrowingRecordBytes(m_record));
}

// The kept file is let go with the game it holds, which stays among the
// games left behind, and a file of this copy's own is claimed for what
// follows; it is empty until it is handed a record.
void TKeptGames::letFileGo()
{
    if (!m_kept)
        return;
    m_kept->flush();
    m_leftByThisCopy << m_kept->path();
    m_kept.reset();
    ReleaseClaim(m_claim);
    claim();
}

void TKeptGames::leaveGameBehind(const std::vector<std::string>& next)
{
    const std::vector<std::string> game = HalfMovesOf(m_record);
    if (game.empty() || begins(game, next))
        return;
    bool whole = false;
    if (current(whole))
        letFileGo();
}

QString TKeptGames::leftGame(bool leftByThisCopy) const
{
    QStringList leftOut = m_broken;
    if (m_kept)
        leftOut << m_kept->path();
    if (!leftByThisCopy)
        leftOut << m_leftByThisCopy;
    return LeftGames(m_folder, leftOut, 1).value(0);
}

// The game on the board, if it has half-moves, stays behind in the place of
// the one taken up: putting a record on the board leaves it behind.
bool TKeptGames::continueLeftGame(bool leftByThisCopy, const TPutOnBoard& putOnBoard)
{
    if (!m_started)
        start();
    for (;;) {
        const QString path = leftGame(leftByThisCopy);
        if (path.isEmpty())
            return false;
        std::unique_ptr<QLockFile> lock = LockLeftGame(path);
        if (!lock) {
            // Taken up by another copy meanwhile: passed over, without a word.
            m_broken << path;
            continue;
        }
        std::optional<QString> refused;
        try {
            const TRecordFileBytes read = ReadRecordFile(path);
            if (read.Error) {
                refused = IoErrorText(path, *read.Error);
            } else if ((refused = putOnBoard(read.Bytes))) {
                refused
                    = QStringLiteral("файл %1: %2")
                          .arg(QDir::toNativeSeparators(path), refused->left(1).toLower() + refused->mid(1));
            }
        } catch (const RuntimeError& error) {
            refused = error.message();
        }
        if (refused) {
            m_broken << path;
            notice(QStringLiteral("Прерванная партия не прочитана: ") + *refused);
            continue;
        }
        // The game is this copy's own from now on: once its own file holds
        // it, the one left behind goes, so that no other copy continues it
        // and files do not pile up. While this copy can't keep it, it stays.
        if (flush())
            QFile::remove(path);
        lock->unlock();
        return true;
    }
}

// The games left behind that are the game on the board or a beginning of
// it, say those a client left in earlier runs of a game that lives on its
// server: the game lives in one kept file, this copy's own.
void TKeptGames::removeLeftCopiesOfGame()
{
    const std::vector<std::string> game = HalfMovesOf(m_record);
    if (game.empty())
        return;
    QStringList leftOut;
    if (m_kept)
        leftOut << m_kept->path();
    for (const QString& path : LeftGames(m_folder, leftOut)) {
        std::unique_ptr<QLockFile> lock = LockLeftGame(path);
        if (!lock)
            continue;
        const TRecordFileBytes bytes = ReadRecordFile(path);
        if (bytes.Error)
            continue;
        const TRecordHalfMoves read = ReadMoveRecord(bytes.Bytes);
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

bool TKeptGames::flush()
{
    return m_kept && m_kept->flush();
}

QString TKeptGames::path() const
{
    return m_kept ? m_kept->path() : QString();
}

void TKeptGames::release()
{
    if (!m_kept)
        return;
    m_kept->flush();
    const QString path = m_kept->path();
    m_kept.reset();
    // A file whose number another copy has taken is that copy's.
    if (QFileInfo(path).size() == 0 && HoldClaim(m_claim))
        QFile::remove(path);
    ReleaseClaim(m_claim);
}

void TKeptGames::joining(std::vector<TMove> ownMoves)
{
    m_joining = true;
    m_ownMoves = std::move(ownMoves);
    m_ownHalfMoves = HalfMovesOf(m_record);
}

void TKeptGames::serversGameBegins(bool secured)
{
    if (!std::exchange(m_joining, false)) {
        if (!secured)
            leaveGameBehind({});
        return;
    }
    m_settlingJoin = true;
    m_paused = !m_ownMoves.empty();
}

void TKeptGames::settleJoin(
    int replayed, const TJoinedBoard& board, const std::function<void(const TMove&)>& makeAgain)
{
    if (!std::exchange(m_settlingJoin, false))
        return;
    const std::vector<TMove> ownMoves = std::exchange(m_ownMoves, {});
    const std::vector<std::string> own = std::exchange(m_ownHalfMoves, {});
    std::vector<std::string> server = HalfMovesOf(m_record);
    server.resize(std::min(server.size(), std::size_t(std::max(replayed, 0))));
    const bool sameGame = !server.empty() && begins(own, server);
    // The half-move is this side's, and this side is to make it.
    const bool ownHalfMoveAhead = !server.empty() && own.size() == server.size() + 1 && begins(server, own)
        && ownMoves.size() == own.size() && board.PlayedMoves == server.size()
        && (server.size() % 2 == 0) == board.PlaysWhite && board.MayMove;
    if (m_paused) {
        m_paused = false;
        if (!sameGame && !ownHalfMoveAhead) {
            const QString why = server.empty() ? QStringLiteral("сервер начал новую партию.")
                                               : QStringLiteral("у сервера на доске другая партия.");
            // Without a kept file (its folder could not be had, as was
            // told) there is nowhere to leave it.
            notice((m_kept ? QStringLiteral("Ваша партия (%1) оставлена среди прерванных: %2")
                           : QStringLiteral("Ваша партия (%1) не сохранена: %2"))
                       .arg(HalfMoves(qint64(own.size())), why));
            letFileGo();
        }
        bool whole = false;
        if (TKeptGame* kept = current(whole); kept && !whole)
            kept->replace(GrowingRecordBytes(m_record));
    }
    removeLeftCopiesOfGame();
    if (ownHalfMoveAhead) {
        const QString notation = QString::fromStdString(own.back());
        makeAgain(ownMoves.back());
        notice(QStringLiteral("Ход %1 сделан снова: сервер не успел его получить.").arg(notation));
    }
}
