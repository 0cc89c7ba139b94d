// SPDX-License-Identifier: GPL-3.0-or-later

// The words screen readers are given, without a window: a table of boards,
// turns, picks and half-moves, and the words each gives; a table of the
// overview the board's keys ask for.
#include "tests/fixtures.h"
#include "ui/access/spokenwords.h"

#include <QTest>

namespace
{

// What the game state is for a row: the board, the move number, the play
// ("local", "waiting": in network play, the peer to move; "to move": in
// network play, this side to move), the square picked with how many pieces
// are taken from it ("c3 2"; empty: none), and the tower the tower view
// shows ("c3"; empty: none yet).
struct TScene {
    // Squares are separated by spaces, each with its piece codes after a colon. A tower's codes
    // run from the bottom up: "c3:24,5,35" is spoken top first, as 35, then 5, then 24.
    QString Position;
    // Odd numbers are White's turn and even ones Black's: the rows with 1 and 3 expect "ход
    // белых", those with 2 "ход чёрных".
    int MoveNumber = 1;
    // The test compares this with "local" and "waiting" alone, so "to move" works by being
    // neither: network play with no waiting for the peer.
    QString Play;
    // The count must follow the square after one space, since the test reads the second part
    // without checking that it is there.
    QString Picked;
    QString Shown;
};

} // namespace

// QVariant has to know the type before a test table can hold it in a column and QFETCH can take it
// out. The macro must stand at global scope, after the whole struct, which is why the unnamed
// namespace is closed first.
Q_DECLARE_METATYPE(TScene)

class TestSpokenWords : public QObject
{
    Q_OBJECT
private slots:
    // Qt Test finds these slots by name: it fills the table from the slot ending in "_data", then
    // runs the slot of the same name once per row. A slot without such a partner runs once.
    void wordsOfTheGame_data();
    void wordsOfTheGame();
    void wordsFollowTheGame();
    void overview_data();
    void overview();
    void chatLines_data();
    void chatLines();
};

