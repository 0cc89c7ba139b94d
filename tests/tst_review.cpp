// SPDX-License-Identifier: GPL-3.0-or-later

// Looking back over a game: a click on a cell of the record, or ←, →, Home
// and End in it, shows the position after that half-move on the board and
// in the tower view, marked in the status line and said; Escape, the last
// half-move, a click on the board or anything that changes the game brings
// the game's position back. The game, the record, the snapshot file, the
// kept game and the peer never see a review.
#include "tests/freeport.h"
#include "tests/randomgame.h"
#include "tests/windowhelpers.h"

#include "files/moverecordfile.h"
#include "net/protocol.h"
#include "ui/access/announcer.h"
#include "ui/access/screenreaders.h"
#include "ui/access/spokenwords.h"

#include <QAccessible>
#include <QFile>
#include <QLabel>
#include <QTextEdit>

namespace
{

// The game every case reviews: five half-moves, the last row holding
// White's only.
const char* const kGame[][2] = {{"g1", "f3"}, {"g8", "f6"}, {"e2", "e4"}, {"e7", "e5"}, {"f3", "e5"}};
constexpr int kHalfMoves = 5;

QStringList& saidTexts()
{
    static QStringList texts;
    return texts;
}

// What is said at once: the notes shown to screen readers.
void capture(QAccessibleEvent& event)
{
    if (event.type() == QAccessible::ObjectShow && qobject_cast<TSpokenNote*>(event.object()))
        if (QAccessibleInterface* iface = event.accessibleInterface())
            saidTexts() << iface->text(QAccessible::Name);
}

QByteArray fileBytes(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("(none)");
}

// What a review must leave as it is, taken before it and compared after.
struct TUntouched {
    TGameState game;
    TMoveRecord record;
    std::size_t played = 0;
    QList<QStringList> rows;
    QByteArray snapshots;
    QByteArray kept;

    static TUntouched of(TForm1& form)
    {
        TUntouched taken;
        taken.game = form.GameState;
        taken.record = form.MoveRecord;
        taken.played = form.PlayedMoves.size();
        for (int row = 0; row < form.TurnView->rowCount(); ++row)
            taken.rows << QStringList {
                form.TurnView->text(row, 0), form.TurnView->text(row, 1), form.TurnView->text(row, 2)};
        taken.snapshots = fileBytes(form.snapshotPath());
        if (form.flushKeptGame())
            taken.kept = fileBytes(form.keptGamePath());
        return taken;
    }
    bool operator==(const TUntouched& other) const
    {
        return game.Board == other.game.Board && game.MoveNumber == other.game.MoveNumber
            && game.BlackToMove == other.game.BlackToMove && game.WaitingForPeer == other.game.WaitingForPeer
            && record == other.record && played == other.played && rows == other.rows
            && snapshots == other.snapshots && kept == other.kept;
    }
};

// A window that has played kGame, with what the board picture and the tower
// view showed after each of its half-moves (0: the opening position).
struct TReviewedGame {
    FormFixture f;
    QList<QImage> boards;
    QList<QImage> towers;
    TForm1& form() { return f.form(); }

