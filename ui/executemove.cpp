// Executing one move on the window: the rules decide, the window draws,
// records, copies, tells the peer and passes the turn.
#include "ui/mainwindow.h"

#include "game/moves.h"
#include "net/protocol.h"
#include "ui/failure.h"
#include "ui/labels.h"

#include <QAction>
#include <QLabel>

namespace
{

QString refusalText(TRefusal refusal)
{
    switch (refusal) {
    case TRefusal::NotYourTurn:
        return QStringLiteral("Сейчас не ваш ход.");
    case TRefusal::NoClientYet:
        return QStringLiteral("К вам еще никто не подключился.");
    case TRefusal::WhiteToMove:
        return QStringLiteral("Сейчас ход белых.");
    case TRefusal::BlackToMove:
        return QStringLiteral("Сейчас ход черных.");
    case TRefusal::OntoVolkhv:
        return QStringLiteral("На волхва не может ставиться ни одна бурмона.");
    case TRefusal::None:
    case TRefusal::Malformed:
        break;
    }
    return {};
}

} // namespace

bool TForm1::ExecuteMove(TSquare From, TSquare To, std::int32_t Taken, bool FromPeer)
{
    TTurnState turn;
    turn.MoveNumber = GameState.MoveNumber;
    turn.WaitingForPeer = GameState.WaitingForPeer;
    turn.FromPeer = FromPeer;
    turn.ServerWithoutClient = serverSocketActive() && serverClientCount() < 1;

    const TMoveResult result = PlayMove(GameState.Board, {From, To, Taken}, turn, GameState.FileLetters);
    if (result.Refusal != TRefusal::None) {
        // A malformed move can only come from the peer (move entry never
        // makes one); it is dropped without a word.
        if (result.Refusal != TRefusal::Malformed)
            showMessageBox(MessageKind::Info, refusalText(result.Refusal));
        return true;
    }
    GameState.MoveText = QString::fromStdString(result.Notation);
    if (result.Castling)
        for (const TSquare& s : result.CastlingSquares)
            DrawCell(s.file, s.rank, GameState.BoardReversed);

    if (GameState.MoveNumber % 2 != 0)
        AddWhiteMove(GameState.MoveText);
    else
        AddBlackMove(GameState.MoveText);
    if (MoveToClipboard->isChecked())
        CopyMoveToClipboard(GameState.MoveText);

    if ((serverSocketActive() || clientSocketActive()) && !FromPeer) {
        SendToPeer(MoveMessage(From, To, Taken));
        GameState.WaitingForPeer = true;
        ShowStatus();
        setAutoText(Label15, QStringLiteral("Статус: ожидание хода противника"));
    }
    if (FromPeer) {
        GameState.WaitingForPeer = false;
        ShowStatus();
        setAutoText(Label15, QStringLiteral("Статус: Ваш ход"));
    }

    ++GameState.MoveNumber;
    GameState.BlackToMove = !GameState.BlackToMove;
    setAutoText(Label14, GameState.MoveNumber % 2 != 0 ? QStringLiteral("белых") : QStringLiteral("чёрных"));
    return false;
}
