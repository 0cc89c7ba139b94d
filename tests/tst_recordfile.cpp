// SPDX-License-Identifier: GPL-3.0-or-later
// The saved move record read back: what MoveRecordBytes writes, and the
// same as an editor may leave it, replays to the game that was saved; any
// other file is refused as a whole, with the line at fault.
#include "files/codec.h"
#include "files/moverecordfile.h"
#include "files/refusaltext.h"
#include "tests/fixtures.h"
#include "tests/randomgame.h"

#include <QTest>

namespace
{
// The one set of letters that the replays and the moves played by hand share, so that the
// notations written and read agree.
const TFileLetters kLetters = MakeFileLetters();

// The opening position with the squares listed changed: "e2: e4:5" empties
// e2 and puts a White warrior of type 5 alone on e4.
TBoard openingWith(const QString& changes)
{
    TBoard board;
    InitBoard(board);
    // An item without codes, such as "e2:", empties the square; squares not named keep what
    // InitBoard gave them.
    for (const QString& item : changes.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
        const QStringList parts = item.split(QLatin1Char(':'));
        TCell& cell = board(sq(qPrintable(parts[0])));
        // Cleared first, so that the codes replace the opening's piece instead of landing on top
        // of it.
        cell.Count = 0;
        cell.Slots.fill(0);
        // Splitting an empty string still gives one empty item, which would be stacked as a piece
        // with code 0. The codes go from the bottom up: "g1:22,11" makes 22 Stack(1) and 11
        // Stack(2).
        if (!parts[1].isEmpty())
            for (const QString& code : parts[1].split(QLatin1Char(',')))
                cell.Stack(++cell.Count) = code.toInt();
    }
    return board;
}

// The squares on which two boards differ, for failure messages.
QString differences(const TBoard& actual, const TBoard& expected)
{
    QStringList parts;
    for (int f = 1; f <= 8; ++f)
        for (int r = 1; r <= 8; ++r) {
            if (actual(f, r) == expected(f, r))
                continue;
            QStringList codes;
            for (int k = 1; k <= actual(f, r).Count; ++k)
                codes << QString::number(actual(f, r).Stack(k));
            // Written in the notation openingWith reads, with what the actual board holds, so a
            // failure can be set against the position in the row.
            parts << QStringLiteral("%1%2:%3").arg(QChar('a' + f - 1)).arg(r).arg(codes.join(','));
        }
    return QStringLiteral("differs: ") + parts.join(' ');
}

// `halfMoves` half-moves of the knights of g1 and g8 going out and back.
QByteArray knightsRecord(int halfMoves)
{
    // Four half-moves bring back the opening position, so the cycle can go on to any length with
    // legal moves.
    const char* moves[] = {"g1 - f3", "g8 - f6", "f3 - g1", "f6 - g8"};
    QByteArray bytes;
    for (int i = 0; i < halfMoves; ++i) {
        // White's half-move opens a row: i = 0 gives row 1, i = 2 gives row 2.
        if (i % 2 == 0)
            bytes += QByteArray::number(i / 2 + 1) + " | ";
        bytes += QByteArray(moves[i % 4]) + " | ";
        // A row ends after Black's half-move, or after White's if the record stops there. Three
        // half-moves give one full row and one with White alone.
        if (i % 2 == 1 || i + 1 == halfMoves)
            bytes += "\r\n";
    }
    return bytes;
}

// A game with every kind of half-move: whole towers and parts, onto empty
// squares and onto towers, all four castlings (each volkhv walks back home
// in between), a promotion of each side and a demotion by each side.
const char kEveryKind[] = "1 | g1 - f3 | g8 - f6 | \r\n"
                          "2 | f1 - d3 | f8 - d6 | \r\n"
                          "3 | 0 - 0 | 0 - 0 | \r\n"
                          "4 | g1 - e1 | g8 - e8 | \r\n"
                          "5 | b1 - a3 | b8 - a6 | \r\n"
                          "6 | c1 - e3 | c8 - e6 | \r\n"
                          "7 | d1 : d2 | d8 : d7 | \r\n"
                          "8 | 0 - 0 - 0 | 0 - 0 - 0 | \r\n"
                          "9 | d2(1) - d4 | d7(1) - d5 | \r\n"
                          "10 | a2 : a7 | h7 - h6 | \r\n"
                          "11 | a7(1) - a8 | b7 : a8 | \r\n"
                          "12 | h2 - h3 | g7 : g2 | \r\n"
                          "13 | h3 - h4 | g2(1) - g1 | \r\n"
                          "14 | f1 : g1 | \r\n";

// Where it ends, worked out by hand: White's warrior promoted on a8 (6) is
// demoted under Black's 22, Black's promoted on g1 (27) under White's 11.
const char kEveryKindEnd[] = "a1: b1: c1:15 d1:11 e1: f1: g1:22,11 h1: a2: h2: a3:12 d3:13 e3:13 f3:12 "
                             "d4:14 h4:1 d5:34 a6:32 d6:33 e6:33 f6:32 h6:21 a7:21 b7: g7: h7: "
                             "a8:1,22 b8: c8:35 d8:31 e8: f8:31 g8: h8:";

// Shared by the rows whose bytes can't be text. Such a refusal concerns the file as a whole, so
// its line is 0.
const QString kBinary = QStringLiteral("Файл не похож на историю ходов: в нём есть двоичные данные.");

} // namespace

