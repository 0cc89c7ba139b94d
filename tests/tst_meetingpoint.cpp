// SPDX-License-Identifier: GPL-3.0-or-later

// The meeting point's records (keys from the code's stretch, sealing, and
// refusal of anything changed) and two OpenDHT nodes of one process on
// loopback: a record put by one is heard by the other, a node that reaches
// nobody says so, and a node leaves at once.
#include "net/meetingpoint.h"
#include "net/meetingrecord.h"
#include "tests/freeport.h"

#include <QSignalSpy>
#include <QTest>

#include <sodium.h>

namespace
{

// The codes for other keys, 4822 and 1000, change only the digits, so a stretch that passed over
// the digits would be caught.
const QString kCode = QStringLiteral("4821-бава-баве");

// Two calls with one kind give equal records, so roundTrip() can put any difference between two
// seals down to the sealing itself.
TMeetingRecord sampleRecord(TRecordKind kind)
{
    TMeetingRecord record;
    record.Kind = kind;
    record.CreatedMs = 1767225600000;
    record.LifetimeSeconds = 600;
    record.Meeting = QByteArray(16, '\x11');
    // A host's record carries sixteen zero bytes here rather than an empty array, so the field
    // keeps its length in every kind.
    record.Guest = QByteArray(16, kind == TRecordKind::Host ? '\0' : '\x22');
    record.Description = kind == TRecordKind::Taken ? QByteArray() : QByteArray("burmony-ice 1\nports kept\n...");
    return record;
}

const TMeetingKeys& keys()
{
    // Stretched at the first call and kept for the whole run. The result is taken without a check,
    // so kCode must stay a code that StretchInviteCode accepts.
    static const TMeetingKeys made = *StretchInviteCode(kCode);
    return made;
}

} // namespace

// Lets the kind travel through addColumn and QFETCH. The macro specializes a Qt template, so it
// has to stand outside the unnamed namespace.
Q_DECLARE_METATYPE(TRecordKind)

class TestMeetingPoint : public QObject
{
    Q_OBJECT
private slots:
    void stretch();
    void roundTrip_data();
    void roundTrip();
    void refused_data();
    void refused();
    void stands_data();
    void stands();
    void heardAcrossNodes();
    void unreachable();
};

// One code gives the same keys every time; another code, others. Nothing
// of one key tells another.
void TestMeetingPoint::stretch()
{
    const std::optional<TMeetingKeys> again = StretchInviteCode(kCode);
    QVERIFY(again);
    QCOMPARE(again->HostPlace, keys().HostPlace);
    QCOMPARE(again->GuestPlace, keys().GuestPlace);
    QCOMPARE(again->SealKey, keys().SealKey);
    QCOMPARE(keys().HostPlace.size(), 20);
    QCOMPARE(keys().GuestPlace.size(), 20);
    QCOMPARE(keys().SealKey.size(), 32);
    QVERIFY(keys().HostPlace != keys().GuestPlace);
    // A place is 20 bytes and the seal key 32, so plain inequality would hold by length alone.
    // Comparing the beginnings catches a seal key that merely continues a place.
    QVERIFY(!keys().SealKey.startsWith(keys().HostPlace) && !keys().SealKey.startsWith(keys().GuestPlace));
    const std::optional<TMeetingKeys> other = StretchInviteCode(QStringLiteral("4822-бава-баве"));
    QVERIFY(other);
    QVERIFY(other->HostPlace != keys().HostPlace && other->SealKey != keys().SealKey);
}

void TestMeetingPoint::roundTrip_data()
{
    QTest::addColumn<TRecordKind>("kind");
    QTest::newRow("host") << TRecordKind::Host;
    QTest::newRow("guest") << TRecordKind::Guest;
    QTest::newRow("taken") << TRecordKind::Taken;
}

void TestMeetingPoint::roundTrip()
{
    QFETCH(TRecordKind, kind);
    const TMeetingRecord record = sampleRecord(kind);
    const QByteArray sealed = SealMeetingRecord(record, keys());
    // Comparing optionals makes a refused record a failed comparison instead of a read from an
    // empty optional.
    QCOMPARE(OpenMeetingRecord(sealed, keys()), std::optional<TMeetingRecord>(record));
    // Nothing of the record shows through, and each seal is another.
    QVERIFY(!sealed.contains("burmony-ice"));
    QVERIFY(!sealed.contains(record.Meeting));
    // Record and keys are the same in both calls, so only something fresh in each seal can make
    // the bytes differ.
    QVERIFY(SealMeetingRecord(record, keys()) != sealed);
}