void TestSpokenWords::wordsOfTheGame_data()
{
    // The values of a row must follow the order and types of these columns, and the names must
    // match those in QFETCH; a mismatch shows up at run time, not when compiling. Plain literals
    // are stored as QString.
    QTest::addColumn<TScene>("scene");
    // Which words: "turn", "indicator", "status", "half-move N" and "undo N"
    // for the notation N, "pick", "taken", "drop S" for the square S,
    // "square S", "tower view".
    QTest::addColumn<QString>("words");
    QTest::addColumn<QString>("spoken");

    // One board serves the whole table: single pieces on e2, e4 and d7, and a tower of three on c3
    // for the rows about counts.
    const QString pieces = QStringLiteral("e2:5 e4:5 c3:24,5,35 d7:25");
    const TScene start {pieces, 1, "local", {}, {}};
    const TScene blackToMove {pieces, 2, "local", {}, {}};
    const TScene peerToMove {pieces, 2, "waiting", {}, {}};
    const TScene ownMove {pieces, 3, "to move", {}, {}};
    // The bare turn begins with a small letter and has no full stop, because it is also used
    // inside other texts, as after "Статус: " below. The indicator and the half-move rows expect
    // the same words with a capital.
    QTest::newRow("White's turn") << start << "turn"
                                  << "ход белых";
    QTest::newRow("Black's turn") << blackToMove << "turn"
                                  << "ход чёрных";
    QTest::newRow("the peer to move") << peerToMove << "turn"
                                      << "ход чёрных, ожидание хода противника";
    QTest::newRow("this side to move") << ownMove << "turn"
                                       << "ход белых, ваш ход";
    QTest::newRow("the indicator") << ownMove << "indicator"
                                   << "Ход белых, ваш ход";
    QTest::newRow("the status line") << peerToMove << "status"
                                     << "Статус: ход чёрных, ожидание хода противника";
    QTest::newRow("a half-move") << blackToMove << "half-move e2 - e4"
                                 << "e2 - e4. Ход чёрных.";
    QTest::newRow("the peer's half-move") << ownMove << "half-move d7 - d5"
                                          << "d7 - d5. Ход белых, ваш ход.";
    // The scene is the game after the undo: the move number is back at 1, so the turn spoken is
    // White's, whose half-move was taken back.
    QTest::newRow("a half-move taken back") << start << "undo e2 - e4"
                                            << "Ход e2 - e4 отменён. Ход белых.";

    // A square with a single piece leaves no choice of how many to take, so no count is spoken.
    QTest::newRow("one piece picked") << TScene {pieces, 1, "local", "e2 1", {}} << "pick"
                                      << "Выбрана e2.";
    // The first number is the count picked, the second the height of the tower on the board. Even
    // a whole tower has its count spoken, unlike a lone piece.
    QTest::newRow("a tower picked whole") << TScene {pieces, 1, "local", "c3 3", {}} << "pick"
                                          << "Выбрана c3, взято сверху: 3 из 3.";
    QTest::newRow("fewer taken") << TScene {pieces, 1, "local", "c3 2", {}} << "taken"
                                 << "Взято сверху: 2 из 3.";
    // Nothing is selected in this scene, so the square can come from the argument alone: the words
    // are asked for after the pick has gone.
    QTest::newRow("a pick given up") << start << "drop e2"
                                     << "Выбор e2 отменён.";

    QTest::newRow("a square") << start << "square e2"
                              << "e2: белый воин типа 5";
    QTest::newRow("an empty square") << start << "square d4"
                                     << "d4: пусто";
    QTest::newRow("a tower") << start << "square c3"
                             << "c3: башня из 3: чёрный волхв, белый воин типа 5, чёрный воин типа 4";

    // No tower has been handed over here, so the name stays the bare title, without a colon.
    QTest::newRow("the tower view before it shows one") << start << "tower view"
                                                        << "Состав башни";
    QTest::newRow("the tower view") << TScene {pieces, 1, "local", {}, "e4"} << "tower view"
                                    << "Состав башни: белый воин типа 5";
    // The tower shown and the tower picked are both c3, so the count taken is added after the
    // pieces.
    QTest::newRow("the tower view of the picked tower")
        << TScene {pieces, 1, "local", "c3 1", "c3"} << "tower view"
        << "Состав башни: башня из 3: чёрный волхв, белый воин типа 5, чёрный воин типа 4; взято сверху: 1 "
           "из 3";
    // The pick on c3 is active here too, but the view shows e4, and a count from another tower
    // would mislead the listener.
    QTest::newRow("the tower view of another tower than the picked")
        << TScene {pieces, 1, "local", "c3 1", "e4"} << "tower view"
        << "Состав башни: белый воин типа 5";
}