    TReviewedGame()
    {
        boards << form().Image1->canvas().copy();
        towers << form().ImageWall->canvas().copy();
        for (const auto& [from, to] : kGame) {
            playMove(form(), from, to);
            boards << form().Image1->canvas().copy();
            towers << form().ImageWall->canvas().copy();
        }
        saidTexts().clear();
    }
    // The position shown is the one after `halfMoves`.
    bool shows(int halfMoves)
    {
        return form().Image1->canvas() == boards[halfMoves]
            && form().ImageWall->canvas() == towers[halfMoves];
    }
};

// One thing the user does: a click on a cell of the record, a key in the
// record, on the board or in the chat's log, or a click on a square.
struct TStep {
    enum Kind { Cell, RecordKey, BoardKey, ChatKey, Square } kind;
    int row = 0;
    int column = 0;
    Qt::Key key = Qt::Key_unknown;
    const char* square = nullptr;
};
using TSteps = QList<TStep>;

TStep cell(int row, int column)
{
    return {TStep::Cell, row, column};
}

TStep key(Qt::Key k)
{
    return {TStep::RecordKey, 0, 0, k};
}

TStep boardKey(Qt::Key k)
{
    return {TStep::BoardKey, 0, 0, k};
}

TStep chatKey(Qt::Key k)
{
    return {TStep::ChatKey, 0, 0, k};
}

TStep square(const char* name)
{
    return {TStep::Square, 0, 0, Qt::Key_unknown, name};
}

void clickCell(TForm1& form, int row, int column)
{
    QTest::mouseClick(
        form.TurnView->viewport(), Qt::LeftButton, {}, form.TurnView->cellRect(row, column).center());
}

void apply(TForm1& form, const TStep& step)
{
    switch (step.kind) {
    case TStep::Cell:
        clickCell(form, step.row, step.column);
        break;
    case TStep::RecordKey:
        form.TurnView->setFocus();
        QTest::keyClick(form.TurnView, step.key);
        break;
    case TStep::BoardKey:
        form.Image1->setFocus();
        QTest::keyClick(form.Image1, step.key);
        break;
    case TStep::ChatKey:
        form.ChatMemo->setFocus();
        QTest::keyClick(form.ChatMemo, step.key);
        break;
    case TStep::Square:
        clickSquare(form, step.square);
        break;
    }
}

// What is said of a review; the status line shows the same in two lines.
QString reviewed(int move, bool black, const char* notation)
{
    return QStringLiteral("Просмотр: после хода %1 %2 (%3). Esc — вернуться к партии.")
        .arg(move)
        .arg(black ? QStringLiteral("чёрных") : QStringLiteral("белых"), QLatin1String(notation));
}

QString inStatusLine(const QString& words)
{
    return QString(words).replace(QStringLiteral(". Esc"), QStringLiteral(".\nEsc"));
}

const QString kEnded = QStringLiteral("Просмотр окончен. Ход чёрных.");

// What a change of the game does to a review.
enum class TChange { Undo, Redo, NewGame, OpenRecord, PeerMove, RefusedPeerMove, Reverse };

} // namespace

Q_DECLARE_METATYPE(TStep)
Q_DECLARE_METATYPE(TChange)

class TestReview : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase()
    {
        configureTestApplication();
        setAccessListener(capture);
    }
    void init() { saidTexts().clear(); }
    void rowsAndKeys_data();
    void rowsAndKeys();
    void reviewedPositionInWordsAndMarks();
    void longGameStepByStep();
    void pickGivesWayToAReview();
    void changesOfTheGameComeFirst_data();
    void changesOfTheGameComeFirst();
    void peerNeverSeesAReview();
};

