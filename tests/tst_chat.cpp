// SPDX-License-Identifier: GPL-3.0-or-later

#include "tests/windowhelpers.h"

#include "files/codec.h"

#include <QAction>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTextBlock>
#include <QTextEdit>
#include <QTextFrame>
#include <QTimer>

Q_DECLARE_METATYPE(TNetState)

namespace
{

const QRgb kBlack = qRgb(0, 0, 0);
const QRgb kRed = qRgb(255, 0, 0);

// The window with a fixed clock, counting the flash requests it makes.
struct ChatFixture : FormFixture {
    int flashes = 0;
    QTime now {14, 5, 9};

    ChatFixture()
    {
        form().chatClock = [this] { return now; };
        form().flashRequest = [this](QWidget*) { ++flashes; };
        form().Timer1->setInterval(150); // the count matters here, not the second
    }
};

// Every fragment of the log's text, with its formatting: markup that was
// taken as such would show as an image, an anchor or a table.
bool logHoldsOnlyText(QTextEdit* memo)
{
    QTextDocument* doc = memo->document();
    if (!doc->rootFrame()->childFrames().isEmpty())
        return false;
    for (QTextBlock block = doc->begin(); block.isValid(); block = block.next())
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextCharFormat format = it.fragment().charFormat();
            if (format.isImageFormat() || format.isAnchor())
                return false;
        }
    return true;
}

QByteArray readAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

void fillLog(TForm1& form, int lines)
{
    for (int i = 0; i < lines; ++i)
        form.AddChatNotice(QStringLiteral("строка %1").arg(i), Qt::black, false);
}

} // namespace

class TestChat : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase() { configureTestApplication(); }
    void sendAddsOwnLine_data();
    void sendAddsOwnLine();
    void emptyInputSendsNothing();
    void receivedLineIsText_data();
    void receivedLineIsText();
    void chatReadNeverMoves();
    void longLineShownShortened_data();
    void longLineShownShortened();
    void flashThreeTimes();
    void noticesScrollButDoNotFlash();
    void refusedPeerMovesAreNotices();
    void badMoveQuotedAsText_data();
    void badMoveQuotedAsText();
    void clearAndSave();
    void clientReadsControlCodes_data();
    void clientReadsControlCodes();
    void badNumberAbandonsRead();
    void serverIgnoresControlCodes();
};

void TestChat::sendAddsOwnLine_data()
{
    QTest::addColumn<TNetState>("state");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("shown");
    QTest::newRow("server") << TNetState::ServingClient << "Привет!"
                            << "[14:05:09] Сервер: Привет!";
    QTest::newRow("client") << TNetState::Connected << "Ход за тобой"
                            << "[14:05:09] Клиент: Ход за тобой";
    QTest::newRow("markup typed") << TNetState::Connected << "<b>жирно</b>"
                                  << "[14:05:09] Клиент: <b>жирно</b>";
    QTest::newRow("outside Windows-1251") << TNetState::Connected << "漢 ok €"
                                          << "[14:05:09] Клиент: ? ok €";
}

void TestChat::sendAddsOwnLine()
{
    QFETCH(TNetState, state);
    QFETCH(QString, typed);
    QFETCH(QString, shown);
    ChatFixture f;
    TForm1& form = f.form();
    form.NetPlay->assumeState(state);
    form.Edit1->setText(typed);
    QTest::keyClick(form.Edit1, Qt::Key_Return); // Enter sends, as the button does
    QCOMPARE(form.ChatLog.size(), 1);
    QCOMPARE(form.ChatLog[0].Text, shown);
    QCOMPARE(form.ChatLog[0].Colour, kBlack);
    QVERIFY(!form.ChatLog[0].Bold);
    QCOMPARE(form.ChatMemo->toPlainText(), shown);
    QVERIFY(logHoldsOnlyText(form.ChatMemo));
    QVERIFY(form.Edit1->text().isEmpty());
    QCOMPARE(f.flashes, 0);
    QVERIFY(!form.Timer1->isActive());
}