void TestMeetingPoint::refused_data()
{
    QTest::addColumn<QByteArray>("sealed");
    const QByteArray good = SealMeetingRecord(sampleRecord(TRecordKind::Host), keys());
    // Writing to the copy detaches it, so the good record stays whole for the rows that follow. An
    // XOR with 1 changes the byte whatever it held.
    auto flipped = [&good](qsizetype at) {
        QByteArray bytes = good;
        bytes[at] = char(bytes[at] ^ 0x01);
        return bytes;
    };
    // The rows follow the layout: version at 0, kind at 1, then the nonce, and sealed bytes from
    // 26 up to the tag at the end. A change of layout has to move these offsets too.
    QTest::newRow("version") << flipped(0);
    QTest::newRow("nonce") << flipped(5);
    QTest::newRow("first sealed byte") << flipped(26);
    QTest::newRow("last byte of the tag") << flipped(good.size() - 1);
    QTest::newRow("cut short") << good.left(good.size() - 1);
    QTest::newRow("nothing but the head") << good.left(26);
    QTest::newRow("a byte more") << good + 'x';
    QTest::newRow("empty") << QByteArray();
    // A host's record passed off as the taken mark, or as a guest's (which
    // also lies at another place).
    QByteArray asTaken = good;
    // The kind written here is a valid one, so a check for known kinds alone would let this row
    // and the next through.
    asTaken[1] = char(TRecordKind::Taken);
    QTest::newRow("host record as taken") << asTaken;
    QByteArray asGuest = good;
    asGuest[1] = char(TRecordKind::Guest);
    QTest::newRow("host record as guest") << asGuest;
    QByteArray unknownKind = good;
    unknownKind[1] = 'X';
    QTest::newRow("unknown kind") << unknownKind;
    QTest::newRow("sealed for another code")
        << SealMeetingRecord(sampleRecord(TRecordKind::Host), *StretchInviteCode(QStringLiteral("1000-бава-баве")));
    // The description alone is as long as the limit, so whatever is added around it takes the
    // record over.
    QTest::newRow("too long") << SealMeetingRecord(
        [] {
            TMeetingRecord r = sampleRecord(TRecordKind::Host);
            r.Description = QByteArray(kMaxSealedRecord, 'a');
            return r;
        }(),
        keys());
}

void TestMeetingPoint::refused()
{
    QFETCH(QByteArray, sealed);
    QCOMPARE(OpenMeetingRecord(sealed, keys()), std::nullopt);
}

void TestMeetingPoint::stands_data()
{
    QTest::addColumn<qint64>("age");
    QTest::addColumn<int>("lifetime");
    QTest::addColumn<bool>("stands");
    // Age is in milliseconds and lifetime in seconds: 600 s end at 600000 ms, so 599999 still
    // stands and 600000 does not.
    QTest::newRow("fresh") << qint64(0) << 600 << true;
    QTest::newRow("last moment") << qint64(599999) << 600 << true;
    QTest::newRow("just out") << qint64(600000) << 600 << false;
    QTest::newRow("short lifetime out") << qint64(3001) << 3 << false;
    // A negative age means the reader's clock is behind the writer's. Half a minute is tolerated
    // and an hour is not; the rows leave the exact bound open.
    QTest::newRow("other clock a little ahead") << qint64(-30000) << 600 << true;
    QTest::newRow("from the future") << qint64(-3600000) << 600 << false;
    QTest::newRow("no lifetime") << qint64(0) << 0 << false;
}

void TestMeetingPoint::stands()
{
    QFETCH(qint64, age);
    QFETCH(int, lifetime);
    QFETCH(bool, stands);
    TMeetingRecord record = sampleRecord(TRecordKind::Host);
    record.LifetimeSeconds = lifetime;
    // The present moment is passed in, so no row has to wait for a lifetime to run out.
    QCOMPARE(MeetingRecordStands(record, record.CreatedMs + age), stands);
}

// Two nodes, the second bootstrapped from the first: what one puts at a
// place, the other hears, put before or after it listened.
void TestMeetingPoint::heardAcrossNodes()
{
    TMeetingPoint first({});
    first.start(10000);
    // The second node needs this port in its constructor, so the first must be bound before the
    // second is made.
    QTRY_VERIFY(first.boundPort() > 0);
    TMeetingPoint second({{QStringLiteral("127.0.0.1"), first.boundPort()}});
    QSignalSpy reached(&second, &TMeetingPoint::reachedNetwork);
    second.start(10000);
    QTRY_COMPARE_WITH_TIMEOUT(reached.size(), 1, 10000);
    QVERIFY(second.reached());

    const QByteArray early = keys().HostPlace;
    const QByteArray late = keys().GuestPlace;
    QSignalSpy stored(&second, &TMeetingPoint::stored);
    second.put(early, "before");
    // Waiting for the store puts the value in place before the first node listens, which makes
    // this the "put before" case.
    QTRY_COMPARE_WITH_TIMEOUT(stored.size(), 1, 10000);
    QCOMPARE(stored.at(0).at(1).toBool(), true);
    QSignalSpy heard(&first, &TMeetingPoint::heard);
    first.listen(early);
    // Nothing lies at this place yet, so the count stays at one until the second put, and the
    // order of the two signals is certain.
    first.listen(late);
    QTRY_COMPARE_WITH_TIMEOUT(heard.size(), 1, 10000);
    QCOMPARE(heard.at(0).at(0).toByteArray(), early);
    QCOMPARE(heard.at(0).at(1).toByteArray(), QByteArray("before"));
    second.put(late, "after");
    QTRY_COMPARE_WITH_TIMEOUT(heard.size(), 2, 10000);
    QCOMPARE(heard.at(1).at(0).toByteArray(), late);
    QCOMPARE(heard.at(1).at(1).toByteArray(), QByteArray("after"));
}

// Bootstrap nodes where nobody answers: the node says so once, in time.
void TestMeetingPoint::unreachable()
{
    TMeetingPoint point({{QStringLiteral("127.0.0.1"), freePort()}});
    QSignalSpy unreachable(&point, &TMeetingPoint::unreachable);
    QSignalSpy reached(&point, &TMeetingPoint::reachedNetwork);
    // The node gets 1.5 s to give up and the test waits up to 10 s, which leaves room for a slow
    // machine.
    point.start(1500);
    QTRY_COMPARE_WITH_TIMEOUT(unreachable.size(), 1, 10000);
    QVERIFY(!point.reached());
    // reached() tells only the present state; the spy would also show a connection that came and
    // went.
    QCOMPARE(reached.size(), 0);
}

QTEST_GUILESS_MAIN(TestMeetingPoint)
#include "tst_meetingpoint.moc"