// Covers the way from bytes to game and back. ReadMoveRecord splits a file into notations and
// their line numbers; ReplayMoveRecord goes on to play them and hands out the board before each
// half-move. The tables give hand-made files with the position or the refusal expected, and the
// later tests save games that were really played and compare what comes back.
class TestRecordFile : public QObject
{
    Q_OBJECT
private slots:
    void replay_data();
    void replay();
    void halfMovesAndTheirLines_data();
    void halfMovesAndTheirLines();
    void halfMoveLimit();
    void everyKindOfMoveAsPlayed();
    void randomGamesRoundTrip_data();
    void randomGamesRoundTrip();
};

// Each row has either a position and a move number or an error and a line. Text columns take plain
// literals, which Qt reads as UTF-8, so the Russian messages can stand here as they are.
void TestRecordFile::replay_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("position"); // changes from the opening position
    // One more than the half-moves played: three of them give 4. For a refused file the 0 in this
    // column is not looked at.
    QTest::addColumn<int>("moveNumber");
    QTest::addColumn<QString>("error"); // empty: the file is accepted
    // Counted from 1 in the file, and 0 if the file is accepted or no single line is to blame.
    QTest::addColumn<int>("line");

    // After e2 - e4, e7 - e5 and g1 - f3. The codes show the sides: the warrior of the e file is 5
    // for White and 25 for Black.
    const QString two = QStringLiteral("e2: e4:5 e7: e5:25 g1: f3:12");
    // As a position it means no change from the opening, as an error it means none.
    const QString none;
    // An empty file is a game in which nothing has been played yet, not a fault.
    QTest::newRow("empty file") << QByteArray() << none << 1 << none << 0;
    QTest::newRow("as written") << QByteArray("1 | e2 - e4 | e7 - e5 | \r\n2 | g1 - f3 | \r\n") << two << 4
                                << none << 0;
    QTest::newRow("LF") << QByteArray("1 | e2 - e4 | e7 - e5 | \n2 | g1 - f3 | \n") << two << 4 << none << 0;
    QTest::newRow("CR") << QByteArray("1 | e2 - e4 | e7 - e5 | \r2 | g1 - f3 | \r") << two << 4 << none << 0;
    QTest::newRow("no final separator")
        << QByteArray("1 | e2 - e4 | e7 - e5\r\n2 | g1 - f3\r\n") << two << 4 << none << 0;
    QTest::newRow("no trailing space")
        << QByteArray("1 | e2 - e4 | e7 - e5 |\r\n2 | g1 - f3 |\r\n") << two << 4 << none << 0;
    QTest::newRow("no last line end")
        << QByteArray("1 | e2 - e4 | e7 - e5 | \r\n2 | g1 - f3 | ") << two << 4 << none << 0;
    // Lines of blanks and tabs alone also count as blank and are dropped at the end. Between rows
    // they are an error, as a later row shows.
    QTest::newRow("blank lines at the end")
        << QByteArray("1 | e2 - e4 | e7 - e5 | \r\n2 | g1 - f3 | \r\n\r\n   \n\t\r\n") << two << 4 << none
        << 0;
    QTest::newRow("blanks around a line")
        << QByteArray("  1 | e2 - e4 | e7 - e5 |   \r\n\t2 | g1 - f3 | \t\r\n") << two << 4 << none << 0;
    // The literal is cut after the mark because a hexadecimal escape runs on as long as it meets
    // hex digits: the "1" behind it would become part of \xBF.
    QTest::newRow("UTF-8 mark") << QByteArray("\xEF\xBB\xBF"
                                              "1 | e2 - e4 | e7 - e5 | \r\n2 | g1 - f3 | \r\n")
                                << two << 4 << none << 0;
    QTest::newRow("only the mark") << QByteArray("\xEF\xBB\xBF") << none << 1 << none << 0;
    QTest::newRow("only blank lines") << QByteArray("\r\n \r\n") << none << 1 << none << 0;
    // Thirteen full rows and one with White alone make 27 half-moves, hence 28.
    QTest::newRow("every kind of move") << QByteArray(kEveryKind) << kEveryKindEnd << 28 << none << 0;
    QByteArray mebibyte("1 | e2 - e4 | \r\n");
    // Filled up with line ends, which are dropped as blank lines, so the size reaches the limit
    // exactly while the game stays one half-move long. One byte more, in the next row, is refused.
    mebibyte += QByteArray(kMaxRecordFileBytes - mebibyte.size(), '\n');
    QTest::newRow("1 MiB") << mebibyte << "e2: e4:5" << 2 << none << 0;

    // Not a record at all.
    QTest::newRow("a byte more") << mebibyte + '\n' << none << 0 << "Файл слишком велик: больше 1 МиБ." << 0;
    // Small enough in bytes, so it is the count of half-moves that refuses it.
    QTest::newRow("10,001 half-moves") << knightsRecord(kMaxRecordHalfMoves + 1) << none << 0
                                       << "Файл слишком велик: больше 10 000 ходов." << 0;
    // The length is given because a QByteArray made from a bare literal stops at the first NUL;
    // the row would then hold an ordinary record and be accepted. 14 bytes of text, the NUL and
    // the line end make 17.
    QTest::newRow("NUL") << QByteArray("1 | e2 - e4 | \0\r\n", 17) << none << 0 << kBinary << 0;
    QTest::newRow("escape") << QByteArray("\x1b[1m1 | e2 - e4 | \r\n") << none << 0 << kBinary << 0;
    QTest::newRow("DEL") << QByteArray("1 | e2 - e4 | \x7f\r\n") << none << 0 << kBinary << 0;
    // In Windows-1251 these two bytes would be a letter and an ellipsis. The refusal shows that
    // valid UTF-8 is read as such even without a mark, and that control characters are looked for
    // in the decoded text.
    QTest::newRow("a C1 control in UTF-8")
        << QByteArray("1 | e2 - e4 | \xC2\x85\r\n") << none << 0 << kBinary << 0;
    // Again with a length, as every second byte of the text is NUL.
    QTest::newRow("UTF-16") << QByteArray("\xFF\xFE\x31\0 \0|\0", 8) << none << 0 << kBinary << 0;
    // The mark commits the file to UTF-8. The byte \xE5 is a Cyrillic letter in Windows-1251, but
    // behind a mark there is no falling back to that code page.
    QTest::newRow("mark, then no UTF-8") << QByteArray("\xEF\xBB\xBF"
                                                       "1 | e2 - e4 | \xE5\r\n")
                                         << none << 0 << kBinary << 0;

    // Rows.
    QTest::newRow("row skipped") << QByteArray("1 | e2 - e4 | e7 - e5 | \r\n3 | g1 - f3 | \r\n") << none << 0
                                 << "Строка 2: ожидалась строка с номером 2." << 2;
    // The number expected is the one after the last row read, so a repeated 1 is refused just as a
    // skipped 2 is.
    QTest::newRow("row repeated") << QByteArray("1 | e2 - e4 | e7 - e5 | \r\n1 | g1 - f3 | \r\n") << none << 0
                                  << "Строка 2: ожидалась строка с номером 2." << 2;
    QTest::newRow("first row 0") << QByteArray("0 | e2 - e4 | \r\n") << none << 0
                                 << "Строка 1: ожидалась строка с номером 1." << 1;
    // The number must be written as the program writes it; being equal in value is not enough.
    QTest::newRow("number padded") << QByteArray("01 | e2 - e4 | \r\n") << none << 0
                                   << "Строка 1: ожидалась строка с номером 1." << 1;
    QTest::newRow("a heading") << toCp1251(QStringLiteral("Партия от 1 мая\r\n1 | e2 - e4 | \r\n")) << none
                               << 0 << "Строка 1: ожидалась строка с номером 1." << 1;
    QTest::newRow("no separator") << QByteArray("1 e2 - e4\r\n") << none << 0
                                  << "Строка 1: ожидалась строка с номером 1." << 1;
    QTest::newRow("no Black before the last row")
        << QByteArray("1 | e2 - e4 | e7 - e5 | \r\n2 | g1 - f3 | \r\n3 | g8 - f6 | \r\n") << none << 0
        << "Строка 2: нет хода черных." << 2;
    QTest::newRow("no White") << QByteArray("1 | \r\n") << none << 0 << "Строка 1: нет хода белых." << 1;
    // An empty field keeps its place: e7 - e5 is not moved up to be White's half-move.
    QTest::newRow("White left empty")
        << QByteArray("1 |  | e7 - e5 | \r\n") << none << 0 << "Строка 1: нет хода белых." << 1;
    QTest::newRow("three half-moves in a row") << QByteArray("1 | e2 - e4 | e7 - e5 | g1 - f3 | \r\n") << none
                                               << 0 << "Строка 1: в строке больше двух ходов." << 1;
    QTest::newRow("blank line between rows")
        << QByteArray("1 | e2 - e4 | e7 - e5 | \r\n\r\n2 | g1 - f3 | \r\n") << none << 0
        << "Строка 2: пустая строка, а после неё ещё есть ходы." << 2;
    // Of the two blank lines the first is named.
    QTest::newRow("blank first line") << QByteArray("\n\n1 | e2 - e4 | \n") << none << 0
                                      << "Строка 1: пустая строка, а после неё ещё есть ходы." << 1;

    // Half-moves. Black's stands on the same line as White's.
    QTest::newRow("unreadable") << QByteArray("1 | e2 - e4 | e7 - e5 | \r\n2 | x9 - e4 | \r\n") << none << 0
                                << "Строка 2: ход «x9 - e4» не читается." << 2;
    // The blanks around the sign are part of the notation.
    QTest::newRow("unreadable Black")
        << QByteArray("1 | e2 - e4 | e7-e5 | \r\n") << none << 0 << "Строка 1: ход «e7-e5» не читается." << 1;
    // The Cyrillic letter looks the same as the Latin one, so the message has to quote the text as
    // decoded. The three rows below expect the same message from three ways of storing the file.
    const QString cyrillic = QStringLiteral("1 | е2 - е4 | \r\n"); // Cyrillic е
    const QString cyrillicError = QStringLiteral("Строка 1: ход «е2 - е4» не читается.");
    QTest::newRow("Cyrillic in Windows-1251") << toCp1251(cyrillic) << none << 0 << cyrillicError << 1;
    QTest::newRow("Cyrillic in UTF-8") << cyrillic.toUtf8() << none << 0 << cyrillicError << 1;
    QTest::newRow("Cyrillic in UTF-8 with the mark")
        << "\xEF\xBB\xBF" + cyrillic.toUtf8() << none << 0 << cyrillicError << 1;
    // When a move can be read but breaks a rule of the game, the reason follows the quoted move
    // after a colon.
    QTest::newRow("White moves Black") << QByteArray("1 | e7 - e5 | \r\n") << none << 0
                                       << "Строка 1: ход «e7 - e5» невозможен: Сейчас ход белых." << 1;
    // Black's field names a White piece: the column decides whose turn it is, not the piece.
    QTest::newRow("Black moves White") << QByteArray("1 | e2 - e4 | e4 - e5 | \r\n") << none << 0
                                       << "Строка 1: ход «e4 - e5» невозможен: Сейчас ход черных." << 1;
    // White takes its tower by way of e5 onto e8, where Black's volkhv still stands. It takes
    // three rows to get there, which also checks the line number.
    QTest::newRow("onto a volkhv")
        << QByteArray("1 | d2 - d4 | e7 - e5 | \n2 | d4 : e5 | d7 - d6 | \n3 | e5 : e8 | \n") << none << 0
        << "Строка 3: ход «e5 : e8» невозможен: На волхва не может ставиться ни одна бурмона." << 3;
    QTest::newRow("empty source") << QByteArray("1 | e4 - e5 | \r\n") << none << 0
                                  << "Строка 1: ход «e4 - e5» невозможен: на e4 нет бурмон." << 1;
    // This row and the next two have 1, 2 and 5 pieces on the square, one for each form that
    // Russian gives the noun after a number.
    QTest::newRow("one too many") << QByteArray("1 | e2(2) - e4 | \r\n") << none << 0
                                  << "Строка 1: ход «e2(2) - e4» невозможен: на e2 всего 1 бурмона." << 1;
    QTest::newRow("three of two") << QByteArray("1 | d1 : d2 | d7 - d6 | \r\n2 | d2(3) - d4 | \r\n") << none
                                  << 0 << "Строка 2: ход «d2(3) - d4» невозможен: на d2 всего 2 бурмоны."
                                  << 2;
    QTest::newRow("six of five") << QByteArray("1 | d1 : d2 | d7 - d6 | \r\n2 | c1 : d2 | d6 - d5 | \r\n"
                                               "3 | b1 : d2 | d5 - d4 | \r\n4 | e1 : d2 | d4 - d3 | \r\n"
                                               "5 | d2(6) - e4 | \r\n")
                                 << none << 0
                                 << "Строка 5: ход «d2(6) - e4» невозможен: на d2 всего 5 бурмон." << 5;
    QTest::newRow("same square") << QByteArray("1 | e2 : e2 | \r\n") << none << 0
                                 << "Строка 1: ход «e2 : e2» невозможен: бурмоны нельзя поставить на то же "
                                    "поле, с которого они взяты."
                                 << 1;
    // The sign has to agree with the board: "-" for an empty square, ":" for an occupied one. d1
    // still holds its opening piece, so the sign is wrong.
    QTest::newRow("- onto a tower") << QByteArray("1 | d2 - d1 | \r\n") << none << 0
                                    << "Строка 1: ход «d2 - d1» записан неверно: на d1 есть бурмоны, ход на "
                                       "занятое поле записывается через "
                                       "«:»."
                                    << 1;
    QTest::newRow(": onto an empty square")
        << QByteArray("1 | e2 - e4 | e7 - e5 | \r\n2 | e4 : e5 | d7 : d5 | \r\n") << none << 0
        << "Строка 2: ход «d7 : d5» записан неверно: на d5 нет бурмон, ход на пустое поле записывается через "
           "«-»."
        << 2;
    // A count stands for part of a tower. Two of two is the whole tower, which is written without
    // one, and the message quotes the form expected.
    QTest::newRow("whole tower counted")
        << QByteArray("1 | d1 : d2 | d7 - d6 | \r\n2 | d2(2) - d4 | \r\n") << none << 0
        << "Строка 2: ход «d2(2) - d4» записан неверно: программа записывает этот ход как «d2 - d4»." << 2;
    // At the board castling is made by moving from e1 to g1, as everyKindOfMoveAsPlayed does, but
    // a record must call it 0 - 0. One spelling for each move keeps a saved game the same when it
    // is saved again.
    QTest::newRow("castling by its squares")
        << QByteArray("1 | g1 - f3 | g8 - f6 | \n2 | f1 - d3 | f8 - d6 | \n3 | e1 - g1 | \n") << none << 0
        << "Строка 3: ход «e1 - g1» записан неверно: программа записывает этот ход как «0 - 0»." << 3;
    // In the opening position f1 and g1 are still occupied.
    QTest::newRow("no short castling") << QByteArray("1 | 0 - 0 | \r\n") << none << 0
                                       << "Строка 1: ход «0 - 0» невозможен: белые сейчас не могут сделать "
                                          "короткую рокировку."
                                       << 1;
    QTest::newRow("no long castling")
        << QByteArray("1 | e2 - e4 | 0 - 0 - 0 | \r\n") << none << 0
        << "Строка 1: ход «0 - 0 - 0» невозможен: черные сейчас не могут сделать "
           "длинную рокировку."
        << 1;
    QTest::newRow("after the mark, line 1")
        << QByteArray("\xEF\xBB\xBF"
                      "1 | e7 - e5 | \r\n")
        << none << 0 << "Строка 1: ход «e7 - e5» невозможен: Сейчас ход белых." << 1;
}

