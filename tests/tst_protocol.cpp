// SPDX-License-Identifier: GPL-3.0-or-later

#include "files/codec.h"
#include "net/protocol.h"

#include <QStringDecoder>
#include <QTest>

// Feeds bytes, cut up as a connection might deliver them, to ParseClientRead and ParseServerRead,
// and compares the messages found and the bytes left waiting for the next read. One table, filled
// by addReadRows, serves both sides, so a row shows where client and server differ. The messages
// are turned into text by describe before they are compared. MoveMessage is tested against fixed
// bytes and then against both parsers, and the Windows-1251 conversion that chat text goes through
// has a test of its own.
class TestProtocol : public QObject
{
    Q_OBJECT
private slots:
    void moveMessage_data();
    void moveMessage();
    void codec();
    void clientRead_data();
    void clientRead();
    void serverRead_data();
    void serverRead();
    void builtMovesParseBack();
};

namespace
{

// Latin-1 maps each byte to one character, so a message with stray bytes can still be shown whole.
QString latin1(const QByteArray& bytes)
{
    return QString::fromLatin1(bytes);
}

// One line per message, so that a failing row shows the whole list.
QStringList describe(const QList<TPeerMessage>& messages)
{
    QStringList lines;
    for (const TPeerMessage& m : messages) {
        // There is no default label, so a compiler that warns about unhandled enumerators points
        // here when a kind is added.
        switch (m.Kind) {
        case TPeerMessageKind::Chat:
            // Decoded from the code page, so that the rows can hold the expected chat text in
            // plain Cyrillic.
            lines << QStringLiteral("chat ") + fromCp1251(m.Bytes);
            break;
        case TPeerMessageKind::Move:
            // The squares are printed as file and rank digits and the count as a number: 1525401
            // becomes "move 52-54 1", without the zero that pads the count.
            lines << QStringLiteral("move %1%2-%3%4 %5")
                         .arg(m.Move.From.file)
                         .arg(m.Move.From.rank)
                         .arg(m.Move.To.file)
                         .arg(m.Move.To.rank)
                         .arg(m.Move.Taken);
            break;
        case TPeerMessageKind::NewGame:
            lines << QStringLiteral("new game");
            break;
        case TPeerMessageKind::ServerWhite:
            lines << QStringLiteral("server white");
            break;
        case TPeerMessageKind::ServerBlack:
            lines << QStringLiteral("server black");
            break;
        case TPeerMessageKind::Undo:
            lines << QStringLiteral("undo");
            break;
        case TPeerMessageKind::BadNumber:
            // Both texts go into one call of arg, which fills the two places at once; with two
            // calls a "%2" inside the bad text would be taken for a place to fill.
            lines << QStringLiteral("bad '%1' in %2").arg(latin1(m.BadText), latin1(m.Bytes));
            break;
        case TPeerMessageKind::Reject:
        case TPeerMessageKind::TakeBack:
            // No row expects this line, so a parser that returned one of these kinds would fail
            // its row.
            lines << QStringLiteral("never parsed from plain bytes");
            break;
        }
    }
    return lines;
}

// Takes a u"" literal, so that the Cyrillic in the rows doesn't depend on how the compiler stores
// narrow strings.
QByteArray cp(const char16_t* text)
{
    return toCp1251(QString::fromUtf16(text));
}

// Both parsers get the same reads, one after the other with one store of pending bytes;
// each column holds what one side makes of them and the pending bytes it is left
// with.
void addReadRows()
{
    QTest::addColumn<QList<QByteArray>>("reads");
    QTest::addColumn<QStringList>("client");
    QTest::addColumn<QByteArray>("clientPending");
    QTest::addColumn<QStringList>("server");
    QTest::addColumn<QByteArray>("serverPending");
    // The typed parameters turn brace lists and plain literals into the exact column types.
    // Streamed straight into the row, a literal would arrive as a QString and not fit a QByteArray
    // column.
    auto row = [](const char* name, QList<QByteArray> reads, QStringList client, QByteArray clientPending,
                   QStringList server, QByteArray serverPending) {
        QTest::newRow(name) << reads << client << clientPending << server << serverPending;
    };
    const QStringList none;

    // Messages are seven bytes long with nothing between them: this read is 2000000 and 2000001.
    // These codes mean something to the client alone; the server yields nothing and keeps nothing.
    row("new game and colour in one read", {"20000002000001"}, {"new game", "server white"}, "", none, "");
    row("new game and colour in two reads", {"2000000", "2000001"}, {"new game", "server white"}, "", none,
        "");
    row("undo, garbage behind it dropped", {"2000003abc"}, {"undo"}, "", none, "");
    row("every code, a move between", {"2000000200000212133012000003"},
        {"new game", "server black", "move 21-33 1", "undo"}, "", none, "");
    // The client steps over seven bytes at a time, so 2000004 and abcdefg are both skipped and
    // 2000001 is still found at its boundary.
    row("unknown piece skipped", {"2000004abcdefg2000001"}, {"server white"}, "", none, "");

    row("code split over two reads", {"20000", "02"}, {"server black"}, "", none, "");
    row("code split three ways", {"2", "00", "0003"}, {"undo"}, "", none, "");
    // The client keeps a fragment that may grow into a code. The server waits for moves alone, so
    // it keeps "152" a few rows below but not "20000".
    row("start of a code waits", {"20000"}, none, "20000", none, "");
    row("move split over two reads", {"15254", "01"}, {"move 52-54 1"}, "", {"move 52-54 1"}, "");
    // The server judges a read by its beginning: behind a code, even the start of a move is not
    // kept.
    row("start of a move waits", {"2000001152"}, {"server white"}, "152", none, "");
    row("start of a move waits on the server", {"152"}, none, "152", {}, "152");
    row("an empty read keeps the pending bytes", {"15", ""}, none, "15", none, "15");
    // Joined, the two reads give 1525401 and 2000003. The server takes the move and drops what
    // follows it.
    row("split move, second half brings more", {"1", "5254012000003"}, {"move 52-54 1", "undo"}, "",
        {"move 52-54 1"}, "");

    row("empty read", {""}, none, "", none, "");
    row("letters are not kept", {"abc"}, none, "", none, "");
    // A fragment is kept if it begins like a message and is all digits. "20a" begins like a code
    // but could not be completed to one.
    row("digits and a letter are not kept", {"20a"}, none, "", none, "");
    row("letters behind a code are not kept", {"200000120a"}, {"server white"}, "", none, "");
    row("digits not starting a message are not kept", {"30"}, none, "", none, "");
    row("short non-digit move start is not kept", {"1a"}, none, "", none, "");

    // A read that begins with "[" is chat to its end, so the digits 1525401 in the typed text are
    // not played as a move.
    row("chat line with a move behind it", {cp(u"[12:00:00] Сервер: 1525401")},
        {QStringLiteral("chat [12:00:00] Сервер: 1525401")}, "",
        {QStringLiteral("chat [12:00:00] Сервер: 1525401")}, "");
    row("two chat lines are one", {cp(u"[12:00:00] Сервер: привет[12:00:01] Сервер: 2000000")},
        {QStringLiteral("chat [12:00:00] Сервер: привет[12:00:01] Сервер: 2000000")}, "",
        {QStringLiteral("chat [12:00:00] Сервер: привет[12:00:01] Сервер: 2000000")}, "");
    // "1..." stands at two seven-byte boundaries of the chat text: at 7 in
    // the stamp and at 21 in the typed text.
    row("move, then a chat line", {cp(u"1525401[12:00:10] Клиент: ab1213301")},
        {QStringLiteral("move 52-54 1"), QStringLiteral("chat [12:00:10] Клиент: ab1213301")}, "",
        {"move 52-54 1"}, "");
    // The closing "12" looks like the start of a move, but it belongs to the chat line and so must
    // not be left pending.
    row("codes, then a chat line ending in digits", {cp(u"2000000[12:00:00] Сервер: 12")},
        {QStringLiteral("new game"), QStringLiteral("chat [12:00:00] Сервер: 12")}, "", none, "");
    // Pending bytes go in front of the new read, which hides the "[" from the chat test. The first
    // seven bytes, 15[12:0, are then read as a move and fail at the "[".
    row("pending bytes before a chat line", {"15", cp(u"[12:00:00] Сервер: x")}, {"bad '[' in 15[12:0"}, "",
        {"bad '[' in 15[12:0"}, "");

    row("server takes one move per read", {"12133011445502"}, {"move 21-33 1", "move 44-55 2"}, "",
        {"move 21-33 1"}, "");
    row("server ignores a code before a move", {"20000001213301"}, {"new game", "move 21-33 1"}, "", none,
        "");

    // The last two bytes are the count: 1, then 11, 12 and 12.
    row("count of twelve", {"1111212"}, {"move 11-12 12"}, "", {"move 11-12 12"}, "");
    // The count is read more freely than the squares: a sign, a "$" for hexadecimal and a leading
    // blank are all accepted, and the number is passed on as it is.
    row("count with a sign", {"15254-1"}, {"move 52-54 -1"}, "", {"move 52-54 -1"}, "");
    row("count in hexadecimal", {"15254$A"}, {"move 52-54 10"}, "", {"move 52-54 10"}, "");
    row("count with a blank", {"15254 5"}, {"move 52-54 5"}, "", {"move 52-54 5"}, "");
    // File 0, rank 9 and a count of 0 go through, so an accepted message is not yet a possible
    // move.
    row("squares and count not range-checked", {"1090900"}, {"move 09-09 0"}, "", {"move 09-09 0"}, "");

    // A bad message ends the read: the new game before it is kept, the 2000001 behind it is lost.
    row("bad file, what came before kept", {"20000001a254012000001"}, {"new game", "bad 'a' in 1a25401"}, "",
        none, "");
    row("bad file on the server", {"1a25401"}, {"bad 'a' in 1a25401"}, "", {"bad 'a' in 1a25401"}, "");
    // The read splits into 1525401, 12254x1, 2000003 and 15. After the bad second message neither
    // the undo nor the "15" survives, so the next read starts afresh.
    row("bad count, the rest and the fragment dropped", {"152540112254x1200000315"},
        {"move 52-54 1", "bad 'x1' in 12254x1"}, "", {"move 52-54 1"}, "");
    row("bad count on the server", {"12254x1"}, {"bad 'x1' in 12254x1"}, "", {"bad 'x1' in 12254x1"}, "");
    // Signs and blanks pass in the count, but not in the four digits of the squares.
    row("a sign is not a digit", {"1-12301"}, {"bad '-' in 1-12301"}, "", {"bad '-' in 1-12301"}, "");
    row("a blank is not a digit", {"1525 01"}, {"bad ' ' in 1525 01"}, "", {"bad ' ' in 1525 01"}, "");
    row("the first bad text is named", {"1x2y301"}, {"bad 'x' in 1x2y301"}, "", {"bad 'x' in 1x2y301"}, "");
    // The message shown is the joined one, 152x401, and not just the part that came with the
    // second read.
    row("bad move completed from the pending bytes", {"15", "2x401"}, {"bad 'x' in 152x401"}, "",
        {"bad 'x' in 152x401"}, "");
}

} // namespace

