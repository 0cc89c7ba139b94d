// SPDX-License-Identifier: GPL-3.0-or-later

// Two windows of one process meet by an invitation code, through a meeting
// point of the test's own (an OpenDHT node on loopback) and ICE: the host's
// code is shown, the guest joins by it as read aloud, both are told how
// they met and which colour they play, half-moves cross both ways sealed,
// and after the guest has left it comes back by the host's new code to the
// game as it stood.
#include "net/meetingpoint.h"
#include "tests/formfixture.h"
#include "tests/windowhelpers.h"
#include "ui/invitecodedialog.h"
#include "ui/mainwindow.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QFile>
#include <QLineEdit>
#include <QPointer>
#include <QTest>

#include <memory>

namespace
{

// A program folder whose settings send meetings by code to `port` on
// loopback, without STUN.
std::function<void(const QString&)> meetingOn(int port)
{
    return [port](const QString& folder) {
        QFile ini(folder + QStringLiteral("/Burmony.ini"));
        if (ini.open(QIODevice::WriteOnly))
            ini.write(QStringLiteral("[Internet]\nMeeting=127.0.0.1:%1\nStun=\n").arg(port).toLatin1());
    };
}

} // namespace

class TestCodeGame : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void meetPlayAndComeBack();
    void notACode();

private:
    std::unique_ptr<TMeetingPoint> m_point;
};

void TestCodeGame::initTestCase()
{
    configureTestApplication();
    m_point = std::make_unique<TMeetingPoint>(QList<THostPort>());
    m_point->start(60000);
    QTRY_VERIFY(m_point->boundPort() > 0);
}

void TestCodeGame::meetPlayAndComeBack()
{
    FormFixture host(meetingOn(m_point->boundPort()));
    FormFixture guest(meetingOn(m_point->boundPort()));
    TForm1& h = host.form();
    TForm1& g = guest.form();
    QVERIFY(h.InviteByCode->isEnabled() && g.JoinByCode->isEnabled());
    h.InviteByCode->trigger();
    QTRY_VERIFY(!lastInvitationCode(h).isEmpty());
    const QString code = lastInvitationCode(h);
    QCOMPARE(QApplication::clipboard()->text(), code);
    auto* shown = h.findChild<TInviteCodeDialog*>();
    QVERIFY(shown && shown->Code->isReadOnly());
    QCOMPARE(shown->Code->text(), code);
    QPointer<TInviteCodeDialog> stillShown(shown);
    QCOMPARE(h.NetPlay->state(), TNetState::Serving);
    QVERIFY(!h.InviteByCode->isEnabled());

    // Read over the phone: capitals, blanks.
    g.JoinByCode->trigger();
    auto* asked = g.findChild<TInviteCodeDialog*>();
    QVERIFY(asked && !asked->Code->isReadOnly());
    asked->Code->setText(QString(code).replace(QLatin1Char('-'), QStringLiteral("  ")).toUpper());
    asked->accept();
    QTRY_VERIFY_WITH_TIMEOUT(h.NetPlay->secured() && g.NetPlay->secured(), 30000);
    // The code has served: its dialog is gone.
    QTRY_VERIFY(!stillShown);
    for (TForm1* w : {&h, &g})
        QVERIFY(notices(*w).contains(QStringLiteral("] Партнёр найден по коду: соединение напрямую.")));
    QTRY_VERIFY(notices(g).contains(QStringLiteral("] Вы играете чёрными.")));
    QVERIFY(notices(h).contains(QStringLiteral("] Вы играете белыми.")));
    QCOMPARE(notices(h).filter(QStringLiteral("Код сверки")), notices(g).filter(QStringLiteral("Код сверки")));

    QTest::qWait(300); // past the pause that ends a game handed over
    playMove(h, "e2", "e4");
    QTRY_COMPARE_WITH_TIMEOUT(g.GameState.MoveNumber, 2, 5000);
    playMove(g, "e7", "e5");
    QTRY_COMPARE_WITH_TIMEOUT(h.GameState.MoveNumber, 3, 5000);
    QVERIFY(h.GameState.Board == g.GameState.Board);

    // The guest leaves; the host waits for it under a new code, and the
    // game goes on from where it stood.
    g.ConnectTo->trigger();
    QTRY_COMPARE(g.NetPlay->state(), TNetState::Local);
    QTRY_VERIFY_WITH_TIMEOUT(lastInvitationCode(h) != code && !lastInvitationCode(h).isEmpty(), 15000);
    QCOMPARE(h.NetPlay->state(), TNetState::Serving);
    g.joinByCode(lastInvitationCode(h));
    QTRY_VERIFY_WITH_TIMEOUT(h.NetPlay->secured() && g.NetPlay->secured(), 30000);
    QTRY_COMPARE(g.GameState.MoveNumber, 3);
    QVERIFY(h.GameState.Board == g.GameState.Board);
    QTRY_VERIFY(notices(g).contains(QStringLiteral("] Партия продолжена: 2 полухода.")));
    QVERIFY2(host.errors.isEmpty() && guest.errors.isEmpty(), qPrintable(QStringLiteral("host: ") + host.errors.join(QLatin1Char('|')) + QStringLiteral(" guest: ") + guest.errors.join(QLatin1Char('|'))));
}

// A code that is none is told at once, and nothing is started.
void TestCodeGame::notACode()
{
    FormFixture guest(meetingOn(m_point->boundPort()));
    TForm1& g = guest.form();
    g.joinByCode(QStringLiteral("сорок два"));
    QVERIFY(notices(g).last().contains(QStringLiteral("не код приглашения")));
    QCOMPARE(g.NetPlay->state(), TNetState::Local);
}

QTEST_MAIN(TestCodeGame)
#include "tst_codegame.moc"