void TestReview::rowsAndKeys_data()
{
    QTest::addColumn<TSteps>("steps");
    QTest::addColumn<int>("shown"); // after how many half-moves; 5 is the game
    QTest::addColumn<QString>("status");
    QTest::addColumn<QStringList>("said");

    const QString white1 = reviewed(1, false, "g1 - f3");
    const QString black1 = reviewed(1, true, "g8 - f6");
    const QString white2 = reviewed(2, false, "e2 - e4");
    const QString black2 = reviewed(2, true, "e7 - e5");
    QTest::newRow("White's cell") << TSteps {cell(0, 1)} << 1 << white1 << QStringList {white1};
    QTest::newRow("Black's cell") << TSteps {cell(1, 2)} << 4 << black2 << QStringList {black2};
    QTest::newRow("a row's number: its last half-move")
        << TSteps {cell(0, 0)} << 2 << black1 << QStringList {black1};
    QTest::newRow("the same cell again says nothing more")
        << TSteps {cell(0, 1), cell(0, 1)} << 1 << white1 << QStringList {white1};
    QTest::newRow("the game's last half-move is the game")
        << TSteps {cell(2, 1)} << 5 << QString() << QStringList {};
    QTest::newRow("the last row's empty cell is the game")
        << TSteps {cell(2, 2)} << 5 << QString() << QStringList {};
    QTest::newRow("back to the game by its last half-move")
        << TSteps {cell(0, 1), cell(2, 1)} << 5 << QString() << QStringList {white1, kEnded};
    QTest::newRow("the last row's number is the game")
        << TSteps {cell(1, 1), cell(2, 0)} << 5 << QString() << QStringList {white2, kEnded};
    QTest::newRow("left from the game") << TSteps {key(Qt::Key_Left)} << 4 << black2 << QStringList {black2};
    QTest::newRow("left, left, right") << TSteps {key(Qt::Key_Left), key(Qt::Key_Left), key(Qt::Key_Right)}
                                       << 4 << black2 << QStringList {black2, white2, black2};
    QTest::newRow("left across a row")
        << TSteps {cell(1, 1), key(Qt::Key_Left)} << 2 << black1 << QStringList {white2, black1};
    QTest::newRow("right to the game")
        << TSteps {key(Qt::Key_Left), key(Qt::Key_Right)} << 5 << QString() << QStringList {black2, kEnded};
    QTest::newRow("right at the game does nothing")
        << TSteps {key(Qt::Key_Right)} << 5 << QString() << QStringList {};
    QTest::newRow("home") << TSteps {key(Qt::Key_Home)} << 1 << white1 << QStringList {white1};
    QTest::newRow("left stops at the first half-move")
        << TSteps {key(Qt::Key_Home), key(Qt::Key_Left)} << 1 << white1 << QStringList {white1};
    QTest::newRow("end") << TSteps {cell(0, 1), key(Qt::Key_End)} << 5 << QString()
                         << QStringList {white1, kEnded};
    QTest::newRow("up keeps the column")
        << TSteps {cell(1, 2), key(Qt::Key_Up)} << 2 << black1 << QStringList {black2, black1};
    QTest::newRow("escape in the record")
        << TSteps {cell(0, 1), key(Qt::Key_Escape)} << 5 << QString() << QStringList {white1, kEnded};
    QTest::newRow("escape on the board")
        << TSteps {cell(0, 1), boardKey(Qt::Key_Escape)} << 5 << QString() << QStringList {white1, kEnded};
    QTest::newRow("escape in the chat")
        << TSteps {cell(0, 1), chatKey(Qt::Key_Escape)} << 5 << QString() << QStringList {white1, kEnded};
    QTest::newRow("a click on the board only brings the game back")
        << TSteps {cell(0, 1), square("e4")} << 5 << QString() << QStringList {white1, kEnded};
    QTest::newRow("enter on the board only brings the game back")
        << TSteps {cell(0, 1), boardKey(Qt::Key_Return)} << 5 << QString() << QStringList {white1, kEnded};
}

void TestReview::rowsAndKeys()
{
    QFETCH(TSteps, steps);
    QFETCH(int, shown);
    QFETCH(QString, status);
    QFETCH(QStringList, said);

    TReviewedGame played;
    TForm1& form = played.form();
    const TUntouched before = TUntouched::of(form);
    QVERIFY(!before.kept.isEmpty() && before.snapshots.size() == 8448 * kHalfMoves);
    for (const TStep& step : steps)
        apply(form, step);

    QCOMPARE(form.reviewing(), shown < kHalfMoves);
    QVERIFY(played.shows(shown));
    QCOMPARE(form.Label15->text(), inStatusLine(status));
    QCOMPARE(QAccessible::queryAccessibleInterface(form.Label15)->text(QAccessible::Name),
        status.isEmpty() ? QStringLiteral("Статус: ход чёрных") : status);
    QCOMPARE(saidTexts(), said);
    // The status line keeps clear of the turn indicator beside it.
    QVERIFY(!form.Label15->geometry().intersects(form.Image2->geometry()));
    // The record shows where the review stands.
    QCOMPARE(form.TurnView->selectedRow(), (shown - 1) / 2);
    // Nothing was picked, nothing moved, nothing written.
    QVERIFY(!form.GameState.SelectionActive);
    QVERIFY(TUntouched::of(form) == before);
    QVERIFY(played.f.messages.isEmpty() && played.f.errors.isEmpty());
}

