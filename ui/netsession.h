// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "net/netdriver.h"

#include <QString>
#include <QTime>
#include <QTimer>

#include <array>
#include <functional>

// What the window keeps of a network session beside the game: whether a
// game in progress is being handed over by the server and how many of its
// half-moves have come, the refusal notices that count up on their line,
// the lines the tallies stand on, and whether the window last showed the
// client side. Plain state and rules, no widget: the window asks it and
// shows what it says.
class TNetSession
{
public:
    // `handedOver` is called once the half-moves behind a new game pause,
    // with how many came (0: a new game with nothing behind it).
    explicit TNetSession(std::function<void(int replayed)> handedOver);

    // The handing over: half-moves that come with a new game, in the same
    // read or right behind it, are a game in progress, until their stream
    // pauses.
    void newGameCame(bool expectGame);
    bool handingOver() const { return m_replayEnd.isActive(); }
    // A half-move of the peer's is being made, and whether it belongs to a
    // game handed over.
    void makingPeerHalfMove(bool handedOver) { m_makingHandedOver = handedOver; }
    bool makingHandedOver() const { return m_makingHandedOver; }
    void peerHalfMoveMade();
    int replayed() const { return m_replayed; }

    // A notice of something the peer sent or tried that was refused. The
    // same refusal again within a few seconds of the last, while its line
    // is still the log's last, counts up on that line.
    struct TRefusalLine {
        QString Text; // the line to show, stamp and count included
        bool Again = false; // it takes the place of the log's last line
    };
    TRefusalLine refusal(const QString& text, const QString& stamp, QTime now, const QString& lastLogLine);

    // The line of the log each tally stands on, -1 while it stands on none.
    qsizetype& tallyLine(TTally kind) { return m_tallyLines[std::size_t(kind)]; }
    // The log was emptied: no tally stands on a line.
    void logCleared() { m_tallyLines.fill(-1); }

    // The client side (connecting or connected) as last shown; returns the
    // side shown before.
    bool showClientSide(bool clientSide) { return std::exchange(m_shownClientSide, clientSide); }

    // How long a refusal may follow the same one and still count up.
    static constexpr int kRefusalBurstMs = 5000;
    // The pause after the last half-move handed over that ends the handing over.
    static constexpr int kHandingOverPauseMs = 200;

private:
    QTimer m_replayEnd;
    int m_replayed = 0;
    bool m_makingHandedOver = false;
    QString m_lastRefusal;
    QString m_refusalLine;
    QTime m_lastRefusalTime;
    int m_refusalCount = 0;
    std::array<qsizetype, 2> m_tallyLines {-1, -1};
    bool m_shownClientSide = false;
};
