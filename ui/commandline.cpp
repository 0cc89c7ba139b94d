#include "ui/commandline.h"

#include "ui/application.h"

#include <QCommandLineParser>
#include <QCoreApplication>

#include <cstdio>

namespace
{

// Qt's own options, which QApplication takes from the command line itself.
const char* const kQtOptionsWithValue[]
    = {"platform", "platformpluginpath", "platformtheme", "plugin", "qmljsdebugger", "qwindowgeometry",
        "qwindowicon", "qwindowtitle", "session", "display", "geometry", "style", "stylesheet", "name"};
const char* const kQtFlags[] = {"reverse", "widgetcount", "nograb", "dograb", "sync"};

void print(std::FILE* to, const QString& text)
{
    std::fputs(text.toLocal8Bit().constData(), to);
    std::fflush(to);
}

} // namespace

TStartCheck checkCommandLine(int argc, char** argv)
{
    if (argc <= 1)
        return {};
    // A core application reads the arguments and the translations without
    // touching the display; the window's application comes after it.
    QCoreApplication core(argc, argv);
    installQtTranslations(core);

    QCommandLineParser parser;
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    parser.setApplicationDescription(
        QStringLiteral("Бурмоны: доска для игры вдвоём, за одним компьютером или по сети."));
    const QCommandLineOption help = parser.addHelpOption();
    const QCommandLineOption version = parser.addVersionOption();
    for (const char* name : kQtOptionsWithValue) {
        QCommandLineOption option(QString::fromLatin1(name), QString(), QStringLiteral("value"));
        option.setFlags(QCommandLineOption::HiddenFromHelp);
        parser.addOption(option);
    }
    for (const char* name : kQtFlags) {
        QCommandLineOption option(QString::fromLatin1(name));
        option.setFlags(QCommandLineOption::HiddenFromHelp);
        parser.addOption(option);
    }

    if (!parser.parse(QCoreApplication::arguments()) || !parser.positionalArguments().isEmpty()) {
        const QString error = parser.errorText().isEmpty()
            ? QCoreApplication::translate("QCommandLineParser", "Unknown option '%1'.")
                  .arg(parser.positionalArguments().value(0))
            : parser.errorText();
        print(stderr, error + QStringLiteral("\n\n") + parser.helpText());
        return {false, 1};
    }
    // --help-all, which the parser adds beside --help, shows the same.
    if (parser.isSet(help) || parser.isSet(QStringLiteral("help-all"))) {
        print(stdout, parser.helpText());
        return {false, 0};
    }
    if (parser.isSet(version)) {
        print(stdout,
            QCoreApplication::applicationName() + QLatin1Char(' ') + QCoreApplication::applicationVersion()
                + QLatin1Char('\n'));
        return {false, 0};
    }
    return {};
}