void TestChat::emptyInputSendsNothing()
{
    ChatFixture f;
    TForm1& form = f.form();
    form.NetPlay->assumeState(TNetState::Connected);
    QTest::mouseClick(form.btnSend, Qt::LeftButton);
    QTest::keyClick(form.Edit1, Qt::Key_Return);
    QVERIFY(form.ChatLog.isEmpty());
    QVERIFY(form.ChatMemo->toPlainText().isEmpty());
    QCOMPARE(form.Edit1->maxLength(), 1000);
}

// A received line is shown exactly as its characters: markup stays text,
// and line breaks and other control characters become spaces, so one line
// received is one line of the log.
void TestChat::receivedLineIsText_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("shown");
    QTest::newRow("Cyrillic") << toCp1251(QStringLiteral("[14:05:09] Сервер: Ёлка"))
                              << "[14:05:09] Сервер: Ёлка";
    QTest::newRow("bold") << QByteArray("[1] <b>bold</b>") << "[1] <b>bold</b>";
    QTest::newRow("image") << QByteArray("[1] <img src=\"/etc/passwd\">") << "[1] <img src=\"/etc/passwd\">";
    QTest::newRow("link") << QByteArray("[1] <a href=\"http://x\">x</a>") << "[1] <a href=\"http://x\">x</a>";
    QTest::newRow("table") << QByteArray("[1]<table><tr><td>x</td></tr></table>")
                           << "[1]<table><tr><td>x</td></tr></table>";
    QTest::newRow("line breaks") << QByteArray("[1] one\r\ntwo\nthree") << "[1] one  two three";
    QTest::newRow("controls") << QByteArray("[1]\ta\x01"
                                            "b\x7f"
                                            "c")
                              << "[1] a b c";
    QTest::newRow("two lines in one read") << QByteArray("[1] a[2] b") << "[1] a[2] b";
}

void TestChat::receivedLineIsText()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, shown);
    ChatFixture f;
    TForm1& form = f.form();
    form.NetPlay->assumeState(TNetState::Connected);
    QByteArray carry;
    clientRead(form, carry, bytes);
    QCOMPARE(form.ChatLog.size(), 1);
    QCOMPARE(form.ChatLog[0].Text, shown);
    QCOMPARE(form.ChatMemo->document()->blockCount(), 1);
    QCOMPARE(form.ChatMemo->toPlainText(), shown);
    QVERIFY(logHoldsOnlyText(form.ChatMemo));
}

// A line of tens of thousands of characters is shown, and kept for saving,
// shortened with its whole length said; one of 2000 characters is whole.
void TestChat::longLineShownShortened_data()
{
    QTest::addColumn<int>("length");
    QTest::addColumn<bool>("shortened");
    QTest::addColumn<QString>("said"); // the whole length, as said
    QTest::newRow("2000") << 2000 << false << QString();
    QTest::newRow("2001") << 2001 << true << QStringLiteral("2001 знака");
    QTest::newRow("2005") << 2005 << true << QStringLiteral("2005 знаков");
    QTest::newRow("64 KiB") << 64 * 1024 << true << QStringLiteral("65536 знаков");
}

void TestChat::longLineShownShortened()
{
    QFETCH(int, length);
    QFETCH(bool, shortened);
    QFETCH(QString, said);
    ChatFixture f;
    TForm1& form = f.form();
    form.NetPlay->assumeState(TNetState::Connected);
    const QByteArray line = "[14:05:09] " + QByteArray(length - 11, '\xe0');
    form.receiveChatLine(line);
    const QString whole = fromCp1251(line);
    const QString expected = shortened
        ? whole.left(2000) + QStringLiteral("… (строка сокращена: показано 2000 из %1)").arg(said)
        : whole;
    QCOMPARE(form.ChatLog.constLast().Text, expected);
    QCOMPARE(form.ChatMemo->toPlainText(), expected);
    QCOMPARE(f.flashes, 1);
}

