// SPDX-License-Identifier: GPL-3.0-or-later

// A received chat line asks for the user's attention at once, whether the
// window is active or not. This needs a real X server with a window
// manager: the test starts a private Xvfb and openbox, and is skipped where
// they are missing.
#include "tests/formfixture.h"
#include "ui/mainwindow.h"

#include <QTest>
#include <QTimer>

#include <xcb/xcb.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace
{

pid_t spawn(const std::vector<std::string>& args, const posix_spawn_file_actions_t* actions = nullptr)
{
    std::vector<char*> argv;
    for (const std::string& a : args)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    pid_t pid = 0;
    if (posix_spawnp(&pid, argv[0], actions, nullptr, argv.data(), environ) != 0)
        return 0;
    return pid;
}

// A private X server with a window manager, for as long as the test runs.
// Only the two processes started here are ended.
struct TXServer {
    pid_t xvfb = 0;
    pid_t wm = 0;
    std::string display;

    bool start()
    {
        int fds[2];
        if (pipe(fds) != 0)
            return false;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addclose(&actions, fds[0]);
        posix_spawn_file_actions_adddup2(&actions, fds[1], 3);
        posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
        xvfb
            = spawn({"Xvfb", "-displayfd", "3", "-screen", "0", "1280x800x24", "-nolisten", "tcp"}, &actions);
        posix_spawn_file_actions_destroy(&actions);
        close(fds[1]);
        std::string number;
        char c = 0;
        while (xvfb && read(fds[0], &c, 1) == 1 && c != '\n')
            number += c;
        close(fds[0]);
        if (number.empty())
            return false;
        display = ":" + number;
        setenv("DISPLAY", display.c_str(), 1);
        posix_spawn_file_actions_t quiet;
        posix_spawn_file_actions_init(&quiet);
        posix_spawn_file_actions_addopen(&quiet, 2, "/dev/null", O_WRONLY, 0);
        wm = spawn({"openbox", "--sm-disable"}, &quiet);
        posix_spawn_file_actions_destroy(&quiet);
        return wm != 0 && waitForWindowManager();
    }

    // Until openbox has announced itself on the root window (5 s at most).
    bool waitForWindowManager()
    {
        xcb_connection_t* c = xcb_connect(display.c_str(), nullptr);
        if (xcb_connection_has_error(c)) {
            xcb_disconnect(c);
            return false;
        }
        const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
        bool found = false;
        for (int i = 0; i < 500 && !found; ++i) {
            const char name[] = "_NET_SUPPORTING_WM_CHECK";
            xcb_intern_atom_reply_t* atom
                = xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, sizeof name - 1, name), nullptr);
            if (atom) {
                xcb_get_property_reply_t* p = xcb_get_property_reply(
                    c, xcb_get_property(c, 0, root, atom->atom, XCB_ATOM_WINDOW, 0, 1), nullptr);
                found = p && xcb_get_property_value_length(p) > 0;
                std::free(p);
                std::free(atom);
            }
            if (!found)
                usleep(10000);
        }
        xcb_disconnect(c);
        return found;
    }

    ~TXServer()
    {
        for (pid_t pid : {wm, xvfb})
            if (pid > 0) {
                kill(pid, SIGTERM);
                waitpid(pid, nullptr, 0);
            }
    }
};

TXServer* g_server = nullptr;

// What another client of the X server (a taskbar, say) sees of a window,
// read over a connection of its own while the program's event loop stands
// still.
class TObserver
{
public:
    TObserver()
        : m_c(xcb_connect(g_server->display.c_str(), nullptr))
    {
    }
    ~TObserver() { xcb_disconnect(m_c); }

    bool demandsAttention(xcb_window_t window)
    {
        const xcb_atom_t state = atom("_NET_WM_STATE");
        const xcb_atom_t demands = atom("_NET_WM_STATE_DEMANDS_ATTENTION");
        xcb_get_property_reply_t* p = xcb_get_property_reply(
            m_c, xcb_get_property(m_c, 0, window, state, XCB_ATOM_ATOM, 0, 32), nullptr);
        bool found = false;
        if (p) {
            const auto* atoms = static_cast<const xcb_atom_t*>(xcb_get_property_value(p));
            for (int i = 0; i < xcb_get_property_value_length(p) / 4; ++i)
                found = found || atoms[i] == demands;
            std::free(p);
        }
        return found;
    }

    bool urgent(xcb_window_t window)
    {
        xcb_get_property_reply_t* p = xcb_get_property_reply(
            m_c, xcb_get_property(m_c, 0, window, XCB_ATOM_WM_HINTS, XCB_ATOM_WM_HINTS, 0, 9), nullptr);
        bool on = false;
        if (p && xcb_get_property_value_length(p) >= 4)
            on = (static_cast<const std::uint32_t*>(xcb_get_property_value(p))[0] & (1u << 8)) != 0;
        std::free(p);
        return on;
    }

    // Waits up to 2 s for `seen` without letting the program's event loop
    // run: what the program asked for must already be on its way.
    template <typename F> bool seesWithoutEvents(F seen)
    {
        for (int i = 0; i < 200; ++i) {
            if (seen())
                return true;
            usleep(10000);
        }
        return false;
    }

private:
    xcb_atom_t atom(const char* name)
    {
        xcb_intern_atom_reply_t* r
            = xcb_intern_atom_reply(m_c, xcb_intern_atom(m_c, 0, uint16_t(std::strlen(name)), name), nullptr);
        const xcb_atom_t a = r ? r->atom : 0;
        std::free(r);
        return a;
    }

    xcb_connection_t* m_c;
};

} // namespace

class TestAttention : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void inactiveWindowAsksAtOnce();
    void activeWindowAsksToo();
};

void TestAttention::init()
{
    if (!g_server)
        QSKIP("needs Xvfb and openbox");
}

void TestAttention::inactiveWindowAsksAtOnce()
{
    FormFixture f;
    TForm1& form = f.form();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    QWidget other;
    other.resize(200, 100);
    other.show();
    other.activateWindow();
    QTRY_VERIFY(other.isActiveWindow());
    QVERIFY(!form.isActiveWindow());

    TObserver observer;
    const auto window = xcb_window_t(form.winId());
    QVERIFY(!observer.demandsAttention(window));
    form.receiveChatLine("[12:00:00] Клиент: ход");
    QVERIFY(observer.seesWithoutEvents([&] { return observer.demandsAttention(window); }));
}

void TestAttention::activeWindowAsksToo()
{
    FormFixture f;
    TForm1& form = f.form();
    form.Timer1->setInterval(100);
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    form.activateWindow();
    QTRY_VERIFY(form.isActiveWindow());

    TObserver observer;
    const auto window = xcb_window_t(form.winId());
    QVERIFY(!observer.urgent(window));
    form.receiveChatLine("[12:00:00] Клиент: ход");
    QVERIFY(observer.seesWithoutEvents([&] { return observer.urgent(window); }));
    // Taken back when the flashing ends.
    QTRY_VERIFY(!form.Timer1->isActive());
    QTRY_VERIFY(!observer.urgent(window));
}

int main(int argc, char** argv)
{
    TXServer server;
    if (server.start()) {
        g_server = &server;
        qputenv("QT_QPA_PLATFORM", "xcb");
    } else {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QApplication app(argc, argv);
    configureTestApplication();
    TestAttention test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_attention.moc"