void TestProtocol::moveMessage_data()
{
    QTest::addColumn<QList<int>>("move");
    QTest::addColumn<QByteArray>("bytes");
    // From b1 (2, 1) to c3 (3, 3) with one taken: a 1 for a move, then 21, 33 and the count padded
    // to 01.
    QTest::newRow("b1-c3, one") << QList<int> {2, 1, 3, 3, 1} << QByteArray("1213301");
    QTest::newRow("d4-e5, two") << QList<int> {4, 4, 5, 5, 2} << QByteArray("1445502");
    // A count of twelve fills both digits, so the message stays at seven bytes.
    QTest::newRow("a1-a2, twelve") << QList<int> {1, 1, 1, 2, 12} << QByteArray("1111212");
    QTest::newRow("h8-a1, ten") << QList<int> {8, 8, 1, 1, 10} << QByteArray("1881110");
}

void TestProtocol::moveMessage()
{
    QFETCH(QList<int>, move);
    QFETCH(QByteArray, bytes);
    // The list holds file and rank of the first square, file and rank of the second, and the
    // number taken.
    QCOMPARE(MoveMessage({move[0], move[1]}, {move[2], move[3]}, move[4]), bytes);
}

void TestProtocol::codec()
{
    bool ok = false;
    QCOMPARE(
        toCp1251(QStringLiteral("Ход: чёрных"), &ok), QByteArray("\xd5\xee\xe4: \xf7\xb8\xf0\xed\xfb\xf5"));
    QVERIFY(ok);
    QCOMPARE(fromCp1251("\xd5\xee\xe4"), QStringLiteral("Ход"));
    // A character the code page lacks goes out as one "?", also when it
    // takes two UTF-16 units; the rest of the text is kept.
    QCOMPARE(toCp1251(QStringLiteral("漢 Ё 😀 €№"), &ok), QByteArray("? \xa8 ? \x88\xb9"));
    // The flag reports the loss although the bytes returned are usable, so a caller has to look at
    // it to learn that characters were replaced.
    QVERIFY(!ok);
    // Every byte comes back as itself, bar the one the code page leaves undefined.
    QByteArray all;
    // The counter is an int because a one-byte counter could not reach 256 and the loop would not
    // end.
    for (int b = 0; b < 256; ++b)
        if (b != 0x98)
            all.append(static_cast<char>(b));
    QCOMPARE(toCp1251(fromCp1251(all), &ok), all);
    QVERIFY(ok);
    // Text of ASCII alone, NUL and control characters included, reads as
    // the code page reads it, and a lone byte above it still goes through
    // the code page.
    const QByteArray ascii = all.left(0x80);
    // The bytes 0 to 0x7f, as the skipped 0x98 lies above them. Qt's own decoder serves as the
    // reference here.
    QCOMPARE(fromCp1251(ascii), QStringDecoder("windows-1251").decode(ascii));
    QCOMPARE(toCp1251(fromCp1251(ascii), &ok), ascii);
    QVERIFY(ok);
    QCOMPARE(fromCp1251(ascii + "\xb9"), QString::fromLatin1(ascii) + QStringLiteral("№"));
}

