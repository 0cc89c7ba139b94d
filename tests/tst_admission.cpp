// SPDX-License-Identifier: GPL-3.0-or-later

// Who takes the seat of a server with a game password, on a clock of the
// test's own: the budget of wrong guesses whatever the number of addresses,
// the partner seated through a flood of strangers, the limits in numbers,
// and a proof forged on its way.
#include "tests/admissionmodel.h"

#include <QTest>

Q_DECLARE_METATYPE(TGuestKind)

class TestAdmission : public QObject
{
    Q_OBJECT
private slots:
    void addressGroups_data();
    void addressGroups();
    void budgetHoldsWhateverTheAddresses();
    void partnerSeatedThroughAFlood_data();
    void partnerSeatedThroughAFlood();
    void silentConnectionClosedAfterTwoSeconds();
    void proofTimeRunsFromTheConnection();
    void newCandidateTakesTheIdlestPlace();
    void addressThatFailedThreeTimesWaits();
    void forgedProofRefusedOnBothSides();
    void proofThatCannotBeCheckedInTimeIsToldBusy();
};

// One connection per address: IPv4 by address, IPv6 by its /64, the
// loopback and IPv4 mapped into IPv6 counted as IPv4.
void TestAdmission::addressGroups_data()
{
    QTest::addColumn<QString>("first");
    QTest::addColumn<QString>("second");
    QTest::addColumn<bool>("same");
    QTest::newRow("the same IPv4 address") << "10.0.0.7" << "10.0.0.7" << true;
    QTest::newRow("two IPv4 addresses") << "10.0.0.7" << "10.0.0.8" << false;
    QTest::newRow("loopback of both kinds") << "::1" << "127.0.0.1" << true;
    QTest::newRow("IPv4 mapped into IPv6") << "::ffff:10.0.0.7" << "10.0.0.7" << true;
    QTest::newRow("one /64") << "2001:db8:0:1::1" << "2001:db8:0:1:ffff::2" << true;
    QTest::newRow("two /64s") << "2001:db8:0:1::1" << "2001:db8:0:2::1" << false;
}

void TestAdmission::addressGroups()
{
    QFETCH(QString, first);
    QFETCH(QString, second);
    QFETCH(bool, same);
    QCOMPARE(AddressGroup(first) == AddressGroup(second), same);
    // The newer connection of a group takes the place of the older.
    TAdmissionModel model;
    const TAdmission::TId a = model.knock(TGuestKind::Silent, first);
    const TAdmission::TId b = model.knock(TGuestKind::Silent, second);
    QCOMPARE(model.Admission.knows(a), !same);
    QVERIFY(model.Admission.knows(b));
}

// Strangers from a thousand addresses, each guessing as fast as the server
// lets it, for ten minutes: never more than ten wrong guesses checked in a
// minute, the waits after the first ten growing, and the server's room as
// small at the end as after the first second.
void TestAdmission::budgetHoldsWhateverTheAddresses()
{
    TAdmissionModel model;
    for (int n = 0; model.Now < 10 * 60 * 1000; ++n) {
        model.knock(TGuestKind::Guesser, StrangerAddress(n % 1000));
        model.pass(50);
    }
    QCOMPARE(model.mostGuessesWithin(60000), 10);
    const QList<qint64>& times = model.WrongGuessTimes;
    QVERIFY(times.size() >= 10);
    QVERIFY(times[9] < 1000); // the first ten pass at once
    // Then at most ten in any minute, and each wait twice the one before,
    // from 6 s.
    QVERIFY(times[10] - times[0] >= 60000);
    for (qsizetype i = 11; i < times.size(); ++i)
        QVERIFY2(times[i] - times[i - 1] >= (qint64(6000) << (i - 10)),
            qPrintable(QStringLiteral("guess %1 after %2 ms").arg(i).arg(times[i] - times[i - 1])));
    QVERIFY(times.size() <= 16);
    QCOMPARE(model.Admission.budget().failures(), times.size());
    QVERIFY(!model.Seated);
    QVERIFY(model.MostArrivals <= 64 && model.MostCandidates <= 32);
}

// The partner who knows the password is seated within two seconds while
// strangers from a thousand addresses knock once a millisecond, silent or
// stopping in mid-exchange.
void TestAdmission::partnerSeatedThroughAFlood_data()
{
    QTest::addColumn<TGuestKind>("strangers");
    QTest::newRow("silent") << TGuestKind::Silent;
    QTest::newRow("stopping after their first word") << TGuestKind::StallsAfterAnswer;
    QTest::newRow("stopping in mid-exchange") << TGuestKind::StallsAfterCommitment;
    QTest::newRow("of the plain protocol") << TGuestKind::Plain;
}

void TestAdmission::partnerSeatedThroughAFlood()
{
    QFETCH(TGuestKind, strangers);
    TAdmissionModel model;
    model.LatencyMs = 2;
    std::optional<TAdmission::TId> partner;
    for (int n = 0; model.Now < 5000 && !model.Seated; ++n) {
        model.knock(strangers, StrangerAddress(n % 1000));
        if (model.Now >= 2000 && !partner)
            partner = model.knock(TGuestKind::Partner, QStringLiteral("127.0.0.1"));
        model.pass(1);
    }
    QVERIFY(partner);
    QCOMPARE(model.Seated, partner);
    QVERIFY2(*model.SeatedAt - 2000 <= 2000, qPrintable(QString::number(*model.SeatedAt - 2000)));
    QVERIFY(model.WrongGuessTimes.isEmpty());
    QVERIFY(model.MostArrivals <= 64 && model.MostCandidates <= 32);
}