void TestRecordFile::replay()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, position);
    QFETCH(int, moveNumber);
    QFETCH(QString, error);
    QFETCH(int, line);

    // Filled by the callback, which gets the board as it stands before each half-move.
    std::vector<TBoard> boardsBefore;
    const TRecordGame opened
        = ReplayMoveRecord(bytes, kLetters, [&](const TBoard& board) { boardsBefore.push_back(board); });
    QCOMPARE(opened.Error, error);
    QCOMPARE(opened.ErrorLine, line);
    if (!error.isEmpty()) {
        // Nothing of a refused file is taken.
        QCOMPARE(opened.Game.MoveNumber, 1);
        QVERIFY(opened.Game.Record.empty());
        QVERIFY(opened.Game.Moves.empty());
        // ReadMoveRecord knows the layout but not the rules of the game. It either finds nothing,
        // because the fault is in a move, or the very error that the replay reports.
        QVERIFY(ReadMoveRecord(bytes).Error.isEmpty() || ReadMoveRecord(bytes).Error == error);
        return;
    }
    const TReplay& game = opened.Game;
    QCOMPARE(game.Error, TReplayError::None);
    const TBoard expected = openingWith(position);
    QVERIFY2(game.Board == expected, qPrintable(differences(game.Board, expected)));
    QCOMPARE(game.MoveNumber, moveNumber);
    // One board for each half-move and none for the final position, which is in game.Board.
    QCOMPARE(boardsBefore.size(), std::size_t(moveNumber - 1));
    for (const TBoard& board : boardsBefore)
        QVERIFY(BoardIsOk(board));
    // Saved again, the game reads the same.
    const TRecordGame again = ReplayMoveRecord(MoveRecordBytes(game.Record), kLetters);
    QVERIFY(again.Error.isEmpty());
    // Games are compared here and not bytes: the row may have had other line ends, blanks or a
    // mark, which saving doesn't bring back.
    QVERIFY(again.Game.Board == game.Board);
    QVERIFY(again.Game.Record == game.Record);
}