void TestSpokenWords::wordsOfTheGame()
{
    QFETCH(TScene, scene);
    QFETCH(QString, words);
    QFETCH(QString, spoken);
    // The state is declared before the words that read it, so it outlives them.
    TGameState game;
    game.Board = boardFrom(scene.Position);
    game.FileLetters = MakeFileLetters();
    game.MoveNumber = scene.MoveNumber;
    game.WaitingForPeer = scene.Play == QLatin1String("waiting");
    // Without a pick the selection fields keep the values of a new state. With "c3 2" the parts
    // are "c3" and "2", giving the square and the count.
    if (!scene.Picked.isEmpty()) {
        const QStringList picked = scene.Picked.split(QLatin1Char(' '));
        game.SelectionActive = true;
        game.SelFrom = sq(qPrintable(picked[0]));
        game.SelCount = picked[1].toInt();
    }
    const bool network = scene.Play != QLatin1String("local");
    // The network answer is asked for through a function. A copy of the flag is enough here, since
    // it does not change within a row.
    TSpokenWords spokenWords(game, [network] { return network; });
    if (!scene.Shown.isEmpty())
        spokenWords.towerShown(game.Board(sq(qPrintable(scene.Shown))));

    // Everything after the first space is kept, further spaces included: "half-move e2 - e4" gives
    // "e2 - e4".
    const QString rest = words.section(QLatin1Char(' '), 1);
    QString said;
    // A mistyped name matches no branch and ends in QFAIL, which leaves the function, so the row
    // fails by its cause and not by comparing an empty text.
    if (words == QLatin1String("turn"))
        said = spokenWords.turn();
    else if (words == QLatin1String("indicator"))
        said = spokenWords.indicatorName();
    else if (words == QLatin1String("status"))
        said = spokenWords.statusName();
    else if (words.startsWith(QLatin1String("half-move ")))
        said = spokenWords.halfMove(rest);
    else if (words.startsWith(QLatin1String("undo ")))
        said = spokenWords.undo(rest);
    else if (words == QLatin1String("pick"))
        said = spokenWords.pick();
    else if (words == QLatin1String("taken"))
        said = spokenWords.taken();
    else if (words.startsWith(QLatin1String("drop ")))
        said = spokenWords.drop(sq(qPrintable(rest)));
    else if (words.startsWith(QLatin1String("square ")))
        said = spokenWords.square(sq(qPrintable(rest)));
    else if (words == QLatin1String("tower view"))
        said = spokenWords.towerView();
    else
        QFAIL(qPrintable(QStringLiteral("no words named ") + words));
    QCOMPARE(said, spoken);
}

// The words read the game as it stands when they are asked for, not as it
// was when they were made: a half-move, a connection, a tower that changed
// under the tower view, and the file letters of the game.
void TestSpokenWords::wordsFollowTheGame()
{
    TGameState game;
    game.Board = boardFrom(QStringLiteral("e2:5 c3:24,5"));
    game.FileLetters = MakeFileLetters();
    game.MoveNumber = 1;
    bool network = false;
    // The flag is captured by reference, so that the changes below reach the words without making
    // them anew.
    TSpokenWords spokenWords(game, [&network] { return network; });
    QCOMPARE(spokenWords.turn(), QStringLiteral("ход белых"));
    game.MoveNumber = 2;
    network = true;
    game.WaitingForPeer = true;
    QCOMPARE(spokenWords.halfMove(QStringLiteral("e2 - e4")),
        QStringLiteral("e2 - e4. Ход чёрных, ожидание хода противника."));
    // WaitingForPeer is still true here. Outside network play it must not be spoken, so the wait
    // for the peer disappears from the words.
    network = false;
    QCOMPARE(spokenWords.halfMove(QStringLiteral("e2 - e4")), QStringLiteral("e2 - e4. Ход чёрных."));

    // The view shows the tower as it was when shown; the count taken is
    // added only while the picked tower is that one still.
    spokenWords.towerShown(game.Board(sq("c3")));
    game.SelectionActive = true;
    game.SelFrom = sq("c3");
    game.SelCount = 1;
    QCOMPARE(spokenWords.towerView(),
        QStringLiteral(
            "Состав башни: башня из 2: белый воин типа 5, чёрный воин типа 4; взято сверху: 1 из 2"));
    // The board's tower is now one piece high while the view still holds two. The two no longer
    // match, so the view keeps its old pieces and drops the count taken.
    game.Board(sq("c3")).Count = 1;
    QCOMPARE(spokenWords.towerView(),
        QStringLiteral("Состав башни: башня из 2: белый воин типа 5, чёрный воин типа 4"));

    // Files are counted from 1, so 5 is the file written e. The fixture's sq("e2") still finds the
    // same square; what changes is the letter spoken for it.
    game.FileLetters[5] = 'x';
    QCOMPARE(spokenWords.drop(sq("e2")), QStringLiteral("Выбор x2 отменён."));
    QCOMPARE(spokenWords.square(sq("e2")), QStringLiteral("x2: белый воин типа 5"));
    QCOMPARE(spokenWords.file(5),
        QStringLiteral("Вертикаль x: x1: пусто; x2: белый воин типа 5; от x3 до x8: пусто."));

    // A turned board is read from its own bottom row from the moment it
    // turns.
    game.Board(sq("c3")).Count = 2;
    // Row 8 is now at the bottom, so row 3 is read before row 2: c3 comes ahead of x2, the reverse
    // of an unturned board. The count set back to 2 makes c3 a tower again.
    game.BoardReversed = true;
    QCOMPARE(spokenWords.pieces(false),
        QStringLiteral("Белые на 2 полях: c3: воин типа 5, сверху башни из 2; x2: воин типа 5."));
}