void TestAdmission::silentConnectionClosedAfterTwoSeconds()
{
    TAdmissionModel model;
    const TAdmission::TId silent = model.knock(TGuestKind::Silent, QStringLiteral("10.0.0.7"));
    model.pass(1999);
    QVERIFY(model.Admission.knows(silent));
    model.pass(1);
    QVERIFY(!model.Admission.knows(silent));
    QCOMPARE(model.Refused, 1);
}

// On a server with a password the proof is due 10 s after the connection,
// however late the peer answered.
void TestAdmission::proofTimeRunsFromTheConnection()
{
    TAdmissionModel model;
    const TAdmission::TId late = model.knock(TGuestKind::Silent, QStringLiteral("10.0.0.7"));
    model.pass(1900);
    model.apply(model.Admission.read(late, AnswerCode, model.Now));
    QVERIFY(model.Admission.knows(late));
    QCOMPARE(model.Admission.candidates(), 1);
    model.pass(10000 - model.Now - 1);
    QVERIFY(model.Admission.knows(late));
    model.pass(1);
    QVERIFY(!model.Admission.knows(late));
    // A copy that stopped in mid-exchange is closed when its time is up,
    // without being told that the server was busy: it was not.
    const TAdmission::TId stopped = model.knock(TGuestKind::StallsAfterCommitment, QStringLiteral("10.0.0.8"));
    model.pass(ProofWaitMs + 10);
    QCOMPARE(model.Ended.at(stopped), TLinkFailure::None);
}

// Thirty-two candidates are in the exchange at once: one more that answers
// takes the place of the one idle the longest, and there are never more.
void TestAdmission::newCandidateTakesTheIdlestPlace()
{
    TAdmissionModel model;
    QList<TAdmission::TId> full;
    for (int n = 0; n < 32; ++n) {
        full << model.knock(TGuestKind::StallsAfterAnswer, StrangerAddress(n));
        model.pass(10);
    }
    QCOMPARE(model.Admission.candidates(), 32);
    const TAdmission::TId newcomer = model.knock(TGuestKind::StallsAfterAnswer, StrangerAddress(32));
    model.pass(10);
    QCOMPARE(model.Admission.candidates(), 32);
    QCOMPARE(model.MostCandidates, 32);
    QVERIFY(model.Admission.knows(newcomer));
    QVERIFY(!model.Admission.knows(full[0]));
    for (int n = 1; n < 32; ++n)
        QVERIFY(model.Admission.knows(full[n]));
    // The one sent away is told that the server is busy.
    model.pass(10);
    QCOMPARE(model.Ended.at(full[0]), TLinkFailure::Busy);
}

// After three wrong guesses from one address its next proof waits 3 s
// after the last, while another address is checked at once.
void TestAdmission::addressThatFailedThreeTimesWaits()
{
    TAdmissionModel model;
    const QString address = QStringLiteral("10.0.0.7");
    for (int i = 0; i < 3; ++i) {
        model.knock(TGuestKind::Guesser, address);
        model.pass(50);
    }
    QCOMPARE(model.WrongGuessTimes.size(), 3);
    const qint64 third = model.WrongGuessTimes.last();
    model.knock(TGuestKind::Guesser, address);
    model.pass(100);
    QCOMPARE(model.WrongGuessTimes.size(), 3);
    model.knock(TGuestKind::Guesser, QStringLiteral("10.0.0.8"));
    model.pass(100);
    QCOMPARE(model.WrongGuessTimes.size(), 4);
    model.pass(third + 3000 - model.Now - 1);
    QCOMPARE(model.WrongGuessTimes.size(), 4);
    model.pass(1);
    QCOMPARE(model.WrongGuessTimes.size(), 5);
    QCOMPARE(model.WrongGuessTimes.last(), third + 3000);
}

// A client whose proof is changed on its way (or who forges it) does not
// get in: the server counts a wrong guess, and the client is told that its
// password was refused.
void TestAdmission::forgedProofRefusedOnBothSides()
{
    TAdmissionModel model;
    model.OnTheWay = [](TModelGuest& guest, QByteArray& bytes) {
        if (guest.Kind == TGuestKind::Partner && bytes.startsWith(KeyRevealCode))
            bytes[80] = bytes[80] == '0' ? '1' : '0'; // inside Ta
    };
    const TAdmission::TId partner = model.knock(TGuestKind::Partner, QStringLiteral("10.0.0.7"));
    model.pass(100);
    QVERIFY(!model.Seated);
    QCOMPARE(model.WrongGuessTimes.size(), 1);
    QCOMPARE(model.Ended.at(partner), TLinkFailure::WrongPassword);
    // Untouched, the same partner gets in.
    model.OnTheWay = nullptr;
    const TAdmission::TId again = model.knock(TGuestKind::Partner, QStringLiteral("10.0.0.7"));
    model.pass(100);
    QCOMPARE(model.Seated, std::optional(again));
}

// While the budget makes the server wait, a proof that would be checked
// after its time is up is sent away with a word why, and costs no guess.
void TestAdmission::proofThatCannotBeCheckedInTimeIsToldBusy()
{
    TAdmissionModel model;
    for (int n = 0; n < 10; ++n) {
        model.knock(TGuestKind::Guesser, StrangerAddress(n));
        model.pass(20);
    }
    QCOMPARE(model.WrongGuessTimes.size(), 10);
    const TAdmission::TId partner = model.knock(TGuestKind::Partner, QStringLiteral("10.0.0.7"));
    model.pass(ProofWaitMs + 100);
    QVERIFY(!model.Seated);
    QCOMPARE(model.WrongGuessTimes.size(), 10);
    QCOMPARE(model.Ended.at(partner), TLinkFailure::Busy);
}

QTEST_APPLESS_MAIN(TestAdmission)
#include "tst_admission.moc"
