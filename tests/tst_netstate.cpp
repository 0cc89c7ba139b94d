// SPDX-License-Identifier: GPL-3.0-or-later

#include "tests/windowhelpers.h"

#include <QAction>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTextEdit>

Q_DECLARE_METATYPE(TNetState)

namespace
{
const QRgb kRed = qRgb(255, 0, 0);
const QRgb kGreen = qRgb(0, 128, 0);
const QRgb kWhite = qRgb(255, 255, 255);

qint64 fileSize(const QString& path)
{
    return QFileInfo::exists(path) ? QFileInfo(path).size() : -1;
}

// Whether a line can be sent. The log and "Очистить чат" stay usable in
// every state; a state that withdraws them reports the chat as mixed up.
bool chatEnabled(TForm1& form)
{
    const bool on = form.btnSend->isEnabled();
    if (form.Edit1->isEnabled() != on || !form.ChatMemo->isEnabled() || !form.btnClear->isEnabled())
        return !on;
    return on;
}
} // namespace

// The window in each network state, before any socket exists: what the
// menus and the chat show, and every rule that depends on the connection.
class TestNetState : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase() { configureTestApplication(); }
    void stateTable_data();
    void stateTable();
    void backFromClientSide_data();
    void backFromClientSide();
    void moveRefusals_data();
    void moveRefusals();
    void statusSquare_data();
    void statusSquare();
    void undoInNetworkPlay_data();
    void undoInNetworkPlay();
    void clientsFirstHalfMoveOffersNoUndo();
    void malformedPeerMove_data();
    void malformedPeerMove();
    void peerMoveIsCarriedOut();
};

void TestNetState::stateTable_data()
{
    QTest::addColumn<TNetState>("state");
    QTest::addColumn<QString>("newServer"); // caption, flag
    QTest::addColumn<QString>("connectTo");
    QTest::addColumn<QString>("enabled"); // of NewServer, ConnectTo, New, UndoMove: 1 or 0
    QTest::addColumn<bool>("chat");
    QTest::newRow("local") << TNetState::Local << "Создать сервер 0"
                           << "Подключиться 0"
                           << "1111" << false;
    QTest::newRow("serving") << TNetState::Serving << "Закрыть сервер 1"
                             << "Подключиться 0"
                             << "1011" << false;
    QTest::newRow("serving a client") << TNetState::ServingClient << "Закрыть сервер 1"
                                      << "Подключиться 0"
                                      << "1011" << true;
    QTest::newRow("connecting") << TNetState::Connecting << "Создать сервер 0"
                                << "Отключиться 1"
                                << "0100" << false;
    QTest::newRow("connected") << TNetState::Connected << "Создать сервер 0"
                               << "Отключиться 1"
                               << "0100" << true;
}

void TestNetState::stateTable()
{
    QFETCH(TNetState, state);
    QFETCH(QString, newServer);
    QFETCH(QString, connectTo);
    QFETCH(QString, enabled);
    QFETCH(bool, chat);
    FormFixture f;
    TForm1& form = f.form();
    playMove(form, "e2", "e4"); // something to take back
    form.NetPlay->assumeState(state);
    QCOMPARE(form.NetPlay->state(), state);
    auto entry = [](QAction* a) { return caption(a) + ' ' + QString::number(TForm1::menuFlag(a)); };
    QCOMPARE(entry(form.NewServer), newServer);
    QCOMPARE(entry(form.ConnectTo), connectTo);
    QString shown;
    for (QAction* a : {form.NewServer, form.ConnectTo, form.New, form.UndoMove})
        shown += a->isEnabled() ? '1' : '0';
    QCOMPARE(shown, enabled);
    QCOMPARE(chatEnabled(form), chat);
    // The commands behind the entries stay enabled.
    QVERIFY(form.NewGame->isEnabled() && form.UndoMoveAction->isEnabled());
}

// Back from the client side, Undo is offered again only when there is a
// half-move to take back.
void TestNetState::backFromClientSide_data()
{
    QTest::addColumn<int>("halfMoves");
    QTest::addColumn<bool>("undo");
    QTest::newRow("nothing played") << 0 << false;
    QTest::newRow("one half-move") << 1 << true;
}

void TestNetState::backFromClientSide()
{
    QFETCH(int, halfMoves);
    QFETCH(bool, undo);
    FormFixture f;
    TForm1& form = f.form();
    if (halfMoves)
        playMove(form, "e2", "e4");
    form.NetPlay->assumeState(TNetState::Connected);
    form.NetPlay->assumeState(TNetState::Local);
    QCOMPARE(form.UndoMove->isEnabled(), undo);
    QVERIFY(form.New->isEnabled() && form.NewServer->isEnabled() && form.ConnectTo->isEnabled());
    // Serving and back leaves Undo as it was.
    form.UndoMove->setEnabled(!undo);
    form.NetPlay->assumeState(TNetState::Serving);
    form.NetPlay->assumeState(TNetState::Local);
    QCOMPARE(form.UndoMove->isEnabled(), !undo);
}

