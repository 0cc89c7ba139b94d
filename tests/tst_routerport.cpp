// SPDX-License-Identifier: GPL-3.0-or-later

// The router option without a router: its menu entry, its key in the
// settings file, and what a server tells when no router answers. The last
// runs in a network namespace of the test's own, made when the test starts
// (root only; skipped otherwise), so that no search leaves the machine.
#include "files/codec.h"
#include "net/routerport.h"
#include "tests/formfixture.h"
#include "tests/windowhelpers.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QMenu>
#include <QProcess>
#include <QTcpSocket>
#include <QTest>
#include <QTimer>

#include <sched.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace
{

QByteArray readFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

bool writeFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// Runs `ip` with the arguments in this process's network namespace; the
// reason when it fails.
QString ip(const QStringList& arguments)
{
    QProcess process;
    process.start(QStringLiteral("ip"), arguments);
    if (!process.waitForFinished(10000) || process.exitStatus() != QProcess::NormalExit
        || process.exitCode() != 0)
        return QStringLiteral("ip %1: %2")
            .arg(arguments.join(QLatin1Char(' ')),
                QString::fromLocal8Bit(process.readAllStandardError()) + process.errorString());
    return {};
}

const QByteArray kFourKeys = "[Net]\r\nServerAddress=192.168.0.1\r\nServerPort=1982\r\n"
                             "ClientPort=1982\r\nServerSide=1\r\n";

} // namespace

class TestRouterPort : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void optionInTheMenu();
    void optionKeptInTheFile_data();
    void optionKeptInTheFile();
    void twoCopiesKeepEachOthersOption();
    void noRouterOneNotice_data();
    void noRouterOneNotice();
    void renewedBeforeTheLeaseEnds();

private:
    QString m_noNamespace;
};

void TestRouterPort::initTestCase()
{
    configureTestApplication();
    // The window's tests need no network; the searches for a router get a
    // namespace of their own, with nothing but loopback in it.
    if (::geteuid() != 0)
        m_noNamespace = QStringLiteral("needs root to make a network namespace of its own");
    else if (::unshare(CLONE_NEWNET) != 0)
        m_noNamespace = QStringLiteral("no network namespace of its own: ")
            + QString::fromLocal8Bit(std::strerror(errno));
    else if (const QString failed = ip({"link", "set", "lo", "up"}); !failed.isEmpty())
        m_noNamespace = failed;
}

// Off at first, before "Настройки сети...", and only the user flips it.
void TestRouterPort::optionInTheMenu()
{
    FormFixture f;
    TForm1& form = f.form();
    QAction* entry = form.OpenRouterPort;
    QVERIFY(entry);
    QCOMPARE(entry->objectName(), QStringLiteral("OpenRouterPort"));
    QCOMPARE(entry->text(), QStringLiteral("О&ткрывать порт на роутере (UPnP)"));
    QVERIFY(entry->isCheckable());
    QVERIFY(!entry->isChecked());
    const QList<QAction*> options = form.Options->actions();
    QCOMPARE(options.indexOf(entry) + 1, options.indexOf(form.NetSettings));
    entry->trigger();
    QVERIFY(entry->isChecked());
    // Not serving: nothing is asked of the router.
    QVERIFY(!form.NetPlay->routerPortOpen());
    QVERIFY(!form.NetPlay->routerPortBusy());
    entry->trigger();
    QVERIFY(!entry->isChecked());
    QVERIFY(f.errors.isEmpty() && f.messages.isEmpty());
}

// The file as the program finds it, whether the user flips the option, and
// the file at the end.
void TestRouterPort::optionKeptInTheFile_data()
{
    QTest::addColumn<QByteArray>("before");
    QTest::addColumn<bool>("checkedAtStart");
    QTest::addColumn<bool>("flip");
    QTest::addColumn<QByteArray>("after");
    const QByteArray mine = "; mine\r\n" + kFourKeys + "[B]\r\nx=1\r\n";
    QTest::newRow("no file, left off: the four keys alone") << QByteArray() << false << false << kFourKeys;
    QTest::newRow("no key, left off: the file as it was") << mine << false << false << mine;
    QTest::newRow("no key, turned on: the key added")
        << mine << false << true
        << QByteArray("; mine\r\n" + kFourKeys + "OpenRouterPort=1\r\n[B]\r\nx=1\r\n");
    const QByteArray lf = QByteArray(kFourKeys).replace("\r\n", "\n");
    QTest::newRow("on, left on: as written") << QByteArray(lf + "openrouterport = 1 \n") << true << false
                                             << QByteArray(lf + "openrouterport = 1 \n");
    QTest::newRow("on, turned off: the key stays, 0")
        << QByteArray(kFourKeys + "OpenRouterPort=1\r\n") << true << true
        << QByteArray(kFourKeys + "OpenRouterPort=0\r\n");
    QTest::newRow("any number but 0 reads on, written as 1")
        << QByteArray(kFourKeys + "OpenRouterPort=-7\r\n") << true << false
        << QByteArray(kFourKeys + "OpenRouterPort=1\r\n");
    QTest::newRow("not a number reads off, written as 0")
        << QByteArray(kFourKeys + "OpenRouterPort=yes\r\n") << false << false
        << QByteArray(kFourKeys + "OpenRouterPort=0\r\n");
    QTest::newRow("in another section it is no key")
        << QByteArray("[Other]\r\nOpenRouterPort=1\r\n") << false << true
        << QByteArray("[Other]\r\nOpenRouterPort=1\r\n" + kFourKeys + "OpenRouterPort=1\r\n");
}