// A chat line with a move behind it is a chat line, on both sides; so is a
// chat line behind a move on the client: its text is never cut into moves.
void TestChat::chatReadNeverMoves()
{
    ChatFixture f;
    TForm1& form = f.form();
    form.NetPlay->assumeState(TNetState::ServingClient);
    QByteArray carry;
    const TBoard opening = form.GameState.Board;
    serverRead(form, carry, toCp1251(QStringLiteral("[14:05:09] Клиент: 1525401")));
    QVERIFY(form.GameState.Board == opening);
    QCOMPARE(form.ChatLog.size(), 1);

    form.NetPlay->assumeState(TNetState::Connected);
    form.GameState.WaitingForPeer = true; // the client plays Black
    clientRead(form, carry, "1525401" + toCp1251(QStringLiteral("[14:05:10] Сервер: 1626201 1727201")));
    QCOMPARE(form.GameState.Board(5, 4).Top(), 5); // the move
    QCOMPARE(form.GameState.Board(6, 2).Top(), 3); // and nothing else
    QCOMPARE(form.GameState.Board(7, 2).Top(), 2);
    QCOMPARE(form.GameState.MoveNumber, 2);
    QCOMPARE(form.ChatLog.size(), 2);
    QCOMPARE(form.ChatLog[1].Text, QStringLiteral("[14:05:10] Сервер: 1626201 1727201"));
    QVERIFY(f.errors.isEmpty() && f.messages.isEmpty());
}

// A received line asks for attention three times, a tick apart; a second
// line during the flashing does not start the count again.
void TestChat::flashThreeTimes()
{
    ChatFixture f;
    TForm1& form = f.form();
    form.NetPlay->assumeState(TNetState::Connected);
    QByteArray carry;
    clientRead(form, carry, "[14:05:09] x");
    QVERIFY(form.Timer1->isActive());
    QCOMPARE(f.flashes, 1); // the first at once
    QTRY_COMPARE(f.flashes, 2);
    clientRead(form, carry, "[14:05:10] y");
    QTRY_VERIFY(!form.Timer1->isActive());
    QCOMPARE(f.flashes, 3);
    QCOMPARE(form.GameState.FlashTicks, 0);
    QTest::qWait(5 * form.Timer1->interval()); // and no more come
    QCOMPARE(f.flashes, 3);
    QCOMPARE(form.ChatLog.size(), 2);
}

// Every line brings the end of the log into view, notices too, also while
// there is no peer: the log stays readable and scrollable then, and only
// the input and "Отправить" are withdrawn.
void TestChat::noticesScrollButDoNotFlash()
{
    ChatFixture f;
    TForm1& form = f.form();
    fillLog(form, 40); // while the chat is disabled, as at start
    QVERIFY(form.ChatMemo->isEnabled() && form.btnClear->isEnabled());
    QVERIFY(!form.Edit1->isEnabled() && !form.btnSend->isEnabled());
    QScrollBar* bar = form.ChatMemo->verticalScrollBar();
    QVERIFY(bar->maximum() > 0);
    bar->setValue(0);
    form.AddChatNotice(QStringLiteral("[14:05:09] --- Сервер создан ---"), QColor(255, 0, 0), true);
    QCOMPARE(bar->value(), bar->maximum());
    QVERIFY(!form.Timer1->isActive());
    QCOMPARE(form.ChatLog.last().Colour, kRed);
    QVERIFY(form.ChatLog.last().Bold);
    const QTextBlock last = form.ChatMemo->document()->lastBlock();
    QCOMPARE(last.begin().fragment().charFormat().foreground().color().rgb(), kRed);
    QCOMPARE(last.begin().fragment().charFormat().fontWeight(), int(QFont::Bold));
    // A received line after it is black again, and brought into view too.
    form.NetPlay->assumeState(TNetState::Connected);
    bar->setValue(0);
    form.receiveChatLine("[14:05:10] x");
    QCOMPARE(form.ChatLog.last().Colour, kBlack);
    QVERIFY(!form.ChatLog.last().Bold);
    QCOMPARE(form.ChatMemo->document()->lastBlock().begin().fragment().charFormat().fontWeight(),
        int(QFont::Normal));
    QCOMPARE(bar->value(), bar->maximum());
}

