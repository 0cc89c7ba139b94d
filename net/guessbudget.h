// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QtGlobal>

#include <algorithm>
#include <array>
#include <optional>

// How many wrong guesses at the game password a server checks, from all its
// peers together however many addresses they come from: the first ten pass
// without a wait, never more than ten in any minute; after them the server
// waits before it checks the next proof, 6 s at first and twice as long
// after each further wrong one, up to ten minutes; an hour without a wrong
// guess starts afresh. A right password is never counted.
struct TGuessLimits {
    int FreeGuesses = 10; // at most this many in any window, and without a wait
    int WindowMs = 60000;
    int FirstWaitMs = 6000;
    int LongestWaitMs = 600000;
    int ForgetMs = 3600000;
};

// What the budget allows at the most, for telling a user how soon a
// password of theirs could be found: ten a minute.
inline constexpr qint64 kGuessesPerDayAtMost = 10LL * 60 * 24;

// The server's count of wrong guesses, in fixed room.
class TGuessBudget
{
public:
    static constexpr int kLongestWindow = 16;

    explicit TGuessBudget(TGuessLimits limits = {})
        : m_limits(limits)
    {
        m_limits.FreeGuesses = std::clamp(m_limits.FreeGuesses, 1, kLongestWindow);
    }

    // The earliest time a proof may be checked.
    qint64 nextCheckAt() const
    {
        qint64 at = m_waitUntil;
        if (m_inWindow == m_limits.FreeGuesses)
            at = std::max(at, oldest() + m_limits.WindowMs);
        return at;
    }
    bool mayCheck(qint64 now) const { return now >= nextCheckAt(); }

    // A proof was checked at `now` and was wrong.
    void failed(qint64 now)
    {
        if (m_last && now - *m_last >= m_limits.ForgetMs) {
            m_spent = 0;
            m_doublings = 0;
            m_waitUntil = 0;
        }
        m_last = now;
        ++m_total;
        m_times[size_t(m_next)] = now;
        m_next = (m_next + 1) % m_limits.FreeGuesses;
        m_inWindow = std::min(m_inWindow + 1, m_limits.FreeGuesses);
        if (m_spent < m_limits.FreeGuesses)
            ++m_spent;
        if (m_spent == m_limits.FreeGuesses) {
            const qint64 wait = std::min<qint64>(qint64(m_limits.FirstWaitMs) << std::min(m_doublings, 30),
                m_limits.LongestWaitMs);
            m_waitUntil = now + wait;
            ++m_doublings;
        }
    }

    // Wrong guesses in all.
    qint64 failures() const { return m_total; }

private:
    // The earliest of the last FreeGuesses wrong guesses.
    qint64 oldest() const { return m_times[size_t(m_next)]; }

    TGuessLimits m_limits;
    std::array<qint64, kLongestWindow> m_times {};
    int m_next = 0;
    int m_inWindow = 0;
    int m_spent = 0;
    int m_doublings = 0;
    qint64 m_waitUntil = 0;
    qint64 m_total = 0;
    std::optional<qint64> m_last;
};
