// SPDX-License-Identifier: GPL-3.0-or-later

// Executing one move on the window: the rules decide, the window draws,
// records, copies, tells the peer and passes the turn.
#include "ui/mainwindow.h"

#include "files/refusaltext.h"
#include "game/moves.h"
#include "net/protocol.h"
#include "ui/access/spokenwords.h"
#include "ui/failure.h"
#include "ui/netsession.h"
#include "ui/labels.h"
#include "ui/timage.h"

#include <QAction>
#include <QLabel>

TTurnState TForm1::turnState(bool fromPeer) const
{
    TTurnState turn;
    turn.MoveNumber = GameState.MoveNumber;
    turn.WaitingForPeer = GameState.WaitingForPeer;
    turn.FromPeer = fromPeer;
    turn.ServerWithoutClient = serverSocketActive() && serverClientCount() < 1;
    turn.HandingOver = fromPeer && m_session->makingHandedOver();
    return turn;
}

// A malformed move can only come from the peer (move entry never makes
// one); it is dropped without a word. The peer's other refusals are told in
// the chat: a peer must not be able to hold the window with one box after
// another.
void TForm1::reportRefusal(const TMove& move, TRefusal refusal, bool fromPeer)
{
    if (refusal == TRefusal::None || refusal == TRefusal::Malformed)
        return;
    const QString reason = RefusalText(refusal);
    if (fromPeer)
        refusalNotice(QStringLiteral("Ход противника «%1» отклонён: %2")
                          .arg(QString::fromLatin1(MoveMessage(move.From, move.To, move.Taken)),
                              reason.left(1).toLower() + reason.mid(1)));
    else
        showMessageBox(MessageKind::Info, reason);
}

bool TForm1::ExecuteMove(TSquare From, TSquare To, std::int32_t Taken, bool FromPeer)
{
    const TMoveResult result
        = PlayMove(GameState.Board, {From, To, Taken}, turnState(FromPeer), GameState.FileLetters);
    if (result.Refusal != TRefusal::None) {
        reportRefusal({From, To, Taken}, result.Refusal, FromPeer);
        return true;
    }
    GameState.MoveText = QString::fromStdString(result.Notation);
    PlayedMoves.push_back({From, To, Taken});
    if (!m_redoing) {
        m_undone.clear();
        updateRedo();
    }
    if (result.Castling)
        for (const TSquare& s : result.CastlingSquares)
            DrawCell(s.file, s.rank, GameState.BoardReversed);

    if (GameState.MoveNumber % 2 != 0)
        AddWhiteMove(GameState.MoveText);
    else
        AddBlackMove(GameState.MoveText);
    if (MoveToClipboard->isChecked())
        CopyMoveToClipboard(GameState.MoveText);

    if (anySocketActive() && !FromPeer) {
        SendToPeer(MoveMessage(From, To, Taken));
        GameState.WaitingForPeer = true;
        ShowStatus();
        setStatusLine(QStringLiteral("Статус: ожидание хода противника"));
    }
    if (FromPeer) {
        // The turn follows the side to move: after the peer's half-move it
        // is ours, except while a game in progress is being replayed, when
        // the peer sends the half-moves of both sides.
        const bool whiteNext = GameState.MoveNumber % 2 == 0;
        GameState.WaitingForPeer = whiteNext != localPlaysWhite();
        ShowStatus();
        if (!GameState.WaitingForPeer)
            setStatusLine(QStringLiteral("Статус: Ваш ход"));
    }

    ++GameState.MoveNumber;
    GameState.BlackToMove = !GameState.BlackToMove;
    showTurn();
    return false;
}

void TForm1::ApplyPeerMove(TSquare From, TSquare To, std::int32_t Taken)
{
    completeHalfMove({From, To, Taken}, true);
}

void TForm1::completeHalfMove(const TMove& move, bool fromPeer)
{
    // A click on the picked square itself only ends the entry. A peer's move
    // is checked before anything is written for it; the checks refuse a
    // malformed one silently.
    bool tried = !(move.From == move.To);
    if (fromPeer) {
        const TRefusal refusal = CheckMove(GameState.Board, move, turnState(true));
        reportRefusal(move, refusal, true);
        tried = refusal == TRefusal::None;
    }
    bool executed = false;
    if (tried) {
        // A half-move, the peer's too, is made on the game's own position; a
        // refused one of the peer's changes nothing, and a review goes on.
        endReview(false);
        SaveSnapshot();
        executed = !ExecuteMove(move.From, move.To, move.Taken, fromPeer);
        if (!executed)
            DropLastSnapshot();
    }
    const QString notation = GameState.MoveText;
    // The peer may name squares off the board; there is nothing to draw.
    for (const TSquare& s : {move.From, move.To})
        if (IsOnBoard(s))
            DrawCell(s.file, s.rank, GameState.BoardReversed);
    ShowStatus();
    if (IsOnBoard(move.To) && !reviewing())
        ShowTower(GameState.Board(move.To));
    resetMoveEntry();
    Image1->refresh();
    // A move from the peer never turns the board.
    if (!fromPeer && ReverseAfterTurn->isChecked())
        ReverseBoardActionExecute();
    if (executed) {
        announceHalfMove(notation);
        // A game handed over is told of once, by its notice.
        if (fromPeer && !m_session->makingHandedOver())
            tellWhenAway(QStringLiteral("Ход противника"), m_words->halfMove(notation), PeerMoveSound->isChecked());
    }
}