// A peer that sends refused moves by the dozen gets no box at all: each
// refusal is a notice, and the same one again within a few seconds counts
// up on its line.
void TestChat::refusedPeerMovesAreNotices()
{
    ChatFixture f;
    TForm1& form = f.form();
    form.NetPlay->assumeState(TNetState::Connected);
    form.GameState.WaitingForPeer = true; // the client plays Black
    QByteArray pending;
    clientRead(form, pending, QByteArray("1575501").repeated(30)); // Black's move, White to move
    QVERIFY(f.messages.isEmpty() && f.errors.isEmpty());
    QCOMPARE(form.GameState.MoveNumber, 1);
    const QString refused = QStringLiteral("[14:05:09] Ход противника «1575501» отклонён: сейчас ход белых.");
    QCOMPARE(form.ChatLog.size(), 1);
    QCOMPARE(form.ChatLog[0].Text, refused + QStringLiteral(" (×30)"));
    QCOMPARE(form.ChatMemo->toPlainText(), form.ChatLog[0].Text);
    QVERIFY(form.ChatLog[0].Bold && form.ChatLog[0].Colour == kRed);

    // Another refusal, or the same after a pause, starts a line of its own.
    clientRead(form, pending, "1525401"); // White's move is made
    clientRead(form, pending, "1424401"); // White again, on our turn
    f.now = f.now.addSecs(10);
    clientRead(form, pending, "1424401");
    clientRead(form, pending, "1424401");
    QCOMPARE(form.ChatLog.size(), 3);
    QCOMPARE(form.ChatLog[1].Text,
        QStringLiteral("[14:05:09] Ход противника «1424401» отклонён: сейчас ваш ход."));
    QCOMPARE(form.ChatLog[2].Text,
        QStringLiteral("[14:05:19] Ход противника «1424401» отклонён: сейчас ваш ход. (×2)"));
    QVERIFY(f.messages.isEmpty() && f.errors.isEmpty());
}