// The marks and words of the board follow the position shown: the last
// half-move's frame is the reviewed one's, and a square is told as it
// stands there.
void TestReview::reviewedPositionInWordsAndMarks()
{
    TReviewedGame played;
    TForm1& form = played.form();
    form.ShowLastMove->trigger();
    const TCell gameE5 = form.GameState.Board(sq("e5"));
    clickCell(form, 1, 2);
    using TMarked = std::optional<std::pair<TSquare, TSquare>>;
    QCOMPARE(form.Image1->markedMove(), (TMarked {{sq("e7"), sq("e5")}}));
    QCOMPARE(form.Image1->squareWords(sq("e5")), QStringLiteral("e5: чёрный воин типа 5"));
    QCOMPARE(QAccessible::queryAccessibleInterface(form.ImageWall)->text(QAccessible::Name),
        QStringLiteral("Состав башни: чёрный воин типа 5"));
    // The board's cursor walks the position shown: the tower view shows
    // f3 as it stood then, not as the game has it now.
    for (Qt::Key step :
        {Qt::Key_Right, Qt::Key_Right, Qt::Key_Right, Qt::Key_Right, Qt::Key_Right, Qt::Key_Up, Qt::Key_Up})
        QTest::keyClick(form.Image1, step);
    QCOMPARE(form.Image1->cursor(), sq("f3"));
    QCOMPARE(form.GameState.Board(sq("f3")).Count, 0);
    QCOMPARE(form.shownBoard()(sq("f3")).Count, 1);
    QCOMPARE(QAccessible::queryAccessibleInterface(form.ImageWall)->text(QAccessible::Name),
        QStringLiteral("Состав башни: ") + TowerWords(form.shownBoard()(sq("f3"))));
    // The overview reads the position shown too: f3's file, with the
    // knight still on f3 and e5's warrior not yet taken.
    saidTexts().clear();
    typeLetter(form.Image1, QChar(u'f'));
    QCOMPARE(saidTexts().size(), 1);
    QVERIFY2(saidTexts().first().contains(QStringLiteral("f3: ") + TowerWords(form.shownBoard()(sq("f3")))),
        qPrintable(saidTexts().first()));
    saidTexts().clear();
    typeLetter(form.Image1, QChar(u'b'));
    QVERIFY2(saidTexts().value(0).contains(QStringLiteral("e5: воин типа 5")), qPrintable(saidTexts().value(0)));
    QVERIFY(form.reviewing());
    QTest::keyClick(form.TurnView, Qt::Key_Escape);
    QCOMPARE(form.Image1->markedMove(), (TMarked {{sq("f3"), sq("e5")}}));
    QCOMPARE(form.Image1->squareWords(sq("e5")), SquareWords(sq("e5"), gameE5, form.GameState.FileLetters));
    QVERIFY(form.Image1->squareWords(sq("e5")).startsWith(QStringLiteral("e5: башня из 2")));
}

// Through a long game of every kind of half-move, one key at a time: each
// position is the one the rules made, and its row is in view.
void TestReview::longGameStepByStep()
{
    const TPlayedGame game = PlayRandomGame(70, 34);
    QCOMPARE(game.MoveNumber, 71);
    FormFixture f;
    TForm1& form = f.form();
    QVERIFY(form.openRecord(MoveRecordBytes(game.Record)));
    const int inView = form.TurnView->viewport()->height() / form.TurnView->rowHeight();
    QVERIFY(inView < 35);
    form.TurnView->setFocus();
    QTest::keyClick(form.TurnView, Qt::Key_Home);
    for (int shown = 1; shown < 70; ++shown) {
        QVERIFY2(
            form.shownBoard() == game.BoardsBefore[std::size_t(shown)], qPrintable(QString::number(shown)));
        const int row = (shown - 1) / 2;
        QCOMPARE(form.TurnView->selectedRow(), row);
        QVERIFY(form.TurnView->topRow() <= row && row < form.TurnView->topRow() + inView);
        QTest::keyClick(form.TurnView, Qt::Key_Right);
    }
    QVERIFY(!form.reviewing());
    QVERIFY(form.shownBoard() == game.Board);
    QTest::keyClick(form.TurnView, Qt::Key_Home);
    QCOMPARE(form.TurnView->topRow(), 0);
    QTest::keyClick(form.TurnView, Qt::Key_End);
    QVERIFY(!form.reviewing());
    QCOMPARE(form.TurnView->topRow(), 35 - inView);
}

