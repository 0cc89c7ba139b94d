// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "files/replacefile.h"

#include <QString>
#include <QStringList>

#include <functional>

// Where the program keeps its files. A portable copy (run from a folder it
// was not installed in: the build tree, a folder the user unpacked it into)
// keeps them beside itself and in the working folder, as a program carried
// on a stick would: its games in "state" beside itself. An installed copy
// never writes into its own folder or any other folder of the system, as
// root or not: its settings go to the user's configuration folder, its
// games to the user's state folder, its snapshot file to the runtime
// folder (else the cache folder), and the save dialogs open in the user's
// documents (else home). A portable copy in a folder it can't write keeps
// its settings and games where an installed one does.
struct TPlaces {
    QString SettingsRead; // the settings file read at start
    QString SettingsWrite; // where the settings are written at the end
    QString SnapshotFolder; // where the snapshot file lives
    QString KeptGameFolder; // where the game in progress is kept
    QString SaveFolder; // where a save dialog first opens
};

// What the choice rests on: the folders of this run and of this user, and
// a test of whether a folder can be written (by creating a file there; it
// may create the folder first).
struct TPlaceFacts {
    bool Installed = false;
    QString ProgramFolder; // the executable's folder
    QString WorkingFolder; // empty when it was deleted under the program
    QString ConfigFolder; // the user's, for this program
    QString StateFolder; // the user's, for this program
    QString RuntimeFolder; // the user's, for this program; empty when there is none
    QString CacheFolder; // the user's, for this program
    QString DocumentsFolder; // the user's; empty when it does not exist
    QString HomeFolder;
    std::function<bool(const QString&)> Writable;
};

TPlaces ChoosePlaces(const TPlaceFacts& facts);

// The facts of this run, found one way whether the application object
// exists yet or not. `programFolder` empty: this program's own folder (as
// the system gives it) and the user's folders named after `programName`;
// otherwise a folder that stands for the program's, with "config" in it as
// the user's configuration folder, which is a portable copy (tests). The
// user's runtime and cache folders for the program are made when first
// probed; any other folder is taken as it is.
TPlaceFacts FactsOfThisRun(const QString& programFolder, const QString& programName);

// The user's state folder for this program: $XDG_STATE_HOME/Burmony, or
// ~/.local/state/Burmony when that is not set or not an absolute path.
QString UserStateFolder(const QString& xdgStateHome, const QString& homeFolder);

// Whether the executable in `programFolder` is an installed copy: one that
// runs from a folder the program is installed into (`installFolders`, as
// built). Folders are compared as the file system resolves them.
bool IsInstalledCopy(const QString& programFolder, const QStringList& installFolders);
// The same for the folders this build installs into.
bool IsInstalledCopy(const QString& programFolder);
