// SPDX-License-Identifier: GPL-3.0-or-later

#include "ui/startscale.h"

#include "files/settingsfile.h"

namespace
{

constexpr const char* kScaleVariable = "QT_SCALE_FACTOR";

} // namespace

TStartSettings ReadStartSettings(const QString& programFolder, const QString& programName)
{
    TStartSettings start;
    start.Places = ChoosePlaces(FactsOfThisRun(programFolder, programName));
    start.File = TIniFile::load(start.Places.SettingsRead);
    return start;
}

int ScaleAtStart(const QString& programFolder)
{
    return ReadScale(ReadStartSettings(programFolder, QStringLiteral("Burmony")).File);
}

TStartScale::TStartScale(int percent)
    : m_had(qEnvironmentVariableIsSet(kScaleVariable))
    , m_old(qgetenv(kScaleVariable))
{
    if (percent == 100)
        return;
    double desktop = 1.0;
    bool ok = false;
    if (const double set = m_old.toDouble(&ok); m_had && ok && set > 0)
        desktop = set;
    qputenv(kScaleVariable, QByteArray::number(desktop * percent / 100.0));
}

TStartScale::~TStartScale()
{
    if (m_had)
        qputenv(kScaleVariable, m_old);
    else
        qunsetenv(kScaleVariable);
}