// A square picked on the game's board is given up when a review starts:
// the review shows no frame, and the game's board comes back without one.
void TestReview::pickGivesWayToAReview()
{
    TReviewedGame played;
    TForm1& form = played.form();
    clickSquare(form, "b8");
    QVERIFY(form.GameState.SelectionActive);
    clickCell(form, 0, 1);
    QVERIFY(!form.GameState.SelectionActive);
    QVERIFY(played.shows(1));
    QTest::keyClick(form.TurnView, Qt::Key_Escape);
    QVERIFY(played.shows(kHalfMoves));
    // The next click on the board picks again.
    clickSquare(form, "b8");
    QVERIFY(form.GameState.SelectionActive);
}

void TestReview::changesOfTheGameComeFirst_data()
{
    QTest::addColumn<TChange>("change");
    QTest::addColumn<int>("after"); // the game's half-moves, or -1 while the review goes on
    QTest::newRow("undo") << TChange::Undo << 4;
    QTest::newRow("redo") << TChange::Redo << 5;
    QTest::newRow("new game") << TChange::NewGame << 0;
    QTest::newRow("a record opened") << TChange::OpenRecord << 3;
    QTest::newRow("the peer's half-move") << TChange::PeerMove << 6;
    QTest::newRow("the peer's refused half-move keeps the review") << TChange::RefusedPeerMove << -1;
    QTest::newRow("the board turned keeps the review") << TChange::Reverse << -1;
}

// Undo, Redo, New game and a record opened act on the game: the review
// ends first, silently, and the command does what it always does.
void TestReview::changesOfTheGameComeFirst()
{
    QFETCH(TChange, change);
    QFETCH(int, after);

    TReviewedGame played;
    TForm1& form = played.form();
    if (change == TChange::Redo)
        form.UndoMove->trigger();
    clickCell(form, 0, 1);
    QVERIFY(form.reviewing());
    saidTexts().clear();
    switch (change) {
    case TChange::Undo:
        form.UndoMove->trigger();
        break;
    case TChange::Redo:
        form.RedoMove->trigger();
        break;
    case TChange::NewGame:
        form.New->trigger();
        break;
    case TChange::OpenRecord:
        QVERIFY(form.openRecord(QByteArray("1 | g1 - f3 | g8 - f6 | \r\n2 | e2 - e4 | \r\n")));
        break;
    case TChange::PeerMove:
    case TChange::RefusedPeerMove: {
        // Connected to a server that plays Black, whose turn it is.
        form.NetPlay->assumeState(TNetState::Connected);
        form.GameState.WaitingForPeer = true;
        QByteArray pending;
        const bool refused = change == TChange::RefusedPeerMove;
        clientRead(form, pending, MoveMessage(sq("b8"), sq(refused ? "e8" : "c6"), 1));
        QCOMPARE(notices(form).size(), refused ? 1 : 0);
        break;
    }
    case TChange::Reverse:
        form.ReverseBoard->trigger();
        break;
    }
    if (after < 0) {
        QVERIFY(form.reviewing());
        QVERIFY(form.Label15->text().startsWith(QStringLiteral("Просмотр: после хода 1 белых")));
        // Turned back, the board shows the same reviewed position as before.
        if (change == TChange::Reverse)
            form.ReverseBoard->trigger();
        QVERIFY(played.shows(1));
        QCOMPARE(form.GameState.MoveNumber, kHalfMoves + 1);
        return;
    }
    QVERIFY(!form.reviewing());
    QCOMPARE(form.GameState.MoveNumber, after + 1);
    if (after < played.boards.size()) {
        QCOMPARE(form.Image1->canvas(), played.boards[after]);
    } else {
        // The peer's half-move on the game's position.
        const QImage shown = form.Image1->canvas().copy();
        form.RedrawBoard();
        QCOMPARE(form.Image1->canvas(), shown);
        QCOMPARE(form.GameState.Board(sq("c6")).Count, 1);
    }
    // The status line is the game's again: in network play its turn.
    QCOMPARE(form.Label15->text().startsWith(QStringLiteral("Статус: ")), change == TChange::PeerMove);
    QVERIFY(!form.Label15->text().contains(QStringLiteral("Просмотр")));
    QVERIFY(!saidTexts().contains(kEnded));
    QVERIFY(played.f.messages.isEmpty() && played.f.errors.isEmpty());
}