void TestSpokenWords::overview_data()
{
    // An empty position stands for the opening setup; the test then fills the board with
    // InitBoard.
    QTest::addColumn<QString>("position");
    QTest::addColumn<bool>("turned");
    QTest::addColumn<QStringList>("record"); // the half-moves, White's first
    QTest::addColumn<int>("moveNumber");
    QTest::addColumn<QString>("play"); // as in the scenes above
    // Which words: "turn", "last", "rank N", "file N", "white", "black".
    QTest::addColumn<QString>("words");
    QTest::addColumn<QString>("spoken");

    // Asked for by itself, the turn is a whole sentence, with a capital and a full stop.
    QTest::newRow("whose turn") << "e1:15 e8:35" << false << QStringList {} << 1 << "local"
                                << "turn"
                                << "Ход белых.";
    QTest::newRow("whose turn, the peer's") << "e1:15 e8:35" << false << QStringList {} << 2 << "waiting"
                                            << "turn"
                                            << "Ход чёрных, ожидание хода противника.";

    QTest::newRow("no half-move yet") << "e1:15 e8:35" << false << QStringList {} << 1 << "local"
                                      << "last"
                                      << "Полуходов ещё не было.";
    // An odd number of half-moves leaves the last row of the record with White's half alone, so
    // White's is the last.
    QTest::newRow("White's half-move last")
        << "e1:15 e8:35" << false << QStringList {"e2 - e4"} << 2 << "local"
        << "last"
        << "Последний полуход: белые, e2 - e4.";
    QTest::newRow("Black's half-move last")
        << "e1:15 e8:35" << false << QStringList {"e2 - e4", "d7 - d5"} << 3 << "local"
        << "last"
        << "Последний полуход: чёрные, d7 - d5.";
    // The third half-move opens row 2, whose Black half is empty. Looking for Black's half only
    // would find d7 - d5 in the row before.
    QTest::newRow("White's again, in the next row")
        << "e1:15 e8:35" << false << QStringList {"e2 - e4", "d7 - d5", "e4 : d5"} << 4 << "local"
        << "last"
        << "Последний полуход: белые, e4 : d5.";

    // One empty square is named as it is; two or more, as a run.
    const QString rank2 = QStringLiteral("a2:1 c2:2 d2:24,5 h2:35 e1:15");
    // b2 stands alone and is named, while e2, f2 and g2 join into one run. The piece on e1 is on
    // another rank and must not be heard.
    QTest::newRow("a rank")
        << rank2 << false << QStringList {} << 1 << "local"
        << "rank 2"
        << "Горизонталь 2: a2: белый воин типа 1; b2: пусто; c2: белый воин типа 2; "
           "d2: башня из 2: белый воин типа 5, чёрный воин типа 4; от e2 до g2: пусто; h2: чёрный волхв.";
    // Turning reverses the order of the squares and the ends of a run, "от g2 до e2", but not the
    // pieces within a tower, which are still read from the top.
    QTest::newRow("a rank on a turned board, left to right as drawn")
        << rank2 << true << QStringList {} << 1 << "local"
        << "rank 2"
        << "Горизонталь 2: h2: чёрный волхв; от g2 до e2: пусто; "
           "d2: башня из 2: белый воин типа 5, чёрный воин типа 4; "
           "c2: белый воин типа 2; b2: пусто; a2: белый воин типа 1.";
    // The second run reaches the edge with no piece after it to end it, so it has to be closed
    // when the squares run out.
    QTest::newRow("runs of empty squares at both edges")
        << rank2 << false << QStringList {} << 1 << "local"
        << "rank 1"
        << "Горизонталь 1: от a1 до d1: пусто; e1: белый волхв; от f1 до h1: пусто.";
    // A rank with no pieces is one word, not a run from a4 to h4.
    QTest::newRow("an empty rank") << rank2 << false << QStringList {} << 1 << "local"
                                   << "rank 4"
                                   << "Горизонталь 4: пусто.";
    const QString fileE = QStringLiteral("e1:15 e2:5 e8:35 d4:1");
    // File 5 is e. The piece on d4 is on the next file and checks that the neighbour is not read.
    QTest::newRow("a file, from the bottom up")
        << fileE << false << QStringList {} << 1 << "local"
        << "file 5"
        << "Вертикаль e: e1: белый волхв; e2: белый воин типа 5; от e3 до e7: пусто; e8: чёрный волхв.";
    QTest::newRow("a file on a turned board, from its bottom up")
        << fileE << true << QStringList {} << 1 << "local"
        << "file 5"
        << "Вертикаль e: e8: чёрный волхв; от e7 до e3: пусто; e2: белый воин типа 5; e1: белый волхв.";
    QTest::newRow("an empty file") << fileE << false << QStringList {} << 1 << "local"
                                   << "file 1"
                                   << "Вертикаль a: пусто.";

    // Only the top piece of a tower counts, and says what it tops.
    const QString sides = QStringLiteral("e1:15 c3:24,5 e5:5,24 b2:29 a8:11 h7:22 e8:35");
    // The number counts squares, not pieces: e1, c3 and a8 make 3. On c3 the white 5 lies over the
    // black 24 and counts; on e5 the white 5 lies under 24 and does not.
    QTest::newRow("White's pieces")
        << sides << false << QStringList {} << 1 << "local"
        << "white"
        << "Белые на 3 полях: e1: волхв; c3: воин типа 5, сверху башни из 2; a8: бурмона типа 1.";
    QTest::newRow("Black's pieces") << sides << false << QStringList {} << 1 << "local"
                                    << "black"
                                    << "Чёрные на 4 полях: b2: повышенный воин типа 4; "
                                       "e5: воин типа 4, сверху башни из 2; h7: воин типа 2; e8: волхв.";
    // The same four squares as in the row before, read from row 8 down to row 2.
    QTest::newRow("Black's pieces on a turned board, from its bottom row")
        << sides << true << QStringList {} << 1 << "local"
        << "black"
        << "Чёрные на 4 полях: e8: волхв; h7: воин типа 2; "
           "e5: воин типа 4, сверху башни из 2; b2: повышенный воин типа 4.";
    // The white piece on e8 is covered by a black one, which leaves e1. One square also needs the
    // singular "поле" instead of "полях".
    QTest::newRow("on one square") << "e1:15 e8:5,35" << false << QStringList {} << 1 << "local"
                                   << "white"
                                   << "Белые на 1 поле: e1: волхв.";
    // White has a piece on e1, but under a black one. With no square to list, a sentence of its
    // own replaces the count.
    QTest::newRow("none on top") << "e1:5,35 e8:35" << false << QStringList {} << 1 << "local"
                                 << "white"
                                 << "Сверху нет ни одной белой фигуры.";
    // Both full rows give 8 + 8 = 16 squares: row 7 first, being the lower, and each from a to h.
    QTest::newRow("Black's of the opening")
        << QString() << false << QStringList {} << 1 << "local"
        << "black"
        << "Чёрные на 16 полях: "
           "a7: воин типа 1; b7: воин типа 2; c7: воин типа 3; d7: воин типа 4; "
           "e7: воин типа 5; f7: воин типа 3; g7: воин типа 2; h7: воин типа 1; "
           "a8: бурмона типа 1; b8: бурмона типа 2; c8: бурмона типа 3; d8: бурмона типа 4; "
           "e8: волхв; f8: бурмона типа 3; g8: бурмона типа 2; h8: бурмона типа 1.";
}