void TestRecordFile::halfMovesAndTheirLines_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QStringList>("notations");
    QTest::addColumn<QList<int>>("lines");

    QTest::newRow("empty") << QByteArray() << QStringList() << QList<int>();
    // Lines has one entry for each notation, so both half-moves of the first row carry a 1.
    QTest::newRow("two rows") << QByteArray("1 | e2 - e4 | e7 - e5 | \r\n2 | 0 - 0 - 0 | \r\n")
                              << QStringList {"e2 - e4", "e7 - e5", "0 - 0 - 0"} << QList<int> {1, 1, 2};
    QTest::newRow("after the mark") << QByteArray("\xEF\xBB\xBF"
                                                  "1 | d4(2) : e5 |\n")
                                    << QStringList {"d4(2) : e5"} << QList<int> {1};
    // Whether the texts name moves is not the reader's business.
    QTest::newRow("texts as they stand") << QByteArray("1 | x9 - e4 | e2  -  e4 | \r\n2 | -\r\n\r\n")
                                         << QStringList {"x9 - e4", "e2  -  e4", "-"} << QList<int> {1, 1, 2};
}

// Calls the reader without a replay, so the notations need not form a game: d4(2) : e5 as a first
// move is accepted.
void TestRecordFile::halfMovesAndTheirLines()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QStringList, notations);
    QFETCH(QList<int>, lines);
    const TRecordHalfMoves read = ReadMoveRecord(bytes);
    QCOMPARE(read.Error, QString());
    QCOMPARE(read.Notations, notations);
    QCOMPARE(read.Lines, lines);
}