void TestNetState::moveRefusals_data()
{
    QTest::addColumn<TNetState>("state");
    QTest::addColumn<bool>("waiting");
    QTest::addColumn<QString>("message"); // empty: the move is made
    QTest::addColumn<bool>("waitingAfter");
    QTest::newRow("local") << TNetState::Local << false << "" << false;
    QTest::newRow("serving, no client")
        << TNetState::Serving << false << "К вам еще никто не подключился." << false;
    QTest::newRow("serving, no client, not our turn")
        << TNetState::Serving << true << "Сейчас не ваш ход." << true;
    QTest::newRow("serving a client, our turn") << TNetState::ServingClient << false << "" << true;
    QTest::newRow("serving a client, not our turn")
        << TNetState::ServingClient << true << "Сейчас не ваш ход." << true;
    QTest::newRow("connecting plays locally") << TNetState::Connecting << false << "" << false;
    QTest::newRow("connected, our turn") << TNetState::Connected << false << "" << true;
    QTest::newRow("connected, not our turn") << TNetState::Connected << true << "Сейчас не ваш ход." << true;
}

void TestNetState::moveRefusals()
{
    QFETCH(TNetState, state);
    QFETCH(bool, waiting);
    QFETCH(QString, message);
    QFETCH(bool, waitingAfter);
    FormFixture f;
    TForm1& form = f.form();
    form.NetPlay->assumeState(state);
    form.GameState.WaitingForPeer = waiting;
    playMove(form, "e2", "e4");
    QCOMPARE(f.messages, message.isEmpty() ? QStringList() : QStringList {message});
    QCOMPARE(form.GameState.MoveNumber, message.isEmpty() ? 2 : 1);
    QCOMPARE(form.GameState.WaitingForPeer, waitingAfter);
    QCOMPARE(fileSize(form.snapshotPath()), message.isEmpty() ? 8448 : 0);
    if (message.isEmpty() && waitingAfter) {
        QCOMPARE(form.Label15->text(), QStringLiteral("Статус: ожидание хода противника"));
        QCOMPARE(form.Image2->canvas().pixel(5, 5), kRed);
    }
}

void TestNetState::statusSquare_data()
{
    QTest::addColumn<TNetState>("state");
    QTest::addColumn<bool>("waiting");
    QTest::addColumn<bool>("blackToMove");
    QTest::addColumn<QRgb>("square");
    QTest::addColumn<QString>("status"); // "-": left as it was
    QTest::newRow("local, White") << TNetState::Local << true << false << kWhite << "-";
    QTest::newRow("local, Black") << TNetState::Local << false << true << qRgb(0, 0, 0) << "-";
    QTest::newRow("connecting") << TNetState::Connecting << true << false << kWhite << "-";
    QTest::newRow("serving, our turn") << TNetState::Serving << false << true << kGreen << "Статус: ваш ход";
    QTest::newRow("serving a client, waiting")
        << TNetState::ServingClient << true << false << kRed << "Статус: ожидание хода противника";
    QTest::newRow("connected, our turn")
        << TNetState::Connected << false << false << kGreen << "Статус: ваш ход";
    QTest::newRow("connected, waiting")
        << TNetState::Connected << true << true << kRed << "Статус: ожидание хода противника";
}

void TestNetState::statusSquare()
{
    QFETCH(TNetState, state);
    QFETCH(bool, waiting);
    QFETCH(bool, blackToMove);
    QFETCH(QRgb, square);
    QFETCH(QString, status);
    FormFixture f;
    TForm1& form = f.form();
    form.Label15->setText(QStringLiteral("-"));
    form.NetPlay->assumeState(state);
    form.GameState.WaitingForPeer = waiting;
    form.GameState.BlackToMove = blackToMove;
    form.ShowStatus();
    QCOMPARE(form.Image2->canvas().pixel(0, 0), square);
    QCOMPARE(form.Image2->canvas().pixel(31, 31), square);
    QCOMPARE(form.Label15->text(), status);
}

// Undo hands the turn back wherever a socket is in use; a client's Undo
// comes from its server, the menu entry being withdrawn.
void TestNetState::undoInNetworkPlay_data()
{
    QTest::addColumn<TNetState>("state");
    QTest::addColumn<bool>("inverted");
    QTest::newRow("local") << TNetState::Local << false;
    QTest::newRow("serving") << TNetState::Serving << true;
    QTest::newRow("serving a client") << TNetState::ServingClient << true;
    QTest::newRow("connecting") << TNetState::Connecting << false;
    QTest::newRow("connected") << TNetState::Connected << true;
}

