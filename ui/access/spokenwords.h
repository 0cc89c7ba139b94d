// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "game/board.h"
#include "game/moverecord.h"
#include "ui/gamestate.h"

#include <QString>

#include <functional>
#include <optional>
#include <vector>

// Every text the game speaks to screen readers: the board's squares and
// towers, whose turn it is, each half-move made or taken back, a pick, the
// pieces taken from its top, the overview the board's keys ask for (a rank,
// a file, where a side's pieces stand, the last half-move), and the lines
// of the chat and its notices. Only words are made here; the window decides
// when they are said.

// One piece: "белый воин типа 5", "чёрный повышенный воин типа 2",
// "белая бурмона типа 3", "чёрный волхв".
QString PieceWords(std::int32_t code);

// A tower, top first: "пусто", the one piece, or "башня из 3: …" with every
// piece from the top down.
QString TowerWords(const TCell& cell);

// A square's name, "e2": its file's letter and its rank.
QString SquareName(TSquare square, const TFileLetters& letters);

// A square with its tower: "e2: белый воин типа 5", "d4: пусто".
QString SquareWords(TSquare square, const TCell& cell, const TFileLetters& letters);

// A chat line or notice as it is spoken: without the time stamp it starts
// with, which would be read out digit by digit before every line.
QString SpokenChatLine(const QString& line);

// The words of the game on the board, read from the window's game state as
// it stands when they are asked for, and from which tower the tower view
// shows. In network play the turn says whose it is.
class TSpokenWords
{
public:
    TSpokenWords(const TGameState& game, std::function<bool()> networkPlay);

    // "e2", with the file letters of the game.
    QString squareName(TSquare square) const;
    // "e2: белый воин типа 5".
    QString square(TSquare square) const;
    // Whose move it is: "ход белых", "ход чёрных, ваш ход", "ход белых,
    // ожидание хода противника".
    QString turn() const;
    // The turn as the indicator square and the status line are named.
    QString indicatorName() const;
    QString statusName() const;
    // A half-move with whose turn follows: "e2 - e4. Ход чёрных.".
    QString halfMove(const QString& notation) const;
    // A half-move taken back: "Ход e2 - e4 отменён. Ход белых.".
    QString undo(const QString& notation) const;
    // A square picked: "Выбрана e2.", with how many pieces are taken from a
    // tower: "Выбрана c3, взято сверху: 3 из 3.".
    QString pick() const;
    // The count taken from the picked tower changed: "Взято сверху: 2 из 3.".
    QString taken() const;
    // The pick given up: "Выбор e2 отменён.".
    QString drop(TSquare from) const;

    // A position of the game looked back at, as the status line shows it
    // and screen readers hear it: "Просмотр: после хода 2 белых (g1 - f3).",
    // for the half-move of the record's row `caption`; and the way back,
    // "Esc — вернуться к партии.", which follows it.
    QString review(const QString& caption, bool black, const QString& notation) const;
    static QString reviewHint();
    // The game's own position is shown again: "Просмотр окончен. Ход белых.".
    QString reviewEnded() const;

    // The board the board picture shows from now on when it is not the
    // game's (a position looked back at); null for the game's. Squares are
    // told from it.
    void boardShown(const TBoard* board) { m_boardShown = board; }

    // The overview, each asked for by a key of the board and said as it
    // stands. Whose move it is: "Ход белых.", "Ход чёрных, ваш ход.".
    QString whoseTurn() const;
    // The last half-move of `record` and who made it: "Последний полуход:
    // белые, e2 - e4."; "Полуходов ещё не было." before the first.
    QString lastHalfMove(const TMoveRecord& record) const;
    // A whole rank or file, each square with its tower, a run of empty
    // squares said once: "Горизонталь 2: a2: белый воин типа 1; от b2 до
    // g2: пусто; h2: чёрный волхв.", "Вертикаль e: …". A rank goes from
    // left to right and a file from the bottom up, as the board is drawn,
    // the way the arrows go.
    QString rank(int rank) const;
    QString file(int file) const;
    // The squares where a side's pieces are on top, with the piece and the
    // tower it tops, row by row from the bottom of the board as drawn:
    // "Белые на 2 полях: e1: волхв; c3: воин типа 5, сверху башни из 3.".
    QString pieces(bool black) const;

    // The tower view shows `cell` from now on.
    void towerShown(const TCell& cell) { m_towerShown = cell; }
    // The tower view's name: "Состав башни: …" with the tower it shows, and
    // what is taken from it when it is the picked one's.
    QString towerView() const;

private:
    // The board as the picture shows it: the one looked back at, or the
    // game's. The overview reads it too.
    const TBoard& shown() const;
    QString takenWords() const;
    // The squares of a line, in the order given, a run of empty ones said
    // as one.
    QString lineWords(const QString& title, const std::vector<TSquare>& squares) const;

    const TGameState& m_game;
    const std::function<bool()> m_networkPlay;
    // None before the view first shows one.
    std::optional<TCell> m_towerShown;
    const TBoard* m_boardShown = nullptr;
};