void TestChat::clearAndSave()
{
    ChatFixture f;
    TForm1& form = f.form();
    form.NetPlay->assumeState(TNetState::ServingClient);
    form.AddChatNotice(QStringLiteral("[14:05:09] К вам подключился: 127.0.0.1"), QColor(255, 0, 0), true);
    form.Edit1->setText(QStringLiteral("Привет"));
    form.btnSendClick();
    QTemporaryDir dir;
    QString path = dir.filePath(QStringLiteral("чат.rtf"));
    QString title, suffix, filter, folder;
    QStringList filters;
    form.execSaveDialog = [&](QFileDialog& d) {
        title = d.windowTitle();
        suffix = d.defaultSuffix();
        filters = d.nameFilters();
        filter = d.selectedNameFilter();
        folder = QDir(d.directory()).absolutePath();
        return path;
    };
    form.MenuSaveChat->trigger();
    QCOMPARE(title, QStringLiteral("Сохранение истории чата..."));
    QCOMPARE(suffix, QStringLiteral("rtf"));
    QCOMPARE(filters, (QStringList {"RTF (*.rtf)", "All (*.*)"}));
    QCOMPARE(filter, QStringLiteral("RTF (*.rtf)"));
    QFile saved(path);
    QVERIFY(saved.open(QIODevice::ReadOnly));
    const QByteArray rtf = saved.readAll();
    QCOMPARE(rtf, ChatLogRtf(form.ChatLog, form.ChatMemo->font().family(), 8));
    QVERIFY(rtf.startsWith("{\\rtf1"));
    QCOMPARE(f.messages, QStringList {QStringLiteral("Файл %1 успешно сохранен.").arg(path)});

    // A name without an extension is saved as an RTF document, whatever
    // dialog the desktop shows; one with an extension keeps it.
    path = dir.filePath(QStringLiteral("вечер"));
    form.MenuSaveChat->trigger();
    QCOMPARE(readAll(path + QStringLiteral(".rtf")), rtf);
    QVERIFY(!QFile::exists(path));
    QCOMPARE(f.messages.last(), QStringLiteral("Файл %1.rtf успешно сохранен.").arg(path));
    path = dir.filePath(QStringLiteral("вечер.doc"));
    form.MenuSaveChat->trigger();
    QCOMPARE(readAll(path), rtf);

    // The move record keeps text files, and its own last choice: its dialog
    // starts where records go, and the chat's where the chat last went.
    path = dir.filePath(QStringLiteral("партия"));
    form.MenuSaveGame->trigger();
    QCOMPARE(filter, QStringLiteral("Text (*.txt)"));
    QCOMPARE(folder, QDir(f.programFolder.path()).absolutePath());
    QVERIFY(QFile::exists(path + QStringLiteral(".txt")));
    path.clear();
    form.MenuSaveChat->trigger();
    QCOMPARE(filter, QStringLiteral("RTF (*.rtf)"));
    QCOMPARE(folder, QDir(dir.path()).absolutePath());
    QCOMPARE(f.messages.size(), 4);

    // A file that cannot be written: the error box, no success message, the log kept.
    path = dir.filePath(QStringLiteral("нет/чат.rtf"));
    form.MenuSaveChat->trigger();
    QCOMPARE(f.errors.size(), 1);
    QCOMPARE(f.messages.size(), 4);
    QCOMPARE(form.ChatLog.size(), 2);

    QTest::mouseClick(form.btnClear, Qt::LeftButton);
    QVERIFY(form.ChatLog.isEmpty());
    QVERIFY(form.ChatMemo->toPlainText().isEmpty());
}

// The server's control codes as the client reads them, whole or cut
// between reads.
void TestChat::clientReadsControlCodes_data()
{
    QTest::addColumn<QList<QByteArray>>("reads");
    QTest::addColumn<int>("serverSide");
    QTest::addColumn<bool>("waiting");
    QTest::addColumn<QString>("status");
    QTest::addColumn<bool>("reversed");
    QTest::newRow("new game, server White, one read")
        << QList<QByteArray> {"20000002000001"} << 1 << true << "Статус: ожидание хода противника" << true;
    QTest::newRow("new game, server White, two reads") << QList<QByteArray> {"2000000", "2000001"} << 1
                                                       << true << "Статус: ожидание хода противника" << true;
    QTest::newRow("new game, server Black, cut")
        << QList<QByteArray> {"20000002000", "002"} << 0 << false << "Ваш ход" << false;
    QTest::newRow("cut in the first code") << QList<QByteArray> {"20000", "002000001"} << 1 << true
                                           << "Статус: ожидание хода противника" << true;
}

void TestChat::clientReadsControlCodes()
{
    QFETCH(QList<QByteArray>, reads);
    QFETCH(int, serverSide);
    QFETCH(bool, waiting);
    QFETCH(QString, status);
    QFETCH(bool, reversed);
    ChatFixture f;
    TForm1& form = f.form();
    form.NetPlay->assumeState(TNetState::Connected);
    form.ApplyPeerMove(sq("e2"), sq("e4"), 1); // a game under way
    form.GameState.ServerSide = 1 - serverSide;
    QByteArray carry;
    for (const QByteArray& read : reads)
        clientRead(form, carry, read);
    QVERIFY(carry.isEmpty());
    QCOMPARE(form.GameState.MoveNumber, 1); // a new game
    QVERIFY(form.MoveRecord.empty());
    QCOMPARE(form.GameState.ServerSide, serverSide);
    QCOMPARE(form.GameState.WaitingForPeer, waiting);
    QCOMPARE(form.Label15->text(), status);
    QCOMPARE(form.GameState.BoardReversed, reversed);
    QCOMPARE(form.Image2->canvas().pixel(0, 0), waiting ? kRed : qRgb(0, 128, 0));
    QVERIFY(f.errors.isEmpty() && f.messages.isEmpty());
}