void TestNetState::undoInNetworkPlay()
{
    QFETCH(TNetState, state);
    QFETCH(bool, inverted);
    FormFixture f;
    TForm1& form = f.form();
    playMove(form, "e2", "e4");
    form.NetPlay->assumeState(state);
    form.GameState.WaitingForPeer = false;
    form.UndoMoveAction->trigger();
    QCOMPARE(form.GameState.MoveNumber, 1);
    QCOMPARE(form.GameState.WaitingForPeer, inverted);
    if (inverted) {
        QCOMPARE(form.Label15->text(), QStringLiteral("Статус: ожидание хода противника"));
        QCOMPARE(form.Image2->canvas().pixel(0, 0), kRed);
    }
}

// Only the server takes moves back: a connected client's first half-move
// does not offer Undo.
void TestNetState::clientsFirstHalfMoveOffersNoUndo()
{
    FormFixture f;
    TForm1& form = f.form();
    form.NetPlay->assumeState(TNetState::Connected);
    form.GameState.WaitingForPeer = true; // the client plays Black
    form.ApplyPeerMove(sq("e2"), sq("e4"), 1);
    QCOMPARE(form.GameState.MoveNumber, 2);
    QVERIFY(!form.UndoMove->isEnabled());
    form.NetPlay->assumeState(TNetState::Local);
    QVERIFY(form.UndoMove->isEnabled());
}

// The peer's squares and counts arrive unchecked. A move that names no
// square of the board or more pieces than the tower has is dropped: no
// message box, nothing changed, no snapshot left.
void TestNetState::malformedPeerMove_data()
{
    QTest::addColumn<QList<int>>("move"); // from file, rank, to file, rank, taken
    QTest::newRow("file 9") << QList<int> {9, 2, 5, 4, 1};
    QTest::newRow("rank 0") << QList<int> {5, 2, 5, 0, 1};
    QTest::newRow("same square") << QList<int> {5, 2, 5, 2, 1};
    QTest::newRow("empty source") << QList<int> {5, 4, 5, 5, 1};
    QTest::newRow("too many pieces") << QList<int> {5, 2, 5, 4, 2};
    QTest::newRow("negative count") << QList<int> {5, 2, 5, 4, -1};
    QTest::newRow("count 99") << QList<int> {5, 2, 5, 4, 99};
}

void TestNetState::malformedPeerMove()
{
    QFETCH(QList<int>, move);
    FormFixture f;
    TForm1& form = f.form();
    form.NetPlay->assumeState(TNetState::Connected);
    playMove(form, "d2", "d4");
    form.GameState.WaitingForPeer = true;
    const TBoard board = form.GameState.Board;
    const QImage picture = form.Image1->canvas().copy();
    const qint64 snapshots = fileSize(form.snapshotPath());

    form.ApplyPeerMove({move[0], move[1]}, {move[2], move[3]}, move[4]);
    QVERIFY(f.messages.isEmpty() && f.errors.isEmpty());
    QVERIFY(form.GameState.Board == board);
    QCOMPARE(form.GameState.MoveNumber, 2);
    QVERIFY(form.GameState.WaitingForPeer);
    QCOMPARE(form.MoveRecord.size(), std::size_t(1));
    QCOMPARE(fileSize(form.snapshotPath()), snapshots);
    QCOMPARE(form.Image1->canvas(), picture);
}

// A move from the peer: made whatever the local turn flag, the turn comes
// back, any picked square is dropped and the board is never turned.
void TestNetState::peerMoveIsCarriedOut()
{
    FormFixture f;
    TForm1& form = f.form();
    form.ReverseAfterTurn->trigger();
    form.NetPlay->assumeState(TNetState::ServingClient);
    playMove(form, "e2", "e4");
    QVERIFY(form.GameState.WaitingForPeer);
    QVERIFY(form.GameState.BoardReversed); // turned after our own move
    clickSquare(form, "d2"); // picked while waiting
    QVERIFY(form.GameState.SelectionActive);

    form.ApplyPeerMove(sq("e7"), sq("e5"), 1);
    QCOMPARE(form.GameState.Board(5, 5).Top(), 25);
    QCOMPARE(rowsOf(form.MoveRecord), (QList<QStringList> {{"1", "e2 - e4", "e7 - e5"}}));
    QVERIFY(!form.GameState.WaitingForPeer);
    QCOMPARE(form.Label15->text(), QStringLiteral("Статус: ваш ход"));
    QCOMPARE(form.Image2->canvas().pixel(0, 0), kGreen);
    QVERIFY(!form.GameState.SelectionActive);
    QCOMPARE(form.GameState.SelFrom, TSquare {});
    QVERIFY(form.GameState.BoardReversed);
    QCOMPARE(fileSize(form.snapshotPath()), 2 * 8448);
    QVERIFY(f.messages.isEmpty());
}

QTEST_MAIN(TestNetState)
#include "tst_netstate.moc"
