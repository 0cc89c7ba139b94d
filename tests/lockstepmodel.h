// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// A model of one network game: two ends, each a game as the window plays it
// and, for a copy of the program, its link and lockstep; between them a
// wire that delays, cuts and joins what is written. A schedule of local
// actions on both sides (half-moves, Undo and new games on the server, chat
// lines) runs against it; when the wire has gone quiet, both boards must be
// the same, it must be one side's turn, and every chat line must have
// arrived once, as a chat line.
//
// One end may instead be a peer that knows only the plain protocol: it
// reads as bytes arrive (a chat line, or a run of seven-byte codes, per
// read) and sends every message in a write of its own. The plain protocol
// has no answer to crossing actions, so against it game actions are made
// only while nothing is on its way; chat lines go at any time.
//
// Every choice comes from `TChoices`: a seeded generator in the test, the
// fuzzer's bytes in the fuzz target.

#include "game/board.h"
#include "game/moves.h"
#include "net/lockstep.h"
#include "net/peerlink.h"
#include "net/protocol.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <algorithm>
#include <deque>
#include <functional>
#include <optional>
#include <vector>

// Picks a whole number below the bound (0 for a bound of 0 or 1).
using TChoices = std::function<int(int)>;

// One direction of the wire: what was written, in order, each with the time
// it arrives.
struct TModelWire {
    struct TChunk {
        qint64 At;
        QByteArray Bytes;
    };
    std::deque<TChunk> Chunks;
    qint64 LastArrival = 0;

    void write(qint64 now, qint64 delay, const QByteArray& bytes)
    {
        if (bytes.isEmpty())
            return;
        LastArrival = std::max(LastArrival, now + delay);
        Chunks.push_back({LastArrival, bytes});
    }
    bool hasArrived(qint64 now) const { return !Chunks.empty() && Chunks.front().At <= now; }
    // Up to `limit` bytes of what has arrived by `now` (all of it for a
    // negative limit).
    QByteArray take(qint64 now, qsizetype limit)
    {
        QByteArray bytes;
        while (hasArrived(now) && (limit < 0 || bytes.size() < limit)) {
            TChunk& chunk = Chunks.front();
            const qsizetype n = limit < 0 ? chunk.Bytes.size() : std::min(chunk.Bytes.size(), limit - bytes.size());
            bytes += chunk.Bytes.left(n);
            chunk.Bytes.remove(0, n);
            if (chunk.Bytes.isEmpty())
                Chunks.pop_front();
        }
        return bytes;
    }
};

// A game as a window plays it, with the turn kept as the window keeps it.
struct TModelGame {
    bool Server = true;
    TBoard Board;
    std::int32_t MoveNumber = 1;
    bool WaitingForPeer = false;
    int ServerSide = 1;
    std::vector<TBoard> Snapshots;
    std::vector<TMove> Played;
    TFileLetters Letters = MakeFileLetters();

    TModelGame() { InitBoard(Board); }

    bool localPlaysWhite() const { return Server ? ServerSide != 0 : ServerSide == 0; }

    void newGame()
    {
        InitBoard(Board);
        MoveNumber = 1;
        WaitingForPeer = false;
        Snapshots.clear();
        Played.clear();
    }

    // A half-move the rules allow for the side to move, if one is found.
    std::optional<TMove> chooseMove(const TChoices& choose) const
    {
        for (int tries = 0; tries < 200; ++tries) {
            const TSquare from {1 + choose(8), 1 + choose(8)};
            const TSquare to {1 + choose(8), 1 + choose(8)};
            const int count = Board(from).Count;
            if (count == 0 || from == to)
                continue;
            const TMove move {from, to, 1 + choose(count)};
            TTurnState turn;
            turn.MoveNumber = MoveNumber;
            if (CheckMove(Board, move, turn) == TRefusal::None)
                return move;
        }
        return std::nullopt;
    }