// A move whose digits do not convert stops the read with a notice in the
// chat, never a box: what came before it is done, what follows is dropped.
void TestChat::badNumberAbandonsRead()
{
    ChatFixture f;
    TForm1& form = f.form();
    form.NetPlay->assumeState(TNetState::Connected);
    form.GameState.WaitingForPeer = true; // the client plays Black
    form.ApplyPeerMove(sq("e2"), sq("e4"), 1);
    QByteArray carry;
    runHandler([&] { clientRead(form, carry, "20000031a254012000000"); });
    QCOMPARE(form.GameState.MoveNumber, 1); // the undo was done
    QCOMPARE(form.GameState.Board(5, 2).Top(), 5);
    QVERIFY(f.errors.isEmpty() && f.messages.isEmpty());
    QCOMPARE(form.ChatLog.constLast().Text,
        QStringLiteral("[14:05:09] Ход противника «1a25401» не прочитан: «a» не является целым числом."));
    QVERIFY(form.ChatLog.constLast().Bold);
    QVERIFY(form.GameState.WaitingForPeer); // inverted by the undo; no new game after it
}

// A move that does not convert is quoted in its notice as the text it is,
// read as Windows-1251, and never taken for markup.
void TestChat::badMoveQuotedAsText_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("shown");
    QTest::newRow("markup") << QByteArray("1<h1>XY") << "«1<h1>XY» не прочитан: «<»";
    QTest::newRow("Cyrillic") << QByteArray("1\xc6"
                                            "25401")
                              << "«1Ж25401» не прочитан: «Ж»";
    QTest::newRow("in the count") << QByteArray("15254\xfd"
                                                "1")
                                  << "«15254э1» не прочитан: «э1»";
}

void TestChat::badMoveQuotedAsText()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, shown);
    ChatFixture f;
    TForm1& form = f.form();
    form.NetPlay->assumeState(TNetState::Connected);
    QByteArray pending;
    clientRead(form, pending, bytes);
    QCOMPARE(form.ChatLog.size(), 1);
    const QString text
        = QStringLiteral("[14:05:09] Ход противника ") + shown + QStringLiteral(" не является целым числом.");
    QCOMPARE(form.ChatLog[0].Text, text);
    QCOMPARE(form.ChatMemo->toPlainText(), text);
    QVERIFY(logHoldsOnlyText(form.ChatMemo));
    QVERIFY(f.messages.isEmpty() && f.errors.isEmpty());
}

void TestChat::serverIgnoresControlCodes()
{
    ChatFixture f;
    TForm1& form = f.form();
    form.NetPlay->assumeState(TNetState::ServingClient);
    form.GameState.ServerSide = 0; // the server plays Black
    form.GameState.WaitingForPeer = true;
    playMove(form, "e2", "e4"); // refused: the client is to move
    QByteArray carry;
    serverRead(form, carry, "2000000");
    serverRead(form, carry, "2000003");
    QCOMPARE(form.GameState.MoveNumber, 1);
    serverRead(form, carry, "15254");
    serverRead(form, carry, "0112133011445502");
    // The move cut in two is made; the rest of that read is not.
    QCOMPARE(form.GameState.Board(5, 4).Top(), 5);
    QCOMPARE(form.GameState.MoveNumber, 2);
    QVERIFY(!form.GameState.WaitingForPeer);
    QCOMPARE(form.Label15->text(), QStringLiteral("Статус: ваш ход"));
}

QTEST_MAIN(TestChat)
#include "tst_chat.moc"
