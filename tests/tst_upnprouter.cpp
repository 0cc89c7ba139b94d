// SPDX-License-Identifier: GPL-3.0-or-later

// A server at home behind a real UPnP router daemon. Runs inside the "home"
// namespace that upnprouter.sh makes, which names the router's and the
// internet's namespaces in the environment; started any other way it skips.
// The router's forwardings are read from its address translation rules, and
// a client in the internet namespace plays through them.
#include "net/routerport.h"
#include "tests/formfixture.h"
#include "tests/windowhelpers.h"
#include "ui/shutdownsignals.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTcpSocket>
#include <QTest>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sched.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <thread>

namespace
{

constexpr int kPort = 1982;
const QString kExternal = QStringLiteral("100.0.0.1");
const char* const kServeUntilSignal = "--serve-until-signal";

QString routerNamespace()
{
    return qEnvironmentVariable("BURMONY_ROUTER_NS");
}

QString internetNamespace()
{
    return qEnvironmentVariable("BURMONY_INTERNET_NS");
}

// The router's inbound address translation, as nft lists it.
QString routerRules()
{
    QProcess nft;
    nft.start(QStringLiteral("ip"),
        {"netns", "exec", routerNamespace(), "nft", "list", "chain", "inet", "filter",
            "prerouting_miniupnpd"});
    if (!nft.waitForFinished(10000))
        return QStringLiteral("nft did not answer");
    return QString::fromLocal8Bit(nft.readAllStandardOutput() + nft.readAllStandardError());
}

// The router forwards the port to the home host.
bool forwarded(int port = kPort)
{
    return routerRules().contains(QStringLiteral("dport %1 dnat ip to 192.0.2.2:%1").arg(port));
}

// How many times the daemon has been asked to forward the port, as its
// log tells.
int forwardingRequests(int port = kPort)
{
    QFile log(qEnvironmentVariable("BURMONY_ROUTER_LOG"));
    if (!log.open(QIODevice::ReadOnly))
        return -1;
    return static_cast<int>(
        log.readAll().count(QStringLiteral("AddPortMapping: ext port %1 ").arg(port).toLatin1()));
}

bool chainEmpty()
{
    const QString rules = routerRules();
    return rules.contains(QStringLiteral("prerouting_miniupnpd")) && !rules.contains(QStringLiteral("dnat"));
}

// A TCP connection made from the internet namespace: the socket is made
// by a thread that has entered that namespace, and keeps it for good.
// Returns the connected descriptor, or -1 with the reason in *why.
int connectFromInternet(const QString& address, int port, QString* why)
{
    int result = -1;
    std::thread maker([&] {
        const QByteArray path = "/run/netns/" + internetNamespace().toLocal8Bit();
        const int ns = ::open(path.constData(), O_RDONLY | O_CLOEXEC);
        if (ns < 0 || ::setns(ns, CLONE_NEWNET) != 0) {
            *why = QStringLiteral("setns %1: %2").arg(QString::fromLocal8Bit(path), std::strerror(errno));
            if (ns >= 0)
                ::close(ns);
            return;
        }
        ::close(ns);
        const int s = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        // A connection that gets no answer gives up within seconds.
        timeval limit {5, 0};
        ::setsockopt(s, SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit);
        sockaddr_in to {};
        to.sin_family = AF_INET;
        to.sin_port = htons(static_cast<std::uint16_t>(port));
        ::inet_pton(AF_INET, address.toLatin1().constData(), &to.sin_addr);
        if (::connect(s, reinterpret_cast<sockaddr*>(&to), sizeof to) != 0) {
            *why = QStringLiteral("connect: %1").arg(std::strerror(errno));
            ::close(s);
            return;
        }
        result = s;
    });
    maker.join();
    return result;
}

QByteArray readAtLeast(QTcpSocket& socket, int count)
{
    QByteArray bytes;
    QDeadlineTimer deadline(10000);
    while (bytes.size() < count && !deadline.hasExpired()) {
        socket.waitForReadyRead(100);
        bytes += socket.readAll();
    }
    return bytes;
}

// The window as a server at home: the side the client takes is White, so
// that the client makes the first move.
void prepareServer(TForm1& form)
{
    form.ServerPort = kPort;
    form.GameState.ServerSide = 0;
    if (!form.OpenRouterPort->isChecked())
        form.OpenRouterPort->trigger();
}

const QString kAddressNotice = QStringLiteral("] Адрес в интернете: 100.0.0.1:%1").arg(kPort);

} // namespace

class TestUpnpRouter : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void reachedFromTheInternet();
    void closedDuringDiscovery();
    void removedAtExit();
    void removedOnSigterm();
};

void TestUpnpRouter::initTestCase()
{
    if (routerNamespace().isEmpty() || internetNamespace().isEmpty())
        QSKIP("runs inside the namespaces upnprouter.sh makes");
    configureTestApplication();
    QVERIFY2(chainEmpty(), qPrintable(routerRules()));
}