// The overview as each key asks for it; every row gives the whole text, so
// a square said twice or left out fails as a wrong word does.
void TestSpokenWords::overview()
{
    QFETCH(QString, position);
    QFETCH(bool, turned);
    QFETCH(QStringList, record);
    QFETCH(int, moveNumber);
    QFETCH(QString, play);
    QFETCH(QString, words);
    QFETCH(QString, spoken);
    TGameState game;
    if (position.isEmpty())
        InitBoard(game.Board);
    else
        game.Board = boardFrom(position);
    game.FileLetters = MakeFileLetters();
    game.BoardReversed = turned;
    game.MoveNumber = moveNumber;
    game.WaitingForPeer = play == QLatin1String("waiting");
    // Half-moves are paired into numbered rows. Three of them give row "1" with both halves and
    // row "2" with White's only. An even k opens a row, so back() has one to fill when k is odd.
    TMoveRecord moves;
    for (qsizetype k = 0; k < record.size(); ++k) {
        if (k % 2 == 0)
            moves.push_back({std::to_string(k / 2 + 1), record[k].toStdString(), {}});
        else
            moves.back().Black = record[k].toStdString();
    }
    const bool network = play != QLatin1String("local");
    // The overview's words change nothing in the object, so it can be const.
    const TSpokenWords spokenWords(game, [network] { return network; });

    // "rank 2" gives 2. A name without a number gives 0, which its branch does not use.
    const int number = words.section(QLatin1Char(' '), 1).toInt();
    QString said;
    if (words == QLatin1String("turn"))
        said = spokenWords.whoseTurn();
    else if (words == QLatin1String("last"))
        said = spokenWords.lastHalfMove(moves);
    else if (words.startsWith(QLatin1String("rank ")))
        said = spokenWords.rank(number);
    else if (words.startsWith(QLatin1String("file ")))
        said = spokenWords.file(number);
    else if (words == QLatin1String("white") || words == QLatin1String("black"))
        said = spokenWords.pieces(words == QLatin1String("black"));
    else
        QFAIL(qPrintable(QStringLiteral("no words named ") + words));
    QCOMPARE(said, spoken);
}