// The reader stops at 10,000 half-moves: the last row that fits is read,
// one half-move more refuses the file.
void TestRecordFile::halfMoveLimit()
{
    const TRecordHalfMoves most = ReadMoveRecord(knightsRecord(kMaxRecordHalfMoves));
    QCOMPARE(most.Error, QString());
    QCOMPARE(most.Notations.size(), kMaxRecordHalfMoves);
    QCOMPARE(most.Lines.back(), kMaxRecordHalfMoves / 2);
    const TRecordHalfMoves more = ReadMoveRecord(knightsRecord(kMaxRecordHalfMoves + 1));
    QCOMPARE(more.Error, QStringLiteral("Файл слишком велик: больше 10 000 ходов."));
    // A refusal hands over nothing, not even the 10,000 half-moves that would have fitted.
    QVERIFY(more.Notations.isEmpty());
}

// The game of every kind of move, made square by square as at the board,
// saves as the record above and reads back to the same boards.
void TestRecordFile::everyKindOfMoveAsPlayed()
{
    // From, to and the number taken, for 27 half-moves. Castling is given by the squares of the
    // volkhv, e1 to g1 or c1. From the tower of two on d2 one piece is taken, which the record
    // writes as d2(1) - d4; for a square with a single piece the count is left out.
    const char* moves[][3] = {{"g1", "f3", "1"}, {"g8", "f6", "1"}, {"f1", "d3", "1"}, {"f8", "d6", "1"},
        {"e1", "g1", "1"}, {"e8", "g8", "1"}, {"g1", "e1", "1"}, {"g8", "e8", "1"}, {"b1", "a3", "1"},
        {"b8", "a6", "1"}, {"c1", "e3", "1"}, {"c8", "e6", "1"}, {"d1", "d2", "1"}, {"d8", "d7", "1"},
        {"e1", "c1", "1"}, {"e8", "c8", "1"}, {"d2", "d4", "1"}, {"d7", "d5", "1"}, {"a2", "a7", "1"},
        {"h7", "h6", "1"}, {"a7", "a8", "1"}, {"b7", "a8", "1"}, {"h2", "h3", "1"}, {"g7", "g2", "1"},
        {"h3", "h4", "1"}, {"g2", "g1", "1"}, {"f1", "g1", "1"}};
    TPlayedGame played;
    InitBoard(played.Board);
    // The half-move's first square is the failure message, so a refused move can be found in the
    // list.
    for (const auto& m : moves)
        QVERIFY2(PlayHalfMove(played, {sq(m[0]), sq(m[1]), QByteArray(m[2]).toInt()}, kLetters), m[0]);
    // Byte for byte, line ends and the blank after the last separator included.
    QCOMPARE(MoveRecordBytes(played.Record), QByteArray(kEveryKind));

    std::vector<TBoard> boardsBefore;
    const TRecordGame opened = ReplayMoveRecord(
        QByteArray(kEveryKind), kLetters, [&](const TBoard& board) { boardsBefore.push_back(board); });
    QCOMPARE(opened.Error, QString());
    QVERIFY(opened.Game.Board == played.Board);
    QVERIFY(opened.Game.Record == played.Record);
    // Holds the replay to the boards collected while playing, so a wrong board in the middle is
    // found even if the end is right.
    QVERIFY(boardsBefore == played.BoardsBefore);
}