void TestRouterPort::optionKeptInTheFile()
{
    QFETCH(QByteArray, before);
    QFETCH(bool, checkedAtStart);
    QFETCH(bool, flip);
    QFETCH(QByteArray, after);
    QTemporaryDir folder;
    const QString path = QDir(folder.path()).filePath(QStringLiteral("Burmony.ini"));
    if (!before.isEmpty())
        QVERIFY(writeFile(path, before));
    QStringList boxes;
    const MessageSink old = setMessageSink([&](MessageKind, const QString& text) { boxes << text; });
    auto windows = std::make_unique<TWindows>(folder.path());
    QCOMPARE(windows->Form1.OpenRouterPort->isChecked(), checkedAtStart);
    if (flip)
        windows->Form1.OpenRouterPort->trigger();
    windows.reset();
    setMessageSink(old);
    QCOMPARE(boxes, QStringList());
    QCOMPARE(readFile(path), after);
    QCOMPARE(LoadNetSettingsFile(path).OpenRouterPort, checkedAtStart != flip);
}

// Two copies share one file: one turns the option on, the other changes a
// port; both changes stay, whichever ends last.
void TestRouterPort::twoCopiesKeepEachOthersOption()
{
    QTemporaryDir folder;
    auto first = std::make_unique<TWindows>(folder.path());
    auto second = std::make_unique<TWindows>(folder.path());
    first->Form1.OpenRouterPort->trigger();
    second->Form1.ClientPort = 2001;
    first.reset();
    second.reset();
    QCOMPARE(readFile(QDir(folder.path()).filePath(QStringLiteral("Burmony.ini"))),
        QByteArray("[Net]\r\nServerAddress=192.168.0.1\r\nServerPort=1982\r\nClientPort=2001\r\n"
                   "ServerSide=1\r\nOpenRouterPort=1\r\n"));
}

// No router answers: one notice says so, no box, and the game on the local
// network goes on. With loopback alone the search cannot even be sent; on a
// network of its own it is sent and nobody answers until discovery gives up.
void TestRouterPort::noRouterOneNotice_data()
{
    QTest::addColumn<bool>("network");
    QTest::newRow("loopback alone") << false;
    QTest::newRow("a network without a router") << true;
}

void TestRouterPort::noRouterOneNotice()
{
    QFETCH(bool, network);
    if (!m_noNamespace.isEmpty())
        QSKIP(qPrintable(m_noNamespace));
    if (network && ip({"link", "show", "bmrport0"}).size() > 0) {
        // Two ends of a cable inside the namespace; the search goes out of one.
        for (const QStringList& step : QList<QStringList> {
                 {"link", "add", "bmrport0", "type", "veth", "peer", "name", "bmrport1"},
                 {"addr", "add", "10.9.0.1/24", "dev", "bmrport0"},
                 {"link", "set", "bmrport0", "up"},
                 {"link", "set", "bmrport1", "up"},
                 {"route", "add", "default", "dev", "bmrport0"},
             }) {
            const QString failed = ip(step);
            QVERIFY2(failed.isEmpty(), qPrintable(failed));
        }
    }
    FormFixture f;
    TForm1& form = f.form();
    form.ServerPort = 1982;
    form.GameState.ServerSide = 0;
    form.OpenRouterPort->trigger();
    form.NewServer->trigger();
    QVERIFY(form.NetPlay->serving());
    // The answer comes through the event loop, and the server already
    // listens. A search that nobody answers waits for seconds: here it is
    // still under way when the command has returned.
    const QStringList served = notices(form);
    QCOMPARE(served.size(), 2);
    if (network)
        QVERIFY(form.NetPlay->routerPortBusy());

    QTcpSocket peer;
    peer.connectToHost(QStringLiteral("127.0.0.1"), 1982);
    QTRY_VERIFY(form.NetPlay->hasPeer());
    peer.write("1213301");
    QTRY_COMPARE(form.GameState.MoveNumber, 2);
    QCOMPARE(form.GameState.Board(3, 3).Count, 1);

    QTRY_VERIFY_WITH_TIMEOUT(!form.NetPlay->routerPortBusy(), 15000);
    // The answer was posted before the worker fell idle.
    QCoreApplication::processEvents();
    QStringList expected = served;
    expected << QStringLiteral("] К вам подключился: 127.0.0.1") << QStringLiteral("] Вы играете белыми.");
    const QStringList seen = notices(form);
    // The raw client speaks the plain protocol, which is told once.
    QCOMPARE(seen.size(), expected.size() + 2);
    QCOMPARE(seen.filter(QStringLiteral("Соединение не защищено")).size(), 1);
    QCOMPARE(seen.filter(QStringLiteral("Роутер")), QStringList {QStringLiteral("] Роутер не найден")});
    QVERIFY(f.errors.isEmpty() && f.messages.isEmpty());
    QCOMPARE(form.NetPlay->state(), TNetState::ServingClient);
}

// The forwarding is asked for again well before its lease runs out, and
// again after every renewal.
void TestRouterPort::renewedBeforeTheLeaseEnds()
{
    TRouterPort port;
    const QList<QTimer*> timers = port.findChildren<QTimer*>();
    QCOMPARE(timers.size(), 1);
    const QTimer* renewal = timers.first();
    QVERIFY(!renewal->isSingleShot());
    QVERIFY(renewal->interval() > 0);
    QVERIFY(renewal->interval() <= TRouterPort::kLeaseSeconds * 1000 / 2);
}

QTEST_MAIN(TestRouterPort)
#include "tst_routerport.moc"
