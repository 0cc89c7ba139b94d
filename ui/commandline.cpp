// SPDX-License-Identifier: GPL-3.0-or-later

#include "ui/commandline.h"

#include "ui/application.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QUrl>

#include <cstdio>

namespace
{

// Qt's own options, which QApplication takes from the command line itself.
// --help leaves them out, --help-all lists them after the program's own.
struct TQtOption {
    const char* Name;
    const char* Value; // the value's name in the help; null for a flag
    const char* Description; // null: accepted, never listed
};

const TQtOption kQtOptions[] = {
    {"platform", "имя[:параметры]", "Модуль платформы Qt: xcb, wayland, offscreen и другие."},
    {"platformpluginpath", "папка", "Папка с модулями платформы."},
    {"platformtheme", "тема", "Тема платформы."},
    {"plugin", "модуль", "Дополнительный модуль Qt; можно указать несколько раз."},
    {"qmljsdebugger", "значение", "Включить отладчик QML/JS, например port:1234[,block]."},
    {"qwindowgeometry", "геометрия", "Размер и место главного окна в записи X11, например 100x100+50+50."},
    {"qwindowicon", "значок", "Значок окон по умолчанию."},
    {"qwindowtitle", "заголовок", "Заголовок первого окна."},
    {"session", "сеанс", "Имя сеанса, переданное менеджером сеансов."},
    {"display", "экран", "Экран X11 вместо заданного в $DISPLAY."},
    {"geometry", "геометрия", "То же, что --qwindowgeometry (X11)."},
    {"style", "стиль", "Стиль оформления Qt. Окна программы всё равно рисуются в стиле Fusion."},
    {"stylesheet", "файл", "Таблица стилей Qt из файла."},
    {"name", "имя", "Имя экземпляра программы для X11 (ICCCM 4.1.2.5)."},
    {"reverse", nullptr, "Расположить всё справа налево (для отладки)."},
    {"widgetcount", nullptr,
        "При выходе вывести число оставшихся виджетов и наибольшее число их за время работы."},
    {"nograb", nullptr, "Не захватывать мышь (удобно под отладчиком, X11)."},
    {"dograb", nullptr, "Захватывать мышь даже под отладчиком (X11)."},
    // Still taken from the command line, though Qt 6 no longer acts on it.
    {"sync", nullptr, nullptr},
};

// The program's options and Qt's, these listed only when `listQtOptions`.
void describeOptions(QCommandLineParser& parser, bool listQtOptions)
{
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    parser.setApplicationDescription(
        QStringLiteral("Бурмоны: доска для игры вдвоём, за одним компьютером или по сети."));
    parser.addHelpOption();
    parser.addVersionOption();
    parser.addOption(QCommandLineOption(QStringLiteral("invite"),
        QStringLiteral("Пригласить партнёра по коду, как «Файл → Пригласить по коду...», и вывести строку "
                       "«Код приглашения: …».")));
    parser.addOption(QCommandLineOption(QStringLiteral("join"),
        QStringLiteral("Подключиться по коду приглашения, как «Файл → Подключиться по коду...»."),
        QStringLiteral("код")));
    parser.addPositionalArgument(QStringLiteral("файл"),
        QStringLiteral("Запись партии, которую открыть, как «История → Открыть историю ходов...»."),
        QStringLiteral("[файл]"));
    for (const TQtOption& qt : kQtOptions) {
        QCommandLineOption option(QString::fromLatin1(qt.Name));
        if (qt.Value)
            option.setValueName(QString::fromUtf8(qt.Value));
        if (listQtOptions && qt.Description)
            option.setDescription(QString::fromUtf8(qt.Description));
        else
            option.setFlags(QCommandLineOption::HiddenFromHelp);
        parser.addOption(option);
    }
}

// Printed after the version line: whoever has a copy may learn from it alone
// what they may do with it.
const char kLicenceLines[] = "Лицензия: GPL-3.0-or-later (GNU GPL версии 3 или любой более поздней),\n"
                             "<https://www.gnu.org/licenses/gpl-3.0.html>.\n"
                             "Это свободная программа: её можно изменять и распространять на этих условиях.\n"
                             "Гарантий нет, насколько это допускает закон.\n";

void print(std::FILE* to, const QString& text)
{
    std::fputs(text.toLocal8Bit().constData(), to);
    std::fflush(to);
}

// A start that answers and ends with `status`.
TStartCheck ended(int status)
{
    TStartCheck check;
    check.run = false;
    check.exitCode = status;
    return check;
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
    describeOptions(parser, false);

    if (!parser.parse(QCoreApplication::arguments()) || parser.positionalArguments().size() > 1) {
        const QString error = parser.errorText().isEmpty()
            ? QStringLiteral("Можно открыть только одну запись партии, а не %1.")
                  .arg(parser.positionalArguments().size())
            : parser.errorText();
        print(stderr, error + QStringLiteral("\n\n") + parser.helpText());
        return ended(1);
    }
    // --help-all, which the parser adds beside --help, promises Qt's options
    // too. The parser would list them only beside a window's application,
    // which needs a display, so they are described here.
    if (parser.isSet(QStringLiteral("help-all"))) {
        QCommandLineParser all;
        describeOptions(all, true);
        print(stdout, all.helpText());
        return ended(0);
    }
    if (parser.isSet(QStringLiteral("help"))) {
        print(stdout, parser.helpText());
        return ended(0);
    }
    if (parser.isSet(QStringLiteral("version"))) {
        print(stdout,
            QCoreApplication::applicationName() + QLatin1Char(' ') + QCoreApplication::applicationVersion()
                + QLatin1Char('\n') + QString::fromUtf8(kLicenceLines));
        return ended(0);
    }
    TStartCheck start;
    start.invite = parser.isSet(QStringLiteral("invite"));
    start.joinCode = parser.value(QStringLiteral("join"));
    if (start.invite && parser.isSet(QStringLiteral("join"))) {
        print(stderr,
            QStringLiteral("Можно либо пригласить (--invite), либо подключиться (--join), но не то и другое "
                           "сразу.\n\n")
                + parser.helpText());
        return ended(1);
    }
    if (!parser.positionalArguments().isEmpty()) {
        // A launcher's %f is a path; a file URL is taken too.
        const QString named = parser.positionalArguments().constFirst();
        const QUrl url(named);
        start.recordFile = url.isLocalFile() ? url.toLocalFile() : named;
    }
    return start;
}