// Serving: the router forwards the port, the chat tells its address, a
// client outside plays through it; closing the server withdraws it.
void TestUpnpRouter::reachedFromTheInternet()
{
    FormFixture f;
    TForm1& form = f.form();
    prepareServer(form);
    form.NewServer->trigger();
    QTRY_VERIFY_WITH_TIMEOUT(notices(form).contains(kAddressNotice), 15000);
    QVERIFY2(forwarded(), qPrintable(routerRules()));
    // A renewal asks for the same forwarding again, which the router takes
    // as a new lease of it.
    const int requests = forwardingRequests();
    QVERIFY(requests >= 1);
    form.NetPlay->renewRouterPort();
    QTRY_COMPARE_WITH_TIMEOUT(forwardingRequests(), requests + 1, 10000);
    QTRY_VERIFY(!form.NetPlay->routerPortBusy());
    QVERIFY(forwarded());

    QString why;
    const int descriptor = connectFromInternet(kExternal, kPort, &why);
    QVERIFY2(descriptor >= 0, qPrintable(why));
    QTcpSocket client;
    QVERIFY(client.setSocketDescriptor(descriptor));
    QTRY_VERIFY(form.NetPlay->hasPeer());
    // The server sees the client's own address: the router translated
    // only the destination.
    QTRY_VERIFY(notices(form).contains(QStringLiteral("] К вам подключился: 100.0.0.2")));
    const QByteArray codes = readAtLeast(client, 14);
    QVERIFY2(codes.startsWith("20000002000002"), codes.constData());
    client.write("1213301");
    QTRY_COMPARE(form.GameState.MoveNumber, 2);
    QCOMPARE(form.GameState.Board(3, 3).Count, 1);
    QCOMPARE(form.GameState.Board(2, 1).Count, 0);

    form.NewServer->trigger();
    QVERIFY(!form.NetPlay->serving());
    QTRY_VERIFY_WITH_TIMEOUT(chainEmpty(), 10000);
    QCOMPARE(notices(form).filter(QStringLiteral("Роутер")), QStringList());
    QVERIFY(f.errors.isEmpty() && f.messages.isEmpty());
}

// A close that comes while the router is still being looked for: whatever
// the search made is withdrawn, nothing is told of it, and the next server
// gets its forwarding as the first did.
void TestUpnpRouter::closedDuringDiscovery()
{
    FormFixture f;
    TForm1& form = f.form();
    prepareServer(form);
    form.NewServer->trigger();
    // Until the request has started, so that closing cannot just drop it;
    // without the event loop, so that nothing it found is heard before the
    // close, however fast the router answers.
    QDeadlineTimer started(10000);
    while (form.NetPlay->routerPortBusy() && !form.NetPlay->routerPortUnderWay() && !started.hasExpired())
        std::this_thread::yield();
    QVERIFY(!started.hasExpired());
    form.NewServer->trigger();
    QVERIFY(!form.NetPlay->serving());
    QTRY_VERIFY_WITH_TIMEOUT(!form.NetPlay->routerPortBusy(), 15000);
    QCoreApplication::processEvents();
    QVERIFY2(chainEmpty(), qPrintable(routerRules()));
    QCOMPARE(notices(form).filter(QStringLiteral("Адрес в интернете")), QStringList());

    form.NewServer->trigger();
    QTRY_VERIFY_WITH_TIMEOUT(notices(form).contains(kAddressNotice), 15000);
    QVERIFY2(forwarded(), qPrintable(routerRules()));
    // Turning the option off while serving withdraws it too.
    form.OpenRouterPort->trigger();
    QTRY_VERIFY_WITH_TIMEOUT(chainEmpty(), 10000);
    QVERIFY(form.NetPlay->serving());
    QVERIFY(f.errors.isEmpty() && f.messages.isEmpty());
}

// "Выход" while serving: the forwarding is gone by the time the window is.
void TestUpnpRouter::removedAtExit()
{
    FormFixture f;
    TForm1& form = f.form();
    prepareServer(form);
    form.NewServer->trigger();
    QTRY_VERIFY_WITH_TIMEOUT(notices(form).contains(kAddressNotice), 15000);
    QVERIFY(forwarded());
    form.MenuExit->trigger();
    f.windows.reset();
    QVERIFY2(chainEmpty(), qPrintable(routerRules()));
}

// The program ended by SIGTERM, as at logout: a copy of this test program
// serves as the program does, and the forwarding is gone when it has ended.
void TestUpnpRouter::removedOnSigterm()
{
    QTemporaryDir folder;
    QProcess copy;
    copy.setProcessChannelMode(QProcess::ForwardedChannels);
    copy.start(
        QCoreApplication::applicationFilePath(), {QString::fromLatin1(kServeUntilSignal), folder.path()});
    QVERIFY(copy.waitForStarted());
    QTRY_VERIFY_WITH_TIMEOUT(forwarded() || copy.state() == QProcess::NotRunning, 15000);
    QVERIFY2(forwarded(), qPrintable(routerRules()));
    QCOMPARE(::kill(static_cast<pid_t>(copy.processId()), SIGTERM), 0);
    QVERIFY(copy.waitForFinished(15000));
    QCOMPARE(copy.exitStatus(), QProcess::NormalExit);
    QCOMPARE(copy.exitCode(), 0);
    QVERIFY2(chainEmpty(), qPrintable(routerRules()));
}

// The copy that serves until a signal ends it, set up as main() sets up
// the program; what would be a message box goes to the standard error.
static int serveUntilSignal(int argc, char** argv)
{
    QApplication app(argc, argv);
    configureApplication(app);
    setMessageSink([](MessageKind, const QString& text) { std::fprintf(stderr, "%s\n", qPrintable(text)); });
    TWindows windows(QString::fromLocal8Bit(argv[2]));
    watchShutdownSignals(&app, [&windows] { windows.Form1.close(); });
    windows.Form1.show();
    prepareServer(windows.Form1);
    windows.Form1.NewServer->trigger();
    return QApplication::exec();
}

int main(int argc, char** argv)
{
    if (argc == 3 && std::strcmp(argv[1], kServeUntilSignal) == 0)
        return serveUntilSignal(argc, argv);
    QApplication app(argc, argv);
    TestUpnpRouter test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_upnprouter.moc"
