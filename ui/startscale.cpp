// SPDX-License-Identifier: GPL-3.0-or-later

#include "ui/startscale.h"

#include "files/inifile.h"
#include "files/places.h"
#include "files/settingsfile.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

namespace
{

// Finds the chosen scale and hands it to Qt through the environment. Both forms of ScaleAtStart
// gather facts about folders and leave it to scaleIn to pick the settings file and read the
// percentage. A TStartScale must then be made before the application object.
constexpr const char* kScaleVariable = "QT_SCALE_FACTOR";

int scaleIn(const TPlaceFacts& facts)
{
    return ReadScale(TIniFile::load(ChoosePlaces(facts).SettingsRead));
}

} // namespace

int ScaleAtStart(const char* argv0)
{
    // No application object yet: the program's folder and name as Qt will
    // give them once there is one.
    TPlaceFacts facts;
    // The link leads to the running binary itself, so the folder is right even when the program
    // was started through a symbolic link or found on PATH.
    facts.ProgramFolder = QFileInfo(QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath()).path();
    facts.Installed = IsInstalledCopy(
        facts.ProgramFolder, QString::fromUtf8(BURMONY_INSTALL_FOLDERS).split(QLatin1Char(':'), Qt::SkipEmptyParts));
    // The generic location has no program name in it, so the file name from argv0 is added.
    facts.ConfigFolder = QDir(QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation))
                             .filePath(QFileInfo(QString::fromLocal8Bit(argv0)).fileName());
    facts.Writable = FolderIsWritable;
    return scaleIn(facts);
}

int ScaleAtStart(const QString& programFolder)
{
    TPlaceFacts facts;
    facts.ProgramFolder = programFolder;
    facts.ConfigFolder = QDir(programFolder).filePath(QStringLiteral("config"));
    facts.Writable = FolderIsWritable;
    return scaleIn(facts);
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