    // As the window: the rules decide, the turn follows.
    bool play(const TMove& move, bool fromPeer)
    {
        TTurnState turn;
        turn.MoveNumber = MoveNumber;
        turn.WaitingForPeer = WaitingForPeer;
        turn.FromPeer = fromPeer;
        const TBoard before = Board;
        if (PlayMove(Board, move, turn, Letters).Refusal != TRefusal::None)
            return false;
        Snapshots.push_back(before);
        Played.push_back(move);
        if (fromPeer)
            WaitingForPeer = (MoveNumber % 2 == 0) != localPlaysWhite();
        else
            WaitingForPeer = true;
        ++MoveNumber;
        return true;
    }

    bool undo()
    {
        if (MoveNumber <= 1 || Snapshots.empty())
            return false;
        Board = Snapshots.back();
        Snapshots.pop_back();
        Played.pop_back();
        --MoveNumber;
        WaitingForPeer = !WaitingForPeer;
        return true;
    }
};

// One end of the connection.
struct TModelEnd {
    bool Server = true;
    bool Plain = false; // speaks the plain protocol only
    TModelGame Game;
    std::optional<TPeerLink> Link;
    std::optional<TLockstep> Lockstep;
    QStringList ChatSent, ChatReceived;
    int PlainNotices = 0;
    int TakenBack = 0;
    bool Failed = false; // the link gave the connection up

    bool idle() const { return Plain || Link->idle(); }
};

struct TModelRun {
    TModelEnd Ends[2]; // the server, the client
    TModelWire Wires[2]; // to the client, to the server
    qint64 Now = 0;
    qint64 MaxDelay = 0;
    bool SteadyDelay = false; // every write takes the same time
    qint64 Delay = 0;
    int Chats = 0;
    TChoices Choose;
    // What happened, when one is looking for why a run failed.
    QStringList* Trace = nullptr;

    // Adds the line `line()` gives to the trace, when one is kept: a run
    // without a trace builds none. Bytes of the wire go in by concatenation,
    // never through arg(), which would read their '%' as its own.
    template<typename Line>
    void trace(Line line)
    {
        if (Trace)
            *Trace << QString::number(Now).rightJustified(6) + QLatin1Char(' ') + line();
    }

    static QString sideName(int side) { return side ? QStringLiteral("client") : QStringLiteral("server"); }

    TModelRun(TChoices choose, int plainEnd, qint64 maxDelay, int serverWait, int serverSide)
        : MaxDelay(maxDelay)
        , Choose(std::move(choose))
    {
        for (int i = 0; i < 2; ++i) {
            TModelEnd& end = Ends[i];
            end.Server = i == 0;
            end.Game.Server = i == 0;
            end.Plain = plainEnd == i;
            if (!end.Plain) {
                const TPeerRole role = i == 0 ? TPeerRole::Server : TPeerRole::Client;
                // A slow wire is given all the time its key exchange needs.
                end.Link.emplace(role, 0, i == 0 ? serverWait : AnswerWaitMs, std::nullopt, 600000);
                end.Lockstep.emplace(role);
            }
        }
        // A client waits for the server's game and its colour.
        Ends[1].Game.WaitingForPeer = true;
        // A peer that reads as bytes arrive gets writes apart only if the
        // wire keeps the time between them.
        SteadyDelay = plainEnd >= 0;
        Delay = MaxDelay;
        Ends[0].Game.ServerSide = serverSide;
        // The server's window starts a new game for the client that joined.
        serverNewGame();
    }

    TModelEnd& server() { return Ends[0]; }
    TModelEnd& client() { return Ends[1]; }

    qint64 delay() { return SteadyDelay ? Delay : Choose(int(MaxDelay) + 1); }

    void writeAll(int side, const QList<QByteArray>& writes)
    {
        for (const QByteArray& bytes : writes) {
            Wires[side].write(Now, delay(), bytes);
            trace([&] {
                return sideName(side) + QStringLiteral(" writes '") + QString::fromLatin1(bytes)
                    + QStringLiteral("', arrives ") + QString::number(Wires[side].LastArrival);
            });
        }
    }