// No half-move and one are the smallest games. 200 ends with a full row and 201 with a row that
// has White alone. The fixed seeds are there so that a row asks for the same game each time.
void TestRecordFile::randomGamesRoundTrip_data()
{
    QTest::addColumn<int>("halfMoves");
    QTest::addColumn<uint>("seed");
    QTest::newRow("none") << 0 << 1u;
    QTest::newRow("one") << 1 << 2u;
    QTest::newRow("200") << 200 << 1982u;
    QTest::newRow("201") << 201 << 7u;
    QTest::newRow("1000") << 1000 << 20240u;
}

// A long game saved and read back gives the same position, move number,
// record and boards before each half-move.
void TestRecordFile::randomGamesRoundTrip()
{
    QFETCH(int, halfMoves);
    QFETCH(uint, seed);
    const TPlayedGame played = PlayRandomGame(halfMoves, seed);
    // Makes sure that the game has the length asked for; a shorter one would make the comparisons
    // below test less than the row says.
    QCOMPARE(played.MoveNumber, halfMoves + 1);
    const QByteArray bytes = MoveRecordBytes(played.Record);

    std::vector<TBoard> boardsBefore;
    const TRecordGame opened
        = ReplayMoveRecord(bytes, kLetters, [&](const TBoard& board) { boardsBefore.push_back(board); });
    QCOMPARE(opened.Error, QString());
    const TReplay& game = opened.Game;
    QVERIFY2(game.Board == played.Board, qPrintable(differences(game.Board, played.Board)));
    QCOMPARE(game.MoveNumber, played.MoveNumber);
    QVERIFY(game.Record == played.Record);
    // The sizes must agree before the loop, which uses one index for both lists.
    QCOMPARE(boardsBefore.size(), played.BoardsBefore.size());
    for (std::size_t i = 0; i < boardsBefore.size(); ++i)
        QVERIFY2(boardsBefore[i] == played.BoardsBefore[i], qPrintable(QString::number(i)));
    // Here the bytes can be compared as well, since the program wrote them itself and there is no
    // foreign layout to lose.
    QCOMPARE(MoveRecordBytes(game.Record), bytes);
}

// Runs without an application object; the moc include below is needed for the Q_OBJECT class
// defined above.
QTEST_APPLESS_MAIN(TestRecordFile)
#include "tst_recordfile.moc"
