// SPDX-License-Identifier: GPL-3.0-or-later

// What the peer sends, driven by libFuzzer through both windows' receive
// path: the input is cut into reads, each read goes through the parser with
// the connection's pending bytes, and every message is acted on as the window acts
// on it, on a real board. Whatever arrives, the board must stay sound and
// the parsers must keep their promises; a broken one stops the run.
//
// Input: a sequence of reads, each a length byte followed by that many
// bytes (the last one cut short by the end of the input). A length of 0 is
// an empty read. The client and the server receive the same reads.
#include "game/board.h"
#include "game/moves.h"
#include "net/protocol.h"
#include "tests/fuzz/fuzzreads.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <deque>
#include <memory>

namespace
{

void require(bool condition)
{
    if (!condition)
        __builtin_trap();
}

bool allDigits(const QByteArray& bytes)
{
    for (const char c : bytes)
        if (c < '0' || c > '9')
            return false;
    return true;
}

// One window's end of a connection, reduced to the state the messages
// touch.
class TReceiver
{
public:
    explicit TReceiver(bool server)
        : m_server(server)
    {
        newGame();
    }

    void receive(const QByteArray& read)
    {
        const QList<TPeerMessage> messages
            = m_server ? ParseServerRead(m_pending, read) : ParseClientRead(m_pending, read);
        checkList(messages);
        for (const TPeerMessage& message : messages) {
            act(message);
            require(BoardIsOk(m_board));
        }
        checkCarry();
    }

private:
    // Undo keeps the boards before the last few half-moves, as the
    // snapshot file does; older ones are forgotten to keep runs fast.
    static constexpr std::size_t kKeptSnapshots = 16;

    void newGame()
    {
        InitBoard(m_board);
        m_moveNumber = 1;
        m_waitingForPeer = false;
        m_snapshots.clear();
    }

    void act(const TPeerMessage& message)
    {
        switch (message.Kind) {
        case TPeerMessageKind::Chat:
            break;
        case TPeerMessageKind::Move:
            applyPeerMove(message.Move);
            break;
        case TPeerMessageKind::NewGame:
            newGame();
            break;
        case TPeerMessageKind::ServerWhite:
            m_serverWhite = true;
            m_waitingForPeer = true;
            break;
        case TPeerMessageKind::ServerBlack:
            m_serverWhite = false;
            m_waitingForPeer = false;
            break;
        case TPeerMessageKind::Undo:
            if (!m_snapshots.empty()) {
                m_board = m_snapshots.back();
                m_snapshots.pop_back();
                --m_moveNumber;
                m_waitingForPeer = !m_waitingForPeer;
            }
            break;
        case TPeerMessageKind::BadNumber:
            // The window reports it and drops the rest of the read, which
            // checkList has seen the parser do already.
            break;
        case TPeerMessageKind::Reject:
        case TPeerMessageKind::TakeBack:
            require(false); // the plain parsers never make them
            break;
        }
    }

    void applyPeerMove(const TMove& move)
    {
        // One-character conversions only accept a digit.
        for (const std::int32_t v : {move.From.file, move.From.rank, move.To.file, move.To.rank})
            require(v >= 0 && v <= 9);
        if (m_snapshots.size() == kKeptSnapshots)
            m_snapshots.pop_front();
        m_snapshots.push_back(m_board);
        TTurnState turn;
        turn.MoveNumber = m_moveNumber;
        turn.WaitingForPeer = m_waitingForPeer;
        turn.FromPeer = true;
        const TMoveResult result = PlayMove(m_board, move, turn, m_letters);
        if (result.Refusal != TRefusal::None) {
            require(m_board == m_snapshots.back());
            m_snapshots.pop_back();
            return;
        }
        require(!result.Notation.empty());
        m_waitingForPeer = false;
        ++m_moveNumber;
    }

    void checkList(const QList<TPeerMessage>& messages) const
    {
        for (qsizetype i = 0; i < messages.size(); ++i) {
            const TPeerMessage& m = messages[i];
            const bool last = i == messages.size() - 1;
            switch (m.Kind) {
            case TPeerMessageKind::Chat:
                require(last && !m.Bytes.isEmpty() && m.Bytes[0] == '[');
                break;
            case TPeerMessageKind::BadNumber:
                require(last && m.Bytes.size() == kPeerMessageSize && m.Bytes[0] == '1');
                require((m.BadText.size() == 1 || m.BadText.size() == 2) && m.Bytes.contains(m.BadText));
                break;
            case TPeerMessageKind::Move:
                break;
            default:
                require(!m_server);
                break;
            }
        }
        if (m_server)
            require(messages.size() <= 1);
    }

    void checkCarry() const
    {
        if (m_pending.isEmpty())
            return;
        require(m_pending.size() < kPeerMessageSize && allDigits(m_pending));
        require(m_pending[0] == '1' || (!m_server && m_pending[0] == '2'));
    }

    const bool m_server;
    QByteArray m_pending;
    TBoard m_board;
    const TFileLetters m_letters = MakeFileLetters();
    std::int32_t m_moveNumber = 1;
    bool m_waitingForPeer = false;
    bool m_serverWhite = true;
    std::deque<TBoard> m_snapshots;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    TReceiver client(false);
    TReceiver server(true);
    ForEachRead(data, size, [&](const QByteArray& read) {
        client.receive(read);
        server.receive(read);
        return true;
    });
    return 0;
}
