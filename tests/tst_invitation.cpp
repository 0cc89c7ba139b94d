// SPDX-License-Identifier: GPL-3.0-or-later

// Meetings by code inside one process: a meeting point of its own (an
// OpenDHT node on loopback), a host and guests gathering on loopback only.
// The code brings the two together and the stream carries bytes both ways;
// a second guest, a code nobody gave, a code past its time and a meeting
// point that does not answer each end in their own reason.
#include "net/invitation.h"
#include "net/meetingpoint.h"
#include "tests/checked.h"
#include "tests/freeport.h"

#include <QSignalSpy>
#include <QTest>

#include <memory>

Q_DECLARE_METATYPE(TInvitationFailure)

namespace
{

TInvitationSettings settingsFor(const TMeetingPoint& point)
{
    TInvitationSettings settings;
    settings.MeetingNodes = {{QStringLiteral("127.0.0.1"), point.boundPort()}};
    settings.LocalAddresses = {QHostAddress(QHostAddress::LocalHost)};
    settings.MeetWaitMs = 15000;
    settings.HostWaitMs = 3000;
    return settings;
}

TInvitationFailure failureOf(const QSignalSpy& failed)
{
    return failed.at(0).at(0).value<TInvitationFailure>();
}

} // namespace

class TestInvitation : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void metByCode();
    void secondGuest();
    void codeNobodyGave();
    void codePastItsTime();
    void meetingPointSilent();

private:
    std::unique_ptr<TMeetingPoint> m_point;
};

void TestInvitation::initTestCase()
{
    qRegisterMetaType<TInvitationFailure>();
    m_point = std::make_unique<TMeetingPoint>(QList<THostPort>());
    m_point->start(60000);
    QTRY_VERIFY(m_point->boundPort() > 0);
}

// The host waits, the guest comes by the code, both streams carry bytes;
// the code has then served, and a second guest hears so.
void TestInvitation::metByCode()
{
    std::unique_ptr<TInvitation> host(TInvitation::invite(settingsFor(*m_point)));
    QVERIFY(!host->code().isEmpty());
    QSignalSpy waiting(host.get(), &TInvitation::waiting);
    QSignalSpy hostMet(host.get(), &TInvitation::met);
    QSignalSpy hostFailed(host.get(), &TInvitation::failed);
    host->start();
    QTRY_COMPARE_WITH_TIMEOUT(waiting.size(), 1, 15000);

    std::unique_ptr<TInvitation> guest(TInvitation::join(host->code(), settingsFor(*m_point)));
    QSignalSpy guestMet(guest.get(), &TInvitation::met);
    QSignalSpy guestFailed(guest.get(), &TInvitation::failed);
    guest->start();
    QTRY_VERIFY_WITH_TIMEOUT(hostMet.size() == 1 && guestMet.size() == 1, 20000);
    QCOMPARE(hostFailed.size() + guestFailed.size(), 0);
    QCOMPARE(host->path(), TIcePath::Direct);
    QCOMPARE(guest->peerAddress(), QStringLiteral("127.0.0.1"));

    std::unique_ptr<TIceStream> atHost(host->takeStream());
    std::unique_ptr<TIceStream> atGuest(guest->takeStream());
    QVERIFY(atHost && atGuest && !host->takeStream());
    QByteArray toHost;
    QByteArray toGuest;
    connect(atHost.get(), &TByteStream::bytesRead, this, [&](const QByteArray& bytes) { toHost += bytes; });
    connect(atGuest.get(), &TByteStream::bytesRead, this, [&](const QByteArray& bytes) { toGuest += bytes; });
    atHost->send("e2-e4");
    atGuest->send("e7-e5");
    QTRY_COMPARE(toGuest, QByteArray("e2-e4"));
    QTRY_COMPARE(toHost, QByteArray("e7-e5"));
    // The invitations may go; the streams stay.
    host.reset();
    guest.reset();
    atHost->send("g1-f3");
    QTRY_COMPARE(toGuest, QByteArray("e2-e4g1-f3"));
}

// Once the code has served, a guest who comes with it is told it is used.
void TestInvitation::secondGuest()
{
    std::unique_ptr<TInvitation> host(TInvitation::invite(settingsFor(*m_point)));
    QSignalSpy hostMet(host.get(), &TInvitation::met);
    host->start();
    std::unique_ptr<TInvitation> first(TInvitation::join(host->code(), settingsFor(*m_point)));
    QSignalSpy firstMet(first.get(), &TInvitation::met);
    first->start();
    QTRY_VERIFY_WITH_TIMEOUT(hostMet.size() == 1 && firstMet.size() == 1, 20000);

    std::unique_ptr<TInvitation> second(TInvitation::join(host->code(), settingsFor(*m_point)));
    QSignalSpy failed(second.get(), &TInvitation::failed);
    QSignalSpy met(second.get(), &TInvitation::met);
    second->start();
    QTRY_COMPARE_WITH_TIMEOUT(failed.size(), 1, 15000);
    QCOMPARE(failureOf(failed), TInvitationFailure::UnknownCode);
    QCOMPARE(met.size(), 0);
}

void TestInvitation::codeNobodyGave()
{
    std::unique_ptr<TInvitation> guest(TInvitation::join(QStringLiteral("1234-бава-баве"), settingsFor(*m_point)));
    QSignalSpy failed(guest.get(), &TInvitation::failed);
    QSignalSpy met(guest.get(), &TInvitation::met);
    guest->start();
    QTRY_COMPARE_WITH_TIMEOUT(failed.size(), 1, 15000);
    QCOMPARE(failureOf(failed), TInvitationFailure::UnknownCode);
    QCOMPARE(met.size(), 0);
}

// A host whose code stands a second: the host gives up, and a guest after
// it finds the record out of time.
void TestInvitation::codePastItsTime()
{
    TInvitationSettings settings = settingsFor(*m_point);
    settings.LifetimeSeconds = 1;
    std::unique_ptr<TInvitation> host(TInvitation::invite(settings));
    QSignalSpy hostFailed(host.get(), &TInvitation::failed);
    host->start();
    QTRY_COMPARE_WITH_TIMEOUT(hostFailed.size(), 1, 15000);
    QCOMPARE(failureOf(hostFailed), TInvitationFailure::Expired);

    std::unique_ptr<TInvitation> guest(TInvitation::join(host->code(), settingsFor(*m_point)));
    QSignalSpy failed(guest.get(), &TInvitation::failed);
    guest->start();
    QTRY_COMPARE_WITH_TIMEOUT(failed.size(), 1, 15000);
    QCOMPARE(failureOf(failed), TInvitationFailure::UnknownCode);
}

void TestInvitation::meetingPointSilent()
{
    TInvitationSettings settings = settingsFor(*m_point);
    settings.MeetingNodes = {{QStringLiteral("127.0.0.1"), freePort()}};
    settings.MeetWaitMs = 1500;
    for (const bool asHost : {true, false}) {
        std::unique_ptr<TInvitation> side(asHost ? TInvitation::invite(settings)
                                                 : TInvitation::join(QStringLiteral("1234-бава-баве"), settings));
        QSignalSpy failed(side.get(), &TInvitation::failed);
        side->start();
        QTRY_COMPARE_WITH_TIMEOUT(failed.size(), 1, 10000);
        QCOMPARE(failureOf(failed), TInvitationFailure::MeetingPointUnreachable);
    }
}

QTEST_GUILESS_MAIN(TestInvitation)
#include "tst_invitation.moc"
