// SPDX-License-Identifier: GPL-3.0-or-later

// Told when away, through a stand-in for the desktop's notification service
// on a private session bus (tests/notifybus.sh): each notification takes
// the place of the one before, the peer's words never become markup, a
// sound only when asked; and a window tells of the peer's half-moves and
// chat lines only while it is not the active one.
#include "net/desktopnotice.h"
#include "tests/formfixture.h"
#include "tests/freeport.h"
#include "tests/windowhelpers.h"
#include "ui/mainwindow.h"

#include <QAction>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

namespace
{

QList<QJsonObject> notifications()
{
    QFile log(qEnvironmentVariable("BURMONY_NOTIFY_LOG"));
    QList<QJsonObject> shown;
    if (!log.open(QIODevice::ReadOnly))
        return shown;
    for (const QByteArray& line : log.readAll().split('\n'))
        if (!line.isEmpty())
            shown << QJsonDocument::fromJson(line).object();
    return shown;
}

QList<QJsonObject> about(const QString& summary)
{
    QList<QJsonObject> found;
    for (const QJsonObject& n : notifications())
        if (n.value(QStringLiteral("summary")).toString() == summary)
            found << n;
    return found;
}

} // namespace

class TestNotice : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void eachTakesThePlaceOfTheOneBefore();
    void soundOnlyWhenAsked();
    void windowTellsWhenAway();
};

void TestNotice::initTestCase()
{
    if (qEnvironmentVariableIsEmpty("BURMONY_NOTIFY_LOG"))
        QSKIP("needs the stand-in notification service (run through tests/notifybus.sh)");
    configureTestApplication();
}

void TestNotice::eachTakesThePlaceOfTheOneBefore()
{
    const qsizetype before = notifications().size();
    TDesktopNotice notice;
    notice.tell(QStringLiteral("Сообщение противника"), QStringLiteral("<b>ход</b> & <a href=\"x\">ссылка</a>"), false);
    QTRY_COMPARE(notifications().size(), before + 1);
    const QJsonObject first = notifications().last();
    QCOMPARE(first.value(QStringLiteral("replaces")).toInt(), 0);
    QCOMPARE(first.value(QStringLiteral("app")).toString(), QStringLiteral("Бурмоны"));
    // The service reads markup: the peer's words are shown as written.
    QCOMPARE(first.value(QStringLiteral("body")).toString(),
        QStringLiteral("&lt;b&gt;ход&lt;/b&gt; &amp; &lt;a href=&quot;x&quot;&gt;ссылка&lt;/a&gt;"));
    QVERIFY(first.value(QStringLiteral("hints")).toArray().contains(QStringLiteral("desktop-entry")));
    // Two more told at once: each still takes the place of the one before.
    notice.tell(QStringLiteral("Ход противника"), QStringLiteral("e2 - e4. Ваш ход."), false);
    notice.tell(QStringLiteral("Ход противника"), QStringLiteral("e7 - e5. Ваш ход."), false);
    QTRY_COMPARE(notifications().size(), before + 3);
    const QList<QJsonObject> all = notifications();
    const int id = first.value(QStringLiteral("id")).toInt();
    for (qsizetype i = before + 1; i < all.size(); ++i)
        QCOMPARE(all[i].value(QStringLiteral("replaces")).toInt(), id);
    QCOMPARE(all.last().value(QStringLiteral("body")).toString(), QStringLiteral("e7 - e5. Ваш ход."));
}

void TestNotice::soundOnlyWhenAsked()
{
    TDesktopNotice notice;
    notice.tell(QStringLiteral("Ход противника"), QStringLiteral("a"), false);
    QCOMPARE(notice.soundsPlayed(), 0);
    notice.tell(QStringLiteral("Ход противника"), QStringLiteral("b"), true);
    QCOMPARE(notice.soundsPlayed(), 1);
}

// Two windows of one process over loopback: the client, in the background,
// is told of the server's half-move and chat line; once it is the active
// window it is told of nothing. The sound option is off at first.
void TestNotice::windowTellsWhenAway()
{
    FormFixture server, client;
    TForm1& s = server.form();
    TForm1& c = client.form();
    QVERIFY(!c.PeerMoveSound->isChecked());
    s.ServerPort = freePort();
    c.ServerAddress = QStringLiteral("127.0.0.1");
    c.ClientPort = s.ServerPort;
    s.NewServer->trigger();
    c.ConnectTo->trigger();
    QTRY_VERIFY(s.NetPlay->secured() && c.NetPlay->secured());
    QTRY_VERIFY(c.GameState.WaitingForPeer && !s.GameState.WaitingForPeer);
    s.activateWindow();
    QTRY_VERIFY(s.isActiveWindow());
    QVERIFY(!c.isActiveWindow());
    const qsizetype movesBefore = about(QStringLiteral("Ход противника")).size();
    // Half-moves right behind a new game are a game handed over, told of
    // once: this one comes after the pause that ends it.
    QTest::qWait(300);
    playMove(s, "e2", "e4");
    QTRY_COMPARE(about(QStringLiteral("Ход противника")).size(), movesBefore + 1);
    QCOMPARE(about(QStringLiteral("Ход противника")).last().value(QStringLiteral("body")).toString(),
        QStringLiteral("e2 - e4. Ход чёрных, ваш ход."));
    const qsizetype linesBefore = about(QStringLiteral("Сообщение противника")).size();
    s.Edit1->setText(QStringLiteral("Твой ход"));
    s.btnSend->click();
    QTRY_COMPARE(about(QStringLiteral("Сообщение противника")).size(), linesBefore + 1);
    QCOMPARE(about(QStringLiteral("Сообщение противника")).last().value(QStringLiteral("body")).toString(),
        QStringLiteral("Сервер: Твой ход"));

    // In front, the client is told nothing more.
    c.activateWindow();
    QTRY_VERIFY(c.isActiveWindow());
    const qsizetype all = notifications().size();
    playMove(c, "e7", "e5");
    QTRY_COMPARE(s.GameState.MoveNumber, 3);
    playMove(s, "d2", "d4");
    QTRY_COMPARE(c.GameState.MoveNumber, 4);
    QTest::qWait(200);
    // Only the server, now in the background, was told of the client's.
    QCOMPARE(notifications().size(), all + 1);
    QCOMPARE(notifications().last().value(QStringLiteral("body")).toString(), QStringLiteral("e7 - e5. Ход белых, ваш ход."));
}

QTEST_MAIN(TestNotice)
#include "tst_notice.moc"
