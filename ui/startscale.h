// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "files/inifile.h"
#include "files/places.h"

#include <QByteArray>
#include <QString>

// The scale of the windows and their texts ("Настройки → Масштаб"). Qt
// draws a whole program larger by one factor, windows, texts, pictures,
// menus and dialogs alike, so the layout keeps its proportions; but it takes
// that factor only before the application object is made. So the settings
// file is read for it first, and a scale chosen in the menu takes effect at
// the next start.

// The settings file as this start reads it, once, before the application
// object is made: where this copy keeps its files, and what the file holds.
// The scale is taken from it first, and the window goes on from it.
struct TStartSettings {
    TPlaces Places;
    TIniFile File;
};

// `programFolder` and `programName` as FactsOfThisRun takes them.
TStartSettings ReadStartSettings(const QString& programFolder, const QString& programName);

// The scale the settings of a program in `programFolder` (tests) choose.
int ScaleAtStart(const QString& programFolder);

// Qt's scale for the application about to be made: the desktop's own (a
// QT_SCALE_FACTOR the user set) times the chosen one. When this goes, the
// variable is as it was, so that programs started from here (a browser for
// a link) get the desktop's scale and not this one's.
class TStartScale
{
public:
    explicit TStartScale(int percent);
    ~TStartScale();
    TStartScale(const TStartScale&) = delete;
    TStartScale& operator=(const TStartScale&) = delete;

private:
    bool m_had = false;
    QByteArray m_old;
};
