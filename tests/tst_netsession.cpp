// SPDX-License-Identifier: GPL-3.0-or-later

// The network session's window side without a window: refusals counting up
// on their line, and a game handed over ending with the pause behind it.
#include "ui/netsession.h"

#include <QSignalSpy>
#include <QTest>

// Drives a TNetSession with made-up clock times and log lines, so no window or socket is needed.
// Each test builds its own session, so no counts or line numbers carry over between them. The
// refusal and tally tests check return values directly, while the hand-over test needs the event
// loop to run before its callback arrives.
class TestNetSession : public QObject
{
    Q_OBJECT
private slots:
    void refusalsCountUp_data();
    void refusalsCountUp();
    void handingOverEndsWithThePause();
    void tallyLinesForgottenWithTheLog();
};

// Each row: a second refusal after the first, "[12:00:00] Ход «…» отклонён".
void TestNetSession::refusalsCountUp_data()
{
    QTest::addColumn<QString>("second");
    QTest::addColumn<int>("afterMs");
    QTest::addColumn<bool>("lineInBetween");
    QTest::addColumn<bool>("again");
    QTest::newRow("the same at once") << "отказ" << 0 << false << true;
    QTest::newRow("the same within five seconds") << "отказ" << 5000 << false << true;
    QTest::newRow("the same later") << "отказ" << 5001 << false << false;
    // A negative gap, here 11:59:59 after 12:00:00, starts a new line even though it is below the
    // five-second limit.
    QTest::newRow("the clock went back") << "отказ" << -1000 << false << false;
    QTest::newRow("another refusal") << "другой отказ" << 100 << false << false;
    QTest::newRow("a line of the log in between") << "отказ" << 100 << true << false;
}

void TestNetSession::refusalsCountUp()
{
    QFETCH(QString, second);
    QFETCH(int, afterMs);
    QFETCH(bool, lineInBetween);
    QFETCH(bool, again);
    TNetSession session([](int) {});
    const QTime start(12, 0, 0);
    const TNetSession::TRefusalLine first = session.refusal(QStringLiteral("отказ"), "[12:00:00", start, {});
    QCOMPARE(first.Text, QStringLiteral("[12:00:00] отказ"));
    QVERIFY(!first.Again);
    // The caller passes in the log's current last line; a refusal counts up only if that line is
    // still the refusal's own.
    const QString last = lineInBetween ? QStringLiteral("[12:00:00] Клиент: привет") : first.Text;
    const TNetSession::TRefusalLine next = session.refusal(second, "[12:00:05", start.addMSecs(afterMs), last);
    QCOMPARE(next.Again, again);
    QCOMPARE(next.Text, again ? QStringLiteral("[12:00:05] отказ (×2)") : QStringLiteral("[12:00:05] ") + second);
    if (again) {
        // In the 5000 ms row this third refusal comes 5010 ms after the first but 10 ms after the
        // second, so the five seconds run from the latest refusal.
        const TNetSession::TRefusalLine third
            = session.refusal(second, "[12:00:06", start.addMSecs(afterMs + 10), next.Text);
        QVERIFY(third.Again);
        QCOMPARE(third.Text, QStringLiteral("[12:00:06] отказ (×3)"));
    }
}

void TestNetSession::handingOverEndsWithThePause()
{
    QList<int> handedOver;
    // The list is declared before the session, so it outlives the callback that refers to it.
    TNetSession session([&](int replayed) { handedOver << replayed; });
    QVERIFY(!session.handingOver());
    // A server's new game: nothing to expect on the server's own side.
    session.newGameCame(false);
    QVERIFY(!session.handingOver());
    session.newGameCame(true);
    QVERIFY(session.handingOver());
    // The half-moves follow without a return to the event loop, so the pause cannot end between
    // them.
    for (int i = 0; i < 3; ++i)
        session.peerHalfMoveMade();
    QCOMPARE(session.replayed(), 3);
    QTRY_COMPARE(handedOver, QList<int> {3});
    QVERIFY(!session.handingOver());
    QCOMPARE(session.replayed(), 0);
    // A new game with nothing behind it hands nothing over.
    session.newGameCame(true);
    // The callback still runs, with a count of 0. The extra parentheses keep the macro from
    // splitting the list at its comma.
    QTRY_COMPARE(handedOver, (QList<int> {3, 0}));
}

void TestNetSession::tallyLinesForgottenWithTheLog()
{
    TNetSession session([](int) {});
    QCOMPARE(session.tallyLine(TTally::WrongGuesses), -1);
    // tallyLine gives a reference, so the caller stores the line number through it; -1 means no
    // line yet.
    session.tallyLine(TTally::WrongGuesses) = 4;
    session.tallyLine(TTally::Refused) = 7;
    QCOMPARE(session.tallyLine(TTally::WrongGuesses), 4);
    session.logCleared();
    QCOMPARE(session.tallyLine(TTally::WrongGuesses), -1);
    QCOMPARE(session.tallyLine(TTally::Refused), -1);
}

QTEST_GUILESS_MAIN(TestNetSession)
#include "tst_netsession.moc"
