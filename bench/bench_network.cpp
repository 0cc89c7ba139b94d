// SPDX-License-Identifier: GPL-3.0-or-later

// Network play through the window (offscreen): a chat line received into a
// long log, and a move made at one window until the other has carried it
// out and repainted, two windows of one process joined over loopback.
#include "bench/qtbenchmain.h"
#include "net/peersockets.h"
#include "ui/application.h"
#include "ui/mainwindow.h"
#include "ui/failure.h"
#include "ui/timage.h"

#include <QAction>
#include <QApplication>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTextEdit>
#include <QTimer>

#include <benchmark/benchmark.h>

// Under callgrind (bench/peermove.sh) only the half-moves are counted.
#if __has_include(<valgrind/callgrind.h>)
#include <valgrind/callgrind.h>
#define BURMONY_COUNT_FROM_HERE() CALLGRIND_TOGGLE_COLLECT
#define BURMONY_COUNT_TO_HERE() CALLGRIND_TOGGLE_COLLECT
#else
#define BURMONY_COUNT_FROM_HERE()
#define BURMONY_COUNT_TO_HERE()
#endif

namespace
{

void BM_ReceiveChatLine(benchmark::State& state)
{
    setMessageSink([](MessageKind, const QString&) {});
    QTemporaryDir folder;
    TWindows windows(folder.path());
    TForm1& form = windows.Form1;
    for (int i = 0; i < state.range(0); ++i)
        form.AddChatNotice(QStringLiteral("[12:00:00] строка журнала %1").arg(i), Qt::black, false);
    const QByteArray line = "[12:00:01] \xd1\xe5\xf0\xe2\xe5\xf0: \xef\xf0\xe8\xe2\xe5\xf2";
    for (auto _ : state)
        form.receiveChatLine(line);
    form.Timer1->stop();
}
BENCHMARK(BM_ReceiveChatLine)->Arg(0)->Arg(1000)->Arg(10000)->Iterations(2000)->Unit(benchmark::kMicrosecond);

// A peer's chat line of 64 KiB, received and shown: the log lays it out
// and paints it. Arg 0: one word without a blank; 1: words.
void BM_ReceiveLongChatLine(benchmark::State& state)
{
    setMessageSink([](MessageKind, const QString&) {});
    QTemporaryDir folder;
    TWindows windows(folder.path());
    TForm1& form = windows.Form1;
    form.show();
    QByteArray line = "[12:00:01] \xd1\xe5\xf0\xe2\xe5\xf0: ";
    const QByteArray piece = state.range(0) ? QByteArray("\xf1\xeb\xee\xe2\xee ") : QByteArray("\xe0");
    while (line.size() < 64 * 1024)
        line += piece;
    line.truncate(64 * 1024);
    for (auto _ : state) {
        form.receiveChatLine(line);
        form.ChatMemo->viewport()->repaint();
        QCoreApplication::processEvents();
        state.PauseTiming();
        form.btnClearClick();
        QCoreApplication::processEvents();
        state.ResumeTiming();
    }
    form.Timer1->stop();
}
BENCHMARK(BM_ReceiveLongChatLine)->Arg(0)->Arg(1)->Iterations(20)->Unit(benchmark::kMillisecond);

// Runs the event loop until `done` holds, for at most two seconds.
template <typename Done> bool spinUntil(Done done)
{
    QDeadlineTimer deadline(2000);
    while (!done()) {
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
    }
    return true;
}

void clickMove(TForm1& form, int fromFile, int fromRank, int toFile, int toRank)
{
    const TPixel from = CellOrigin(fromFile, fromRank, form.GameState.BoardReversed);
    const TPixel to = CellOrigin(toFile, toRank, form.GameState.BoardReversed);
    form.Image1MouseUp(from.x + 33, from.y + 33);
    form.Image1MouseUp(to.x + 33, to.y + 33);
}

void BM_PeerMoveLatency(benchmark::State& state)
{
    setMessageSink([](MessageKind, const QString&) {});
    QTemporaryDir serverFolder, clientFolder;
    TWindows server(serverFolder.path()), client(clientFolder.path());
    TForm1& s = server.Form1;
    TForm1& c = client.Form1;
    s.show();
    c.show();
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    const int port = probe.serverPort();
    probe.close();
    s.ServerPort = port;
    c.ServerAddress = QStringLiteral("127.0.0.1");
    c.ClientPort = port;
    s.NewServer->trigger();
    c.ConnectTo->trigger();
    if (!spinUntil(
            [&] { return c.NetPlay->state() == TNetState::Connected && c.GameState.WaitingForPeer; })) {
        state.SkipWithError("the windows did not join");
        return;
    }
    // The knights go out and back: g1-f3, g8-f6, f3-g1, f6-g8.
    const int white[2][4] = {{7, 1, 6, 3}, {6, 3, 7, 1}};
    const int black[2][4] = {{7, 8, 6, 6}, {6, 6, 7, 8}};
    int i = 0;
    for (auto _ : state) {
        const int* w = white[i % 2];
        const int* b = black[i % 2];
        const int expected = s.GameState.MoveNumber + 1;
        // What the last reply left to paint is painted before the clock starts.
        for (int k = 0; k < 3; ++k)
            QCoreApplication::processEvents();
        QElapsedTimer timer;
        timer.start();
        BURMONY_COUNT_FROM_HERE();
        clickMove(s, w[0], w[1], w[2], w[3]);
        const bool arrived = spinUntil([&] { return c.GameState.MoveNumber == expected; });
        QCoreApplication::processEvents(); // the repaint
        BURMONY_COUNT_TO_HERE();
        state.SetIterationTime(static_cast<double>(timer.nsecsElapsed()) / 1e9);
        if (!arrived) {
            state.SkipWithError("the move did not arrive");
            break;
        }
        clickMove(c, b[0], b[1], b[2], b[3]);
        spinUntil([&] { return s.GameState.MoveNumber == expected + 1; });
        ++i;
    }
}
BENCHMARK(BM_PeerMoveLatency)->UseManualTime()->Iterations(500)->Unit(benchmark::kMicrosecond);

} // namespace

BURMONY_QT_BENCHMARK_MAIN()
