// SPDX-License-Identifier: GPL-3.0-or-later

#include "ui/netsession.h"

#include <utility>

// One single-shot timer marks a game being handed over: a new game starts it, each half-move made
// restarts it, and its timeout reports the count. Refusals are matched against the log's last
// line.
TNetSession::TNetSession(std::function<void(int replayed)> handedOver)
{
    m_replayEnd.setSingleShot(true);
    m_replayEnd.setInterval(kHandingOverPauseMs);
    QObject::connect(&m_replayEnd, &QTimer::timeout, [this, handedOver = std::move(handedOver)] {
        // The count is back to 0 before the callback runs.
        handedOver(std::exchange(m_replayed, 0));
    });
}

void TNetSession::newGameCame(bool expectGame)
{
    m_replayed = 0;
    if (expectGame)
        m_replayEnd.start();
}

void TNetSession::peerHalfMoveMade()
{
    ++m_replayed;
    m_replayEnd.start();
}

TNetSession::TRefusalLine TNetSession::refusal(
    const QString& text, const QString& stamp, QTime now, const QString& lastLogLine)
{
    // Across midnight, 23:59:59 to 00:00:01, the difference is negative, so the count starts over.
    const bool again = text == m_lastRefusal && !m_refusalLine.isEmpty() && lastLogLine == m_refusalLine
        && m_lastRefusalTime.msecsTo(now) >= 0 && m_lastRefusalTime.msecsTo(now) <= kRefusalBurstMs;
    m_refusalCount = again ? m_refusalCount + 1 : 1;
    m_lastRefusal = text;
    m_lastRefusalTime = now;
    // Kept whole, stamp and count included, because the next call compares it with the log's last
    // line.
    m_refusalLine = stamp + QStringLiteral("] ") + text;
    if (m_refusalCount > 1)
        m_refusalLine += QStringLiteral(" (×%1)").arg(m_refusalCount);
    return {m_refusalLine, again};
}
