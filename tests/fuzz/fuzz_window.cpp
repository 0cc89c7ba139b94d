// SPDX-License-Identifier: GPL-3.0-or-later

// What the peer sends, driven by libFuzzer into the real windows
// (offscreen): a client window and a server window, each with its peer
// connected, get the same reads, parsed as network play parses them, and
// act on every message as they do when it comes over a socket, board,
// record, snapshots, kept game, chat and all. Whatever arrives, nothing may
// crash, and each window's board must stay sound and its record in step
// with its half-moves.
//
// Input: the first byte picks the form the peer speaks (even: plain,
// odd: framed, as between two copies), the rest is a sequence of reads, each
// a length byte followed by that many bytes.
#include "net/protocol.h"
#include "tests/fuzz/fuzzreads.h"
#include "ui/application.h"
#include "ui/failure.h"
#include "ui/mainwindow.h"

#include <QApplication>
#include <QDir>
#include <QTemporaryDir>
#include <QTimer>

#include <cstddef>
#include <cstdint>
#include <memory>

namespace
{

void require(bool condition)
{
    if (!condition)
        __builtin_trap();
}

// Half-moves the record holds.
std::int32_t recordedHalfMoves(const TForm1& form)
{
    std::int32_t n = 0;
    for (const TRecordRow& row : form.MoveRecord)
        n += row.Black ? 2 : 1;
    return n;
}

void checkWindow(const TForm1& form)
{
    require(BoardIsOk(form.GameState.Board));
    require(form.GameState.MoveNumber >= 1);
    require(recordedHalfMoves(form) == form.GameState.MoveNumber - 1);
    require(form.PlayedMoves.size() == std::size_t(form.GameState.MoveNumber - 1));
}

struct TPeer {
    TForm1& form;
    bool server;
    QByteArray pending;

    void read(const QByteArray& bytes, bool framed)
    {
        QList<TPeerMessage> messages;
        if (framed) {
            pending += bytes;
            const qsizetype rest = server ? ParseServerFrames(messages, pending.constData(), pending.size())
                                          : ParseClientFrames(messages, pending.constData(), pending.size());
            pending = rest < 0 ? QByteArray() : pending.mid(rest);
        } else {
            messages = server ? ParseServerRead(pending, bytes) : ParseClientRead(pending, bytes);
        }
        for (const TPeerMessage& message : messages) {
            runHandler([&] { server ? form.ServerSocketClientRead(message) : form.ClientSocketRead(message); });
            checkWindow(form);
        }
    }
};

QTemporaryDir* g_folder = nullptr;

} // namespace

// Qt keeps what a window first needs (fonts, the style's caches, the
// accessibility interfaces) for the life of the process, which libFuzzer
// would count as a leak of the first input.
extern "C" const char* __asan_default_options()
{
    return "detect_leaks=0";
}

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    static QApplication app(*argc, *argv);
    configureApplication(app);
    setMessageSink([](MessageKind, const QString&) {});
    g_folder = new QTemporaryDir;
    // Each window keeps its files in a folder of its own that stands for
    // the program's, and so its kept game in "state" there.
    QDir(g_folder->path()).mkpath(QStringLiteral("client"));
    QDir(g_folder->path()).mkpath(QStringLiteral("server"));
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size == 0)
        return 0;
    const bool framed = data[0] % 2 != 0;
    TWindows client(g_folder->filePath(QStringLiteral("client"))), server(g_folder->filePath(QStringLiteral("server")));
    // Shown, as at start: the first game is set up as the window first shows.
    client.mainWindow().show();
    server.mainWindow().show();
    client.Form1.NetPlay->assumeState(TNetState::Connected);
    server.Form1.NetPlay->assumeState(TNetState::ServingClient);
    client.Form1.GameState.WaitingForPeer = true;
    TPeer peers[2] = {{client.Form1, false, {}}, {server.Form1, true, {}}};
    ForEachRead(data + 1, size - 1, [&](const QByteArray& bytes) {
        for (TPeer& peer : peers)
            peer.read(bytes, framed);
        return true;
    });
    for (TPeer& peer : peers) {
        peer.form.Timer1->stop();
        checkWindow(peer.form);
    }
    return 0;
}