// Over the network: a review on the client sends nothing, and the server's
// half-move ends it, shown as the game's.
void TestReview::peerNeverSeesAReview()
{
    FormFixture server;
    FormFixture client;
    TForm1& s = server.form();
    TForm1& c = client.form();
    s.ServerPort = freePort();
    s.GameState.ServerSide = 1;
    s.NewServer->trigger();
    c.ServerAddress = QStringLiteral("127.0.0.1");
    c.ClientPort = s.ServerPort;
    c.ConnectTo->trigger();
    QTRY_VERIFY(s.NetPlay->state() == TNetState::ServingClient && c.NetPlay->state() == TNetState::Connected
        && s.NetPlay->secured() && c.NetPlay->secured());
    playMove(s, "g1", "f3");
    QTRY_COMPARE(c.GameState.MoveNumber, 2);
    playMove(c, "g8", "f6");
    QTRY_COMPARE(s.GameState.MoveNumber, 3);
    playMove(s, "e2", "e4");
    QTRY_COMPARE(c.GameState.MoveNumber, 4);
    playMove(c, "e7", "e5");
    QTRY_COMPARE(s.GameState.MoveNumber, 5);

    // The client looks back while the server is to move.
    const TUntouched serverBefore = TUntouched::of(s);
    const qsizetype serverLines = s.ChatLog.size();
    clickCell(c, 0, 1);
    QVERIFY(c.reviewing());
    QCOMPARE(c.Label15->text(), inStatusLine(reviewed(1, false, "g1 - f3")));
    QTest::keyClick(c.TurnView, Qt::Key_Right);
    QCOMPARE(c.shownHalfMoves(), 2);
    // A chat line sent after the review reaches the server alone: the
    // review sent nothing before it.
    c.Edit1->setText(QStringLiteral("смотрю партию"));
    c.btnSend->click();
    QTRY_COMPARE(s.ChatLog.size(), serverLines + 1);
    QVERIFY(s.ChatLog.last().Text.endsWith(QStringLiteral("смотрю партию")));
    QVERIFY(TUntouched::of(s) == serverBefore);
    QVERIFY(c.reviewing());

    // The server's half-move ends the review: the client shows the game.
    playMove(s, "f3", "e5");
    QTRY_COMPARE(c.GameState.MoveNumber, 6);
    QVERIFY(!c.reviewing());
    QCOMPARE(c.Label15->text(), QStringLiteral("Статус: ваш ход"));
    QVERIFY(c.GameState.Board == s.GameState.Board && c.MoveRecord == s.MoveRecord);
    const QImage shown = c.Image1->canvas().copy();
    c.RedrawBoard();
    QCOMPARE(c.Image1->canvas(), shown);
    QCOMPARE(c.TurnView->selectedRow(), 2);
    QVERIFY(client.messages.isEmpty() && client.errors.isEmpty());
}

QTEST_MAIN(TestReview)
#include "tst_review.moc"
