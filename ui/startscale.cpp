// SPDX-License-Identifier: GPL-3.0-or-later

#include "ui/startscale.h"

#include "files/settingsfile.h"
#include "ui/geometry.h"

#include <QFontDatabase>
#include <QScreen>

#include <cmath>
#include <iterator>

namespace
{

// Finds the chosen scale and hands it to Qt through the environment. Both forms of ScaleAtStart
// gather facts about folders and leave it to scaleIn to pick the settings file and read the
// percentage. A TStartScale must then be made before the application object.
constexpr const char* kScaleVariable = "QT_SCALE_FACTOR";

// What the desktop hands the first window of a start to end its start-up
// notice (X11, Wayland). The platform takes it from the environment as the
// application is made, and leaves it out for programs started later.
constexpr const char* kStartupVariables[] = {"DESKTOP_STARTUP_ID", "XDG_ACTIVATION_TOKEN"};

// Whether the main window, frame included, fits `available` at `percent`.
bool fitsAt(int percent, QSize available)
{
    return kWindowOuterWidth * percent <= available.width() * 100
        && kWindowOuterHeight * percent <= available.height() * 100;
}

// The platform's general font in points: the desktop's font, as its theme
// (qt6ct, KDE, GNOME's settings through GTK) gives it to Qt.
qreal desktopFontPoints()
{
    const QFont font = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
    if (font.pointSizeF() > 0)
        return font.pointSizeF();
    const QScreen* screen = QGuiApplication::primaryScreen();
    if (font.pixelSize() > 0 && screen)
        return font.pixelSize() * 72.0 / screen->logicalDotsPerInchY();
    return 0;
}

} // namespace

TStartSettings ReadStartSettings(const QString& programFolder, const QString& programName)
{
    TStartSettings start;
    start.Places = ChoosePlaces(FactsOfThisRun(programFolder, programName));
    start.File = TIniFile::load(start.Places.SettingsRead);
    const std::optional<int> chosen = ReadScale(start.File);
    start.Scale = {chosen.value_or(100), chosen.value_or(100), chosen.has_value()};
    return start;
}

std::optional<int> ScaleAtStart(const QString& programFolder)
{
    return ReadScale(ReadStartSettings(programFolder, QStringLiteral("Burmony")).File);
}

int ScaleForDesktopFont(qreal points)
{
    if (!(points >= kLargeFontPoints))
        return 100;
    const qreal wanted = 100 * points / kDefaultFontPoints;
    int nearest = 100;
    for (int percent : kScales)
        if (std::abs(percent - wanted) < std::abs(nearest - wanted))
            nearest = percent;
    return nearest;
}

TStartScaleChoice ChooseStartScale(std::optional<int> chosen, qreal fontPoints, QSize available)
{
    TStartScaleChoice choice;
    choice.Chosen = chosen.has_value();
    choice.Wanted = chosen ? *chosen : ScaleForDesktopFont(fontPoints);
    choice.Percent = 100;
    for (auto it = std::rbegin(kScales); it != std::rend(kScales); ++it)
        if (*it <= choice.Wanted && (available.isEmpty() || fitsAt(*it, available))) {
            choice.Percent = *it;
            break;
        }
    return choice;
}

TStartScale::TStartScale(int percent)
    : m_had(qEnvironmentVariableIsSet(kScaleVariable))
    , m_old(qgetenv(kScaleVariable))
{
    if (percent == 100)
        return;
    double desktop = 1.0;
    bool ok = false;
    // A value that is unset, unreadable, zero or negative counts as 1. A desktop factor of 1.5
    // with 120 percent chosen gives 1.8.
    if (const double set = m_old.toDouble(&ok); m_had && ok && set > 0)
        desktop = set;
    qputenv(kScaleVariable, QByteArray::number(desktop * percent / 100.0));
}

TStartScale::~TStartScale()
{
    // m_had tells a variable that was set but empty from one that was absent; m_old is empty for
    // both.
    if (m_had)
        qputenv(kScaleVariable, m_old);
    else
        qunsetenv(kScaleVariable);
}

TScaledApplication::TScaledApplication(int argc, char** argv, std::optional<int> chosen)
    : m_given(argv, argv + argc)
{
    m_given.push_back(nullptr);
    std::vector<std::optional<QByteArray>> startup;
    for (const char* name : kStartupVariables)
        startup.push_back(qEnvironmentVariableIsSet(name) ? std::optional(qgetenv(name)) : std::nullopt);
    const int first = chosen.value_or(100);
    make(first);
    QSize available;
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        // In the desktop's own pixels: the screen as this scale sees it,
        // times this scale.
        const QSize seen = screen->availableGeometry().size();
        available = QSize(qRound(seen.width() * first / 100.0), qRound(seen.height() * first / 100.0));
    }
    m_choice = ChooseStartScale(chosen, desktopFontPoints(), available);
    if (m_choice.Percent == first)
        return;
    m_app.reset();
    for (std::size_t i = 0; i < startup.size(); ++i)
        if (startup[i])
            qputenv(kStartupVariables[i], *startup[i]);
    make(m_choice.Percent);
}

TScaledApplication::~TScaledApplication() = default;

// Each application gets the arguments as main had them: the one before took
// Qt's own out of its copy.
void TScaledApplication::make(int percent)
{
    TStartScale scale(percent);
    m_arguments = m_given;
    m_argc = int(m_arguments.size()) - 1;
    m_app.emplace(m_argc, m_arguments.data());
}