void TestSpokenWords::chatLines_data()
{
    QTest::addColumn<QString>("line");
    QTest::addColumn<QString>("spoken");
    QTest::newRow("a peer's line") << "[12:00:00] Клиент: привет"
                                   << "Клиент: привет";
    QTest::newRow("a notice") << "[12:00:00] --- Сервер создан ---"
                              << "--- Сервер создан ---";
    // A stamp may have an hour of one digit, and both spaces after it go with it, so the spoken
    // text starts at its first word.
    QTest::newRow("an hour of one digit") << "[9:05:07]  Вы подключились к: ::1"
                                          << "Вы подключились к: ::1";
    QTest::newRow("no stamp") << "Клиент: привет"
                              << "Клиент: привет";
    // The stamp is taken off the start of the line once; the same pattern further on is part of
    // what the peer wrote.
    QTest::newRow("a stamp inside the line") << "[12:00:00] Клиент: [12:00:01] привет"
                                             << "Клиент: [12:00:01] привет";
    // Minutes of one digit do not make a time stamp, so the brackets stay in the spoken text.
    QTest::newRow("not a time") << "[12:0:00] привет"
                                << "[12:0:00] привет";
}

// A line of the chat is spoken without the time stamp it starts with, and
// nothing else of it is taken out.
void TestSpokenWords::chatLines()
{
    QFETCH(QString, line);
    QFETCH(QString, spoken);
    // The chat words come from a free function of the line alone, so no game state is set up here.
    QCOMPARE(SpokenChatLine(line), spoken);
}

// The guiless main makes a QCoreApplication, so these tests run without a display; anything that
// needs a widget cannot be tested here. The moc file is included below because the class with
// Q_OBJECT is defined in this source file.
QTEST_GUILESS_MAIN(TestSpokenWords)
#include "tst_spokenwords.moc"