    // The window sends one message (or several in one send).
    void send(int side, const QByteArray& plain)
    {
        TModelEnd& end = Ends[side];
        trace([&] { return sideName(side) + QStringLiteral(" sends '") + QString::fromLatin1(plain) + QLatin1Char('\''); });
        if (end.Plain) {
            writeAll(side, {plain});
            return;
        }
        QList<TOutMessage> messages;
        for (const QByteArray& message : SplitMessages(plain))
            messages.append({message, end.Lockstep->sent(message)});
        end.Link->send(messages, Now);
        writeAll(side, end.Link->takeWrites(Now));
    }

    void serverNewGame()
    {
        TModelGame& game = server().Game;
        game.newGame();
        const bool white = game.ServerSide != 0;
        send(0, NewGameCode);
        send(0, white ? ServerWhiteCode : ServerBlackCode);
        game.WaitingForPeer = !white;
    }

    bool quiet() const
    {
        return Wires[0].Chunks.empty() && Wires[1].Chunks.empty() && Ends[0].idle() && Ends[1].idle();
    }

    // One local action of one side, as its user might choose it.
    void act(int side)
    {
        TModelEnd& end = Ends[side];
        const bool plainRun = Ends[0].Plain || Ends[1].Plain;
        const int what = Choose(side == 0 ? 4 : 2);
        if (what == 0) {
            const QString line = QStringLiteral("[%1] line %2").arg(side).arg(++Chats);
            end.ChatSent << line;
            send(side, line.toLatin1());
            return;
        }
        if (plainRun && !quiet())
            return; // the plain protocol has no answer to crossing actions
        if (what == 1) {
            if (end.Game.WaitingForPeer)
                return;
            const std::optional<TMove> move = end.Game.chooseMove(Choose);
            if (move && end.Game.play(*move, false))
                send(side, MoveMessage(move->From, move->To, move->Taken));
        } else if (what == 2) {
            if (end.Game.undo())
                send(side, UndoCode);
        } else {
            serverNewGame();
        }
    }

    // What the window does for one message of the peer's.
    void actOn(int side, const TPeerMessage& message)
    {
        TModelEnd& end = Ends[side];
        trace([&] { return sideName(side) + QStringLiteral(" acts on ") + QString::number(int(message.Kind)); });
        TModelGame& game = end.Game;
        switch (message.Kind) {
        case TPeerMessageKind::Chat:
            end.ChatReceived << QString::fromLatin1(message.Bytes);
            break;
        case TPeerMessageKind::Move: {
            const bool made = game.play(message.Move, true);
            if (end.Server && !end.Plain) {
                QList<TOutMessage> replies;
                end.Lockstep->settled(message, made, end.Link->peerIsCopy(), replies);
                sendReplies(side, replies);
            }
            break;
        }
        case TPeerMessageKind::NewGame:
            game.newGame();
            game.WaitingForPeer = !end.Server;
            break;
        case TPeerMessageKind::ServerWhite:
            game.ServerSide = 1;
            game.WaitingForPeer = true;
            break;
        case TPeerMessageKind::ServerBlack:
            game.ServerSide = 0;
            game.WaitingForPeer = false;
            break;
        case TPeerMessageKind::Undo:
            game.undo();
            break;
        case TPeerMessageKind::TakeBack:
            game.undo();
            ++end.TakenBack;
            break;
        case TPeerMessageKind::BadNumber:
        case TPeerMessageKind::Reject:
            break;
        }
    }

    void sendReplies(int side, const QList<TOutMessage>& replies)
    {
        if (replies.isEmpty())
            return;
        Ends[side].Link->send(replies, Now);
        writeAll(side, Ends[side].Link->takeWrites(Now));
    }

    // The plain protocol's parsers, which keep nothing between reads.
    QList<TPeerMessage> plainRead(bool server, const QByteArray& bytes)
    {
        QByteArray none;
        return server ? ParseServerRead(none, bytes) : ParseClientRead(none, bytes);
    }

