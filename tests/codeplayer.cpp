// SPDX-License-Identifier: GPL-3.0-or-later

// One player of a game by invitation code, for the lab of tests/natlab.sh:
// the program's own windows (offscreen), its settings file sending meetings
// to the lab's meeting point, and the game played by clicks on the board.
// The host invites and writes each code it is given to a file, a line each;
// the guest joins by the first. White plays e2-e4, Black answers e7-e5,
// then the connection is cut from outside (the guest says "moved" and the
// lab cuts its home off); both sides see the end, the host invites again,
// the guest joins by the second code once the lab has let its home back,
// the game goes on where it stood, and White plays d2-d4. Lines on
// standard output, MS counted from the start:
//   code CODE          (host, each code)
//   met direct|relayed MS
//   crossed N MS       (the half-move N came from the peer)
//   moved              (guest: its half-move made; the lab may cut now)
//   lost MS            (the connection ended)
//   continued MS       (guest: the game handed over again)
//   record TEXT        (the move record at the end)
//   box TEXT           (a message box the program showed)
// Exit status 0 when the game went through, 1 otherwise.
//
// codeplayer host|guest --code-file FILE --meeting LIST [--stun LIST]
//   [--turn RELAY]
#include "tests/formfixture.h"
#include "tests/windowhelpers.h"
#include "ui/invitecodedialog.h"

#include <QAction>
#include <QCommandLineParser>
#include <QElapsedTimer>
#include <QFile>
#include <QLineEdit>
#include <QTest>
#include <QTimer>

#include <cstdio>

namespace
{

QElapsedTimer g_clock;

void say(const QString& line)
{
    std::printf("%s\n", line.toUtf8().constData());
    std::fflush(stdout);
}

QString ms()
{
    return QString::number(g_clock.elapsed());
}

QStringList codesIn(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

QString metLine(const TForm1& form)
{
    const QStringList met = notices(form).filter(QStringLiteral("Партнёр найден по коду"));
    if (met.isEmpty())
        return {};
    return met.last().contains(QStringLiteral("ретранслятор")) ? QStringLiteral("relayed") : QStringLiteral("direct");
}

bool waitFor(const std::function<bool()>& done, int ms)
{
    return QTest::qWaitFor(done, ms);
}

bool secured(const TForm1& form)
{
    return form.NetPlay->state() != TNetState::Local && form.NetPlay->secured();
}

bool waitMoves(TForm1& form, int moveNumber)
{
    if (!waitFor([&] { return form.GameState.MoveNumber == moveNumber; }, 20000))
        return false;
    say(QStringLiteral("crossed %1 %2").arg(moveNumber - 1).arg(ms()));
    return true;
}

QString recordText(const TForm1& form)
{
    QStringList rows;
    for (const QStringList& row : rowsOf(form.MoveRecord))
        rows << row.join(QLatin1Char(' '));
    return rows.join(QStringLiteral(" | "));
}

bool host(TForm1& form, const QString& codeFile)
{
    QString written;
    // Each new code goes to the file as soon as the chat shows it.
    auto writeCodes = [&] {
        const QString code = lastInvitationCode(form);
        if (code.isEmpty() || code == written)
            return;
        written = code;
        QFile file(codeFile);
        if (file.open(QIODevice::Append))
            file.write(code.toUtf8() + '\n');
        say(QStringLiteral("code ") + code);
        if (auto* shown = form.findChild<TInviteCodeDialog*>())
            shown->accept();
    };
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, writeCodes);
    watch.start(50);

    form.InviteByCode->trigger();
    if (!waitFor([&] { return secured(form); }, 60000))
        return false;
    say(QStringLiteral("met %1 %2").arg(metLine(form), ms()));
    QTest::qWait(300); // past the pause that ends a game handed over
    playMove(form, "e2", "e4");
    if (!waitMoves(form, 3))
        return false;
    if (!waitFor([&] { return !secured(form); }, 60000))
        return false;
    say(QStringLiteral("lost ") + ms());
    if (!waitFor([&] { return secured(form); }, 90000))
        return false;
    say(QStringLiteral("met %1 %2").arg(metLine(form), ms()));
    QTest::qWait(300);
    playMove(form, "d2", "d4");
    if (!waitFor([&] { return form.GameState.MoveNumber == 4; }, 5000))
        return false;
    // The guest has the half-move once it says so; the host stays until
    // then, or the stream would end under it.
    QTest::qWait(3000);
    return true;
}

bool guest(TForm1& form, const QString& codeFile)
{
    if (!waitFor([&] { return !codesIn(codeFile).isEmpty(); }, 30000))
        return false;
    form.joinByCode(codesIn(codeFile).first());
    if (!waitFor([&] { return secured(form); }, 60000))
        return false;
    say(QStringLiteral("met %1 %2").arg(metLine(form), ms()));
    if (!waitMoves(form, 2))
        return false;
    playMove(form, "e7", "e5");
    if (form.GameState.MoveNumber != 3)
        return false;
    QTest::qWait(500); // for the half-move to reach the host before the cut
    say(QStringLiteral("moved"));
    if (!waitFor([&] { return !secured(form); }, 60000))
        return false;
    say(QStringLiteral("lost ") + ms());
    if (!waitFor([&] { return codesIn(codeFile).size() >= 2; }, 60000))
        return false;
    // The lab lets the home back once the host has its new code.
    QTest::qWait(1000);
    form.joinByCode(codesIn(codeFile).at(1));
    if (!waitFor([&] { return secured(form); }, 60000))
        return false;
    say(QStringLiteral("met %1 %2").arg(metLine(form), ms()));
    if (!waitFor([&] { return !notices(form).filter(QStringLiteral("] Партия продолжена: ")).isEmpty(); }, 10000))
        return false;
    say(QStringLiteral("continued ") + ms());
    return waitMoves(form, 4);
}

} // namespace

int main(int argc, char** argv)
{
    QApplication application(argc, argv);
    configureTestApplication();
    g_clock.start();
    QCommandLineParser parser;
    parser.addPositionalArgument(QStringLiteral("role"), QStringLiteral("host or guest"));
    const QCommandLineOption codeFile(QStringLiteral("code-file"), {}, QStringLiteral("file"));
    const QCommandLineOption meeting(QStringLiteral("meeting"), {}, QStringLiteral("list"));
    const QCommandLineOption stun(QStringLiteral("stun"), {}, QStringLiteral("list"));
    const QCommandLineOption turn(QStringLiteral("turn"), {}, QStringLiteral("relay"));
    parser.addOptions({codeFile, meeting, stun, turn});
    parser.process(application);
    const QStringList roles = parser.positionalArguments();
    if (roles.size() != 1 || !parser.isSet(codeFile) || !parser.isSet(meeting))
        parser.showHelp(2);

    const QByteArray settings = QStringLiteral("[Internet]\nMeeting=%1\nStun=%2\nTurn=%3\n")
                                    .arg(parser.value(meeting), parser.value(stun), parser.value(turn))
                                    .toUtf8();
    FormFixture fixture([&](const QString& folder) {
        QFile ini(folder + QStringLiteral("/Burmony.ini"));
        if (ini.open(QIODevice::WriteOnly))
            ini.write(settings);
    });
    setMessageSink([](MessageKind, const QString& text) { say(QStringLiteral("box ") + text); });
    TForm1& form = fixture.form();
    const bool played = roles.first() == QLatin1String("host") ? host(form, parser.value(codeFile))
                                                                 : guest(form, parser.value(codeFile));
    say(QStringLiteral("record ") + recordText(form));
    return played ? 0 : 1;
}
