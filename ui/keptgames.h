// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "files/claimedfile.h"
#include "game/moverecord.h"
#include "game/moves.h"

#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class TKeptGame;

// The games this copy keeps on the disk: its own game in progress, in a
// kept file it claims in the state folder and hands every change of the
// move record to, and the games that copies no longer running (or this one)
// left behind there, which it offers and takes up. A client that joins a
// server with a game of its own on the board keeps that game until the
// server's has come, and then settles what becomes of it. Plain state and
// rules, no widget: it reads the window's move record, says what the user
// is to be told through its events, and is handed what only the window can
// do (put a record on the board, make a half-move again).
class TKeptGames
{
public:
    struct TEvents {
        // A line for the user's chat, after the time stamp: "Партия не
        // сохраняется: ...". Called on this object's thread only: a write
        // that fails on the writing thread is told from the event loop.
        std::function<void(const QString& text)> Notice;
        // The folder has been looked through for the first time: the games
        // left behind may be offered from now on.
        std::function<void()> Started;
    };

    // `record` is the move record beside the board, read at each change.
    TKeptGames(const TMoveRecord& record, TEvents events);
    ~TKeptGames();
    TKeptGames(const TKeptGames&) = delete;
    TKeptGames& operator=(const TKeptGames&) = delete;

    // The state folder, known once the settings are read; set before the
    // first start.
    void setFolder(const QString& folder) { m_folder = folder; }

    // Claims a kept file of this copy's own, leaving alone the games left
    // behind, clears what a copy that died left of its temporary files and
    // hands the file the record as it stands; a folder where none can be
    // claimed is told once, and the game plays on unkept. Only the first
    // call does anything; a change of the record before it starts.
    void start();
    bool started() const { return m_started; }

    // The changes of the record, each handed on as it is made: a half-move
    // recorded (Black's or White's), the last one about to be taken back
    // (called while the record still holds it), a record put up whole.
    void halfMoveRecorded(bool black);
    void halfMoveTakenBack();
    void recordReplaced();
    // A game with half-moves that `next` takes the place of on the board
    // stays among the games left behind, unless `next` begins with it and so
    // holds it all; this copy claims another file for what follows.
    void leaveGameBehind(const std::vector<std::string>& next);

    // The newest game left behind that may be taken up: not this copy's own
    // file, not one found unreadable, and, unless `leftByThisCopy`, not one
    // this copy let go itself. Empty when there is none.
    QString leftGame(bool leftByThisCopy = true) const;
    // Puts a record's bytes on the board; the reason when they are refused
    // and nothing changed.
    using TPutOnBoard = std::function<std::optional<QString>(const QByteArray& bytes)>;
    // Takes up the newest game left behind that can be read, as leftGame
    // chooses it: one that can't is named once and passed over for the
    // next. Once this copy's own file holds the game taken up, the one left
    // behind goes. False when there was none to take up.
    bool continueLeftGame(bool leftByThisCopy, const TPutOnBoard& putOnBoard);

    // Waits until the kept file holds the game; false when this copy keeps
    // none or the last write failed.
    bool flush();
    // The kept file; empty while this copy keeps none.
    QString path() const;
    // At the end: the game in progress stays for the next start to
    // continue, an empty one leaves nothing, and the file's number is let go.
    void release();

    // A client is connected with `ownMoves` (and the record's half-moves) on
    // its board, the server's game not begun yet; or the connection ended
    // before any came.
    void joining(std::vector<TMove> ownMoves);
    void joinEnded() { m_joining = false; }
    // A new game of the server's came. The first after the connection
    // begins the server's game: until it has come whole, the kept file
    // keeps the client's own. A later one ends the game on the board, which
    // a server of the plain protocol (not `secured`) does not keep, so the
    // client does.
    void serversGameBegins(bool secured);
    // What the client's board is once the server's game has come.
    struct TJoinedBoard {
        std::size_t PlayedMoves = 0; // half-moves carried out on the board
        bool PlaysWhite = false;
        bool MayMove = false; // connected, and not waiting for the peer
    };
    // The server's game has come whole, `replayed` half-moves of it. Where
    // the client's own game is that game or a beginning of it, the server's
    // goes on in the client's kept file. Where it is the server's game and
    // one half-move more, the client's own, which never reached the server,
    // `makeAgain` is asked to make that half-move again and the longer game
    // goes on. Any other own game stays among the games left behind, told in
    // one line. Copies of the server's game that earlier runs left behind go.
    void settleJoin(
        int replayed, const TJoinedBoard& board, const std::function<void(const TMove&)>& makeAgain);

private:
    std::optional<QString> claim();
    TKeptGame* current(bool& whole);
    void letFileGo();
    void removeLeftCopiesOfGame();
    void notice(const QString& text) const;

    const TMoveRecord& m_record;
    const TEvents m_events;
    QString m_folder;
    // What a failed write is told from: gone with this object, and the
    // notices with it.
    QObject m_context;
    TClaimedFile m_claim;
    std::unique_ptr<TKeptGame> m_kept;
    bool m_started = false;
    // The kept file keeps what it holds, whatever the record does.
    bool m_paused = false;
    // Games left behind that could not be read, passed over from then on,
    // and those this copy let go itself.
    QStringList m_broken;
    QStringList m_leftByThisCopy;
    // A client: connected, the server's game not begun yet; the server's
    // game coming; and the game the board held when the connection was
    // made.
    bool m_joining = false;
    bool m_settlingJoin = false;
    std::vector<TMove> m_ownMoves;
    std::vector<std::string> m_ownHalfMoves;
};