void TestProtocol::clientRead_data()
{
    addReadRows();
}

void TestProtocol::clientRead()
{
    QFETCH(QList<QByteArray>, reads);
    QFETCH(QStringList, client);
    QFETCH(QByteArray, clientPending);
    // Starts empty for each row and then lives through its reads; the parser changes it, and that
    // is how a split message is put together.
    QByteArray pending;
    QStringList got;
    for (const QByteArray& read : reads)
        got += describe(ParseClientRead(pending, read));
    QCOMPARE(got, client);
    QCOMPARE(pending, clientPending);
}

void TestProtocol::serverRead_data()
{
    addReadRows();
}

void TestProtocol::serverRead()
{
    QFETCH(QList<QByteArray>, reads);
    QFETCH(QStringList, server);
    QFETCH(QByteArray, serverPending);
    QByteArray pending;
    QStringList got;
    for (const QByteArray& read : reads)
        got += describe(ParseServerRead(pending, read));
    QCOMPARE(got, server);
    QCOMPARE(pending, serverPending);
}

// Every move the window can send comes back as the same move on both sides.
void TestProtocol::builtMovesParseBack()
{
    // 1 and 9 need the padding zero, 10 and 31 don't, and 99 is the largest count that two digits
    // hold.
    for (int taken : {1, 9, 10, 31, 99}) {
        for (int file = 1; file <= 8; ++file) {
            for (int rank = 1; rank <= 8; ++rank) {
                const TSquare from {file, rank};
                // The square mirrored through the centre, a1 to h8 for example. As 9 - file can't
                // equal file, the two squares always differ.
                const TSquare to {9 - file, 9 - rank};
                const QByteArray bytes = MoveMessage(from, to, taken);
                // The two parsers can stand in one list because they have the same signature.
                for (auto parse : {ParseClientRead, ParseServerRead}) {
                    QByteArray pending;
                    const QList<TPeerMessage> messages = parse(pending, bytes);
                    // A failed QCOMPARE leaves the function, so messages[0] below is not reached
                    // with an empty list.
                    QCOMPARE(messages.size(), 1);
                    QCOMPARE(messages[0].Kind, TPeerMessageKind::Move);
                    QCOMPARE(messages[0].Move.From, from);
                    QCOMPARE(messages[0].Move.To, to);
                    QCOMPARE(messages[0].Move.Taken, taken);
                }
            }
        }
    }
}

// No application object is created; the moc include below belongs to the Q_OBJECT class in this
// .cpp.
QTEST_APPLESS_MAIN(TestProtocol)
#include "tst_protocol.moc"
