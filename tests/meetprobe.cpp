// SPDX-License-Identifier: GPL-3.0-or-later

// One side of a meeting by code, for the lab of tests/natlab.sh: as host it
// invites and writes the code, as guest it joins by one; once the stream is
// up both send a block of bytes, read the other's, and say how they met and
// how long it took. Lines on standard output:
//   code CODE                      (host)
//   met direct|relayed PEER MS     (the stream is up, MS after start)
//   exchanged BYTES                (both ways, whole and in order)
//   failed REASON MS
// Exit status 0 once exchanged, 1 on any failure.
//
// meetprobe invite|join CODE [--meeting LIST] [--stun LIST] [--turn RELAY]
//   [--lifetime S] [--host-wait MS] [--ttl N] [--host-opening MS]
//   [--guest-opening MS] [--check-delay MS] [--code-file FILE] [--block BYTES]
#include "net/invitation.h"
#include "net/invitecode.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QFile>
#include <QTimer>

#include <cstdio>

namespace
{

// The block each side sends: by default one segment of the stream, as a
// game's messages are; --block sends more.
qsizetype g_blockBytes = 1024;

// The words are the enumerators' own spellings, so a script can match them after "failed". A value
// outside the listed cases falls through to "?".
const char* failureWord(TInvitationFailure failure)
{
    switch (failure) {
    case TInvitationFailure::UnknownCode:
        return "UnknownCode";
    case TInvitationFailure::Expired:
        return "Expired";
    case TInvitationFailure::MeetingPointUnreachable:
        return "MeetingPointUnreachable";
    case TInvitationFailure::NoStunAnswer:
        return "NoStunAnswer";
    case TInvitationFailure::BothChangePorts:
        return "BothChangePorts";
    case TInvitationFailure::RelayRefused:
        return "RelayRefused";
    case TInvitationFailure::NoPath:
        return "NoPath";
    case TInvitationFailure::NoMemory:
        return "NoMemory";
    }
    return "?";
}

// Flushed after each line, since standard output to a pipe or a file is buffered in blocks and a
// script waiting for the code would not see it in time.
void say(const QString& line)
{
    std::printf("%s\n", qPrintable(line));
    std::fflush(stdout);
}

// A run of 61 successive byte values starting at `side`, repeated: for 'A' (65) byte 60 is 125,
// byte 61 is 65 again and byte 1023 is 65 + 47 = 112. The period doesn't divide the default 1024,
// so bytes lost or swapped in the middle show up in the comparison.
QByteArray block(char side)
{
    QByteArray bytes(g_blockBytes, '\0');
    for (qsizetype i = 0; i < bytes.size(); ++i)
        bytes[i] = char(side + i % 61);
    return bytes;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    parser.addPositionalArgument(QStringLiteral("role"), QStringLiteral("invite or join"));
    parser.addPositionalArgument(QStringLiteral("code"), QStringLiteral("the code to join"));
    const QCommandLineOption meeting(QStringLiteral("meeting"), QStringLiteral("bootstrap nodes"), QStringLiteral("list"));
    const QCommandLineOption stun(QStringLiteral("stun"), QStringLiteral("STUN servers"), QStringLiteral("list"));
    const QCommandLineOption turn(QStringLiteral("turn"), QStringLiteral("relay"), QStringLiteral("relay"));
    const QCommandLineOption lifetime(QStringLiteral("lifetime"), QStringLiteral("record lifetime"), QStringLiteral("s"));
    const QCommandLineOption hostWait(QStringLiteral("host-wait"), QStringLiteral("guest's wait"), QStringLiteral("ms"));
    const QCommandLineOption ttl(QStringLiteral("ttl"), QStringLiteral("opening TTL"), QStringLiteral("n"));
    const QCommandLineOption hostOpening(QStringLiteral("host-opening"), QStringLiteral("host's low TTL"), QStringLiteral("ms"));
    const QCommandLineOption guestOpening(QStringLiteral("guest-opening"), QStringLiteral("guest's low TTL"), QStringLiteral("ms"));
    const QCommandLineOption checkDelay(QStringLiteral("check-delay"), QStringLiteral("guest's delay"), QStringLiteral("ms"));
    const QCommandLineOption codeFile(QStringLiteral("code-file"), QStringLiteral("where the code goes"), QStringLiteral("file"));
    const QCommandLineOption blockSize(QStringLiteral("block"), QStringLiteral("bytes each side sends"), QStringLiteral("n"));
    parser.addOptions({meeting, stun, turn, lifetime, hostWait, ttl, hostOpening, guestOpening, checkDelay, codeFile, blockSize});
    parser.process(app);
    const QStringList positional = parser.positionalArguments();
    const bool host = !positional.isEmpty() && positional[0] == QLatin1String("invite");
    // Joining takes exactly one code; after "invite" further words are ignored. Wrong usage exits
    // with 2, apart from the 1 of a failed meeting.
    if (positional.isEmpty() || (!host && (positional[0] != QLatin1String("join") || positional.size() != 2))) {
        std::fprintf(stderr, "usage: meetprobe invite|join CODE [options]\n");
        return 2;
    }

    // Must come before `expected` is built below, and both sides need the same size, as each waits
    // for its own count of bytes. Text that isn't a number reads as 0 and is raised to 1.
    if (parser.isSet(blockSize))
        g_blockBytes = qMax(1, parser.value(blockSize).toInt());
    TInvitationSettings settings;
    // A list that doesn't parse becomes an empty one, with no message.
    settings.MeetingNodes = ParseHostPortList(parser.value(meeting), kDefaultMeetingPort).value_or(QList<THostPort>());
    settings.Stun = ParseHostPortList(parser.value(stun), kDefaultStunPort).value_or(QList<THostPort>());
    if (parser.isSet(turn))
        settings.Relay = ParseRelayServer(parser.value(turn));
    // From here on only the options given overwrite a setting; the others keep what
    // TInvitationSettings starts with.
    if (parser.isSet(lifetime))
        settings.LifetimeSeconds = parser.value(lifetime).toInt();
    if (parser.isSet(hostWait))
        settings.HostWaitMs = parser.value(hostWait).toInt();
    if (parser.isSet(ttl))
        settings.OpeningTtl = parser.value(ttl).toInt();
    if (parser.isSet(hostOpening))
        settings.HostOpeningMs = parser.value(hostOpening).toInt();
    if (parser.isSet(guestOpening))
        settings.GuestOpeningMs = parser.value(guestOpening).toInt();
    if (parser.isSet(checkDelay))
        settings.GuestCheckDelayMs = parser.value(checkDelay).toInt();

    TInvitation* invitation = nullptr;
    if (host) {
        invitation = TInvitation::invite(settings, &app);
        say(QStringLiteral("code ") + invitation->code());
        // The file is closed at the end of this block, so the code is written out before start()
        // is called.
        if (parser.isSet(codeFile)) {
            QFile file(parser.value(codeFile));
            if (file.open(QIODevice::WriteOnly))
                file.write(invitation->code().toUtf8() + '\n');
        }
    } else {
        const std::optional<QString> code = ParseInviteCode(positional[1]);
        // The event loop isn't running yet, so this returns from main instead of calling exit();
        // with no invitation there is no elapsed time either, hence the 0.
        if (!code) {
            say(QStringLiteral("failed NotACode 0"));
            return 1;
        }
        invitation = TInvitation::join(*code, settings, &app);
    }

    // Failure until the exchange is complete. This and the locals below are captured by reference
    // in the handlers, so they must outlive exec().
    int status = 1;
    TIceStream* stream = nullptr;
    QByteArray received;
    bool sentMark = false;
    const char mine = host ? 'A' : 'a';
    // The two sides start from different letters, so a side that got its own block back would not
    // take it for the peer's.
    const QByteArray expected = block(host ? 'a' : 'A');
    QTimer giveUp;
    giveUp.setSingleShot(true);
    QObject::connect(&giveUp, &QTimer::timeout, &app, [] {
        say(QStringLiteral("failed Exchange 0"));
        QCoreApplication::exit(1);
    });
    QObject::connect(invitation, &TInvitation::waiting, &app, [] { say(QStringLiteral("waiting")); });
    QObject::connect(invitation, &TInvitation::failed, &app, [invitation](TInvitationFailure failure) {
        say(QStringLiteral("failed %1 %2").arg(QLatin1String(failureWord(failure))).arg(invitation->elapsedMs()));
        QCoreApplication::exit(1);
    });
    QObject::connect(invitation, &TInvitation::met, &app, [&] {
        say(QStringLiteral("met %1 %2 %3")
                .arg(invitation->path() == TIcePath::Relayed ? QStringLiteral("relayed") : QStringLiteral("direct"),
                    invitation->peerAddress())
                .arg(invitation->elapsedMs()));
        stream = invitation->takeStream();
        // This handler runs long after the enclosing one has returned: it may refer to main's
        // locals, but not to any declared inside the enclosing handler.
        QObject::connect(stream, &TByteStream::bytesRead, &app, [&](const QByteArray& bytes) {
            // Bytes may come in pieces of any size, so they are gathered first. With 1024
            // expected, pieces of 1000 and 25 do nothing at first, then pass both checks below in
            // one call.
            received += bytes;
            // The block, then one byte that says the peer has read ours.
            if (received.size() >= g_blockBytes && !sentMark) {
                // Only the block is compared, as the peer's mark may have come along with it.
                if (received.left(g_blockBytes) != expected) {
                    qsizetype at = 0;
                    while (at < g_blockBytes && received[at] == expected[at])
                        ++at;
                    say(QStringLiteral("failed Garbled 0 at %1 of %2: %3 for %4")
                            .arg(at)
                            .arg(received.size())
                            .arg(QString::fromLatin1(received.mid(at, 8).toHex()),
                                QString::fromLatin1(expected.mid(at, 8).toHex())));
                    QCoreApplication::exit(1);
                    // exit() only asks the event loop to stop; without the return the mark would
                    // still go out for a garbled block.
                    return;
                }
                // '!' is 33, below every value in either block, so it can't be mistaken for part
                // of one.
                stream->send("!");
                sentMark = true;
            }
            if (received.size() == g_blockBytes + 1 && received.endsWith('!')) {
                say(QStringLiteral("exchanged %1").arg(g_blockBytes));
                // Set before the pause, so that a peer who closes first during that second isn't
                // reported as a failure by the `ended` handler.
                status = 0;
                // A moment for the last byte to reach the peer.
                QTimer::singleShot(1000, &app, [] { QCoreApplication::exit(0); });
            }
        });
        // Goes to standard error, leaving standard output to the lines listed at the top, and
        // doesn't stop the run by itself.
        QObject::connect(stream, &TByteStream::broken, &app, [](const QString& text) {
            std::fprintf(stderr, "broken: %s\n", qPrintable(text));
        });
        QObject::connect(stream, &TByteStream::ended, &app, [&] {
            if (status != 0) {
                say(QStringLiteral("failed Ended 0"));
                QCoreApplication::exit(1);
            }
        });
        stream->send(block(mine));
        // Counted from the meeting, so it bounds the exchange alone and not the time spent finding
        // the peer.
        giveUp.start(20000);
    });
    // Started only once the handlers are connected, so none of its signals can be missed.
    invitation->start();
    const int result = QCoreApplication::exec();
    if (stream)
        stream->close();
    delete stream;
    // A loop that ended with 0 still yields 1 unless the exchange was completed.
    return result == 0 ? status : result;
}
