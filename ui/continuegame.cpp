// SPDX-License-Identifier: GPL-3.0-or-later
// The window's side of the games it keeps: the game in progress handed to
// the kept games after every change of the record, their notices in the
// chat, and "Продолжить прерванную партию".
#include "ui/mainwindow.h"

#include "ui/failure.h"
#include "ui/keptgames.h"

#include <QAction>
#include <QEvent>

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

} // namespace

void TForm1::createKeptGames()
{
    TKeptGames::TEvents events;
    events.Notice = [this](const QString& text) { chatNotice(QStringLiteral("] ") + text); };
    events.Started = [this] { offerInterruptedGame(); };
    m_keptGames = std::make_unique<TKeptGames>(MoveRecord, std::move(events));
}

// Nothing of the folder is read before the window is up: the game is
// claimed and the folder looked through right after the first frame, or
// earlier if a half-move comes first.
void TForm1::startKeptGameAfterFirstFrame()
{
    new TAfterFirstPaint(Image1, [this] { runHandler([this] { m_keptGames->start(); }); });
}

// The kept file follows every change of the record beside the board: a
// half-move recorded adds its bytes, one taken back cuts them off, a
// record put up whole replaces the file.
void TForm1::keepRecordedHalfMove(bool black)
{
    m_keptGames->halfMoveRecorded(black);
}

void TForm1::dropKeptHalfMove()
{
    m_keptGames->halfMoveTakenBack();
}

void TForm1::keepWholeRecord()
{
    m_keptGames->recordReplaced();
}

// Looked at once the window is up and each time "Файл" opens, the only
// way to the entry: the folder is not read on any other occasion.
void TForm1::offerInterruptedGame()
{
    if (!m_keptGames->started()) {
        m_keptGames->start(); // offers it once started
        return;
    }
    ContinueGame->setEnabled(!m_keptGames->leftGame().isEmpty() && !clientSocketActive()
        && NetPlay->state() != TNetState::Connecting);
}

void TForm1::ContinueGameClick()
{
    continueLeftGame();
    offerInterruptedGame();
}

bool TForm1::continueLeftGame(bool leftByThisCopy)
{
    return m_keptGames->continueLeftGame(
        leftByThisCopy, [this](const QByteArray& bytes) { return putRecordOnBoard(bytes); });
}

bool TForm1::flushKeptGame()
{
    return m_keptGames->flush();
}

QString TForm1::keptGamePath() const
{
    return m_keptGames->path();
}

// The server's game has come whole: what the client's board is then
// settles what becomes of the game it held before.
void TForm1::settleJoin(int replayed)
{
    m_keptGames->settleJoin(replayed,
        {.PlayedMoves = PlayedMoves.size(),
            .PlaysWhite = localPlaysWhite(),
            .MayMove = !GameState.WaitingForPeer && clientSocketActive()},
        [this](const TMove& move) { completeHalfMove(move, false); });
}