    void read(int side, const QByteArray& bytes)
    {
        TModelEnd& end = Ends[side];
        trace([&] { return sideName(side) + QStringLiteral(" reads '") + QString::fromLatin1(bytes) + QLatin1Char('\''); });
        if (end.Plain) {
            for (const TPeerMessage& message : plainRead(end.Server, bytes))
                actOn(side, message);
            return;
        }
        const TPeerLink::TRead read = end.Link->read(bytes, Now);
        writeAll(side, end.Link->takeWrites(Now));
        end.PlainNotices += read.PeerIsPlain;
        end.Failed |= read.Failure != TLinkFailure::None;
        for (const TPeerMessage& message : read.Messages) {
            QList<TOutMessage> replies;
            const QList<TPeerMessage> actions = end.Lockstep->received(message, end.Link->peerIsCopy(), replies);
            sendReplies(side, replies);
            for (const TPeerMessage& action : actions)
                actOn(side, action);
        }
    }

    // Lets 10 ms pass: what has arrived is read (by a copy, cut or joined
    // with what comes next at random), clocks run, queued writes go out.
    void step()
    {
        Now += 10;
        for (int side = 0; side < 2; ++side) {
            TModelWire& in = Wires[1 - side];
            if (!in.hasArrived(Now))
                continue;
            if (Ends[side].Plain || Ends[1 - side].Plain) {
                read(side, in.take(Now, -1));
                continue;
            }
            switch (Choose(3)) {
            case 0:
                read(side, in.take(Now, -1));
                break;
            case 1:
                read(side, in.take(Now, 1 + Choose(40)));
                break;
            default:
                break; // read later, with what comes next
            }
        }
        for (int side = 0; side < 2; ++side) {
            TModelEnd& end = Ends[side];
            if (end.Plain)
                continue;
            const TPeerLink::TRead read = end.Link->tick(Now);
            end.PlainNotices += read.PeerIsPlain;
            end.Failed |= read.Failure != TLinkFailure::None;
            writeAll(side, end.Link->takeWrites(Now));
        }
    }

    // Runs `actions` random actions, then lets the wire go quiet.
    // False when it never does.
    bool run(int actions)
    {
        for (int i = 0; i < actions; ++i) {
            const int pause = 1 + Choose(30);
            for (int j = 0; j < pause; ++j)
                step();
            act(Choose(2));
        }
        for (int i = 0; i < 20000; ++i) {
            step();
            if (quiet() && !pendingClock())
                return true;
        }
        return false;
    }

    bool pendingClock() const
    {
        for (const TModelEnd& end : Ends)
            if (!end.Plain && end.Link->wakeAt() && !end.Link->onlyKeepAliveDue())
                return true;
        return false;
    }

    // What went wrong, or an empty text when both boards agree.
    QString verdict() const
    {
        if (Ends[0].Failed || Ends[1].Failed)
            return QStringLiteral("a link gave the connection up");
        const TModelGame& s = Ends[0].Game;
        const TModelGame& c = Ends[1].Game;
        if (!(s.Board == c.Board))
            return QStringLiteral("the boards differ");
        if (s.MoveNumber != c.MoveNumber)
            return QStringLiteral("move numbers %1 and %2").arg(s.MoveNumber).arg(c.MoveNumber);
        if (s.Played.size() != c.Played.size()
            || !std::equal(s.Played.begin(), s.Played.end(), c.Played.begin(), [](const TMove& a, const TMove& b) {
                   return a.From == b.From && a.To == b.To && a.Taken == b.Taken;
               }))
            return QStringLiteral("the records differ");
        if (s.WaitingForPeer == c.WaitingForPeer)
            return QStringLiteral("both wait, or neither");
        const bool whiteToMove = s.MoveNumber % 2 != 0;
        if (s.WaitingForPeer != (whiteToMove != s.localPlaysWhite()))
            return QStringLiteral("the turn is not the side to move's");
        for (int side = 0; side < 2; ++side)
            if (Ends[side].ChatSent != Ends[1 - side].ChatReceived)
                return QStringLiteral("chat lines sent %1, received %2")
                    .arg(Ends[side].ChatSent.join(QLatin1Char('|')), Ends[1 - side].ChatReceived.join(QLatin1Char('|')));
        if (!Ends[0].Plain && !Ends[1].Plain && (Ends[0].PlainNotices || Ends[1].PlainNotices))
            return QStringLiteral("two copies took each other for plain peers");
        return {};
    }
};
