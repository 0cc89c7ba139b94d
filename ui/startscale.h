// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "files/inifile.h"
#include "files/places.h"

#include <QApplication>
#include <QByteArray>
#include <QSize>
#include <QString>

#include <optional>
#include <vector>

// The scale of the windows and their texts ("Настройки → Масштаб"). Qt
// draws a whole program larger by one factor, windows, texts, pictures,
// menus and dialogs alike, so the layout keeps its proportions; but it takes
// that factor only before the application object is made. So the settings
// file is read for it first, and a scale chosen in the menu takes effect at
// the next start.
//
// With no scale chosen, the window follows a large desktop font; and a
// scale whose window would not fit the screen gives way to the largest that
// does. The font and the screen are known only once an application object
// exists: the start makes one at the chosen scale (or at 100 %), looks, and
// when the scale must be another, makes it again before any window exists.

// How the windows of this start are scaled: the scale they are drawn at,
// the one that was wanted (the chosen one, else the one the desktop's font
// asks for), and whether the settings chose it.
struct TStartScaleChoice {
    int Percent = 100;
    int Wanted = 100;
    bool Chosen = false;
    bool operator==(const TStartScaleChoice&) const = default;
};

// The settings file as this start reads it, once, before the application
// object is made: where this copy keeps its files, and what the file holds.
// The scale is taken from it first, and the window goes on from it, with
// the scale the start settled on.
struct TStartSettings {
    TPlaces Places;
    TIniFile File;
    TStartScaleChoice Scale;
};

// `programFolder` and `programName` as FactsOfThisRun takes them. The scale
// is the chosen one, or 100 %, until the application is made.
TStartSettings ReadStartSettings(const QString& programFolder, const QString& programName);

// The scale the settings of a program in `programFolder` (tests) choose.
std::optional<int> ScaleAtStart(const QString& programFolder);

// A desktop font of at least this size (in points) is a large one.
inline constexpr qreal kLargeFontPoints = 16;
// The size a desktop's font has when nobody set one, as Qt's own default
// gives it: the window at 100 % is made for it.
inline constexpr qreal kDefaultFontPoints = 12;

// The scale a desktop font of `points` asks for when none is chosen: 100 %
// below kLargeFontPoints, otherwise the offered scale nearest to the font's
// size over kDefaultFontPoints, the smaller of two as near. So 16 pt gives
// 125 %, 17 to 21 pt 150 %, 22 pt and more 200 %; 14 or 15 pt, which would
// come nearer 125 % than 100 %, are not large and keep 100 %.
int ScaleForDesktopFont(qreal points);

// The scale a start draws its windows at: the chosen one, else the one the
// desktop's font asks for; when the main window would not fit, at that
// scale, in `available` (the screen's free area, in the desktop's own
// pixels: those of its own scale, before this program's), the largest
// offered scale below it at which it does, and 100 % when none does.
// `available` empty: the screen is not known, and nothing is fitted.
TStartScaleChoice ChooseStartScale(std::optional<int> chosen, qreal fontPoints, QSize available);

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

// The application object of a start, at the scale the start settles on
// (ChooseStartScale, from the platform's general font and the free area of
// the primary screen). It is made at the chosen scale, or at 100 %, and
// made again, before any window exists, only when the scale must be
// another; the desktop's start-up notice is handed on to the second, so
// that the launcher's busy pointer still ends when the window shows.
class TScaledApplication
{
public:
    // `argc` and `argv` as main has them; `chosen`: the settings' scale.
    TScaledApplication(int argc, char** argv, std::optional<int> chosen);
    ~TScaledApplication();
    TScaledApplication(const TScaledApplication&) = delete;
    TScaledApplication& operator=(const TScaledApplication&) = delete;

    QApplication& app() { return *m_app; }
    const TStartScaleChoice& scale() const { return m_choice; }

private:
    void make(int percent);

    std::vector<char*> m_given;
    std::vector<char*> m_arguments;
    int m_argc = 0;
    std::optional<QApplication> m_app;
    TStartScaleChoice m_choice;
};
