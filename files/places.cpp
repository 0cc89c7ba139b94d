// SPDX-License-Identifier: GPL-3.0-or-later

#include "files/places.h"

#include "files/settingsfile.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

namespace
{

// Decides which folders a run uses, in two steps. FactsOfThisRun asks the system for the user's
// and the program's folders and settles, through IsInstalledCopy, whether the copy is installed;
// ChoosePlaces then picks from those facts alone. Its choice rests on the Writable test, which
// creates files and sometimes folders, so choosing can touch the disk.
QString settingsIn(const QString& folder)
{
    return QDir(folder).filePath(QStringLiteral("Burmony.ini"));
}

// The first of the folders that can be written; the last one when none can.
QString firstWritable(const QStringList& folders, const std::function<bool(const QString&)>& writable)
{
    for (const QString& folder : folders)
        if (!folder.isEmpty() && writable(folder))
            return folder;
    // constLast must not be called on an empty list. Callers put the folder they want as a last
    // resort at the end.
    return folders.isEmpty() ? QString() : folders.constLast();
}

QString resolved(const QString& folder)
{
    // The canonical path is empty for a folder that does not exist. Its cleaned absolute path is
    // used then, so that such a folder can still be compared.
    const QString canonical = QFileInfo(folder).canonicalFilePath();
    return canonical.isEmpty() ? QDir::cleanPath(QDir(folder).absolutePath()) : canonical;
}

} // namespace

TPlaces ChoosePlaces(const TPlaceFacts& facts)
{
    TPlaces places;
    // This branch returns before the program's folder is probed, so an installed copy makes no
    // test file there.
    if (facts.Installed) {
        places.SettingsRead = places.SettingsWrite = settingsIn(facts.ConfigFolder);
        places.SnapshotFolder = firstWritable({facts.RuntimeFolder, facts.CacheFolder}, facts.Writable);
        places.KeptGameFolder = facts.StateFolder;
        places.SaveFolder = facts.DocumentsFolder.isEmpty() ? facts.HomeFolder : facts.DocumentsFolder;
        return places;
    }
    // Whether the program's folder can be written is found out once and
    // serves both the reading and the writing.
    const bool besideProgram = facts.Writable(facts.ProgramFolder);
    // Ignores the folder it is asked about and repeats the answer for the program's folder, so the
    // test file is not made again for each path.
    const auto decided = [besideProgram](const QString&) { return besideProgram; };
    places.SettingsRead = SettingsReadPath(facts.ProgramFolder, facts.ConfigFolder, decided);
    places.SettingsWrite = SettingsWritePath(facts.ProgramFolder, facts.ConfigFolder, decided);
    places.KeptGameFolder
        = besideProgram ? QDir(facts.ProgramFolder).filePath(QStringLiteral("state")) : facts.StateFolder;
    // A working folder that can't be written (a read-only one, "/" for a
    // user, or one deleted under the program) sends the snapshot to the
    // runtime or cache folder; with neither, it stays there and every step
    // with the file reports its failure.
    places.SnapshotFolder = firstWritable(
        {facts.WorkingFolder, facts.RuntimeFolder, facts.CacheFolder, facts.WorkingFolder}, facts.Writable);
    places.SaveFolder = facts.ProgramFolder;
    return places;
}

bool IsInstalledCopy(const QString& programFolder, const QStringList& installFolders)
{
    const QString here = resolved(programFolder);
    // An empty entry has to be skipped, since it would resolve to the working folder and could
    // match by accident.
    for (const QString& folder : installFolders)
        if (!folder.isEmpty() && resolved(folder) == here)
            return true;
    return false;
}

bool IsInstalledCopy(const QString& programFolder)
{
    // The built-in list is separated by colons, and doubled or trailing ones add no folder.
    return IsInstalledCopy(
        programFolder, QString::fromUtf8(BURMONY_INSTALL_FOLDERS).split(QLatin1Char(':'), Qt::SkipEmptyParts));
}

QString UserStateFolder(const QString& xdgStateHome, const QString& homeFolder)
{
    // With "/data/st" the result is "/data/st/Burmony"; with the relative "st" and home "/home/u"
    // it is "/home/u/.local/state/Burmony".
    const QString base = xdgStateHome.isEmpty() || QDir::isRelativePath(xdgStateHome)
        ? QDir(homeFolder).filePath(QStringLiteral(".local/state"))
        : xdgStateHome;
    return QDir(base).filePath(QStringLiteral("Burmony"));
}

TPlaceFacts FactsOfThisRun(const QString& programFolder, const QString& programName)
{
    const bool ownFolder = programFolder.isEmpty();
    const auto userFolder = [&programName](QStandardPaths::StandardLocation location) {
        // The generic locations hold no application name, so the result does not depend on an
        // application object; the name is added by hand.
        return QDir(QStandardPaths::writableLocation(location)).filePath(programName);
    };
    TPlaceFacts facts;
    // The link leads to the running executable, and path() takes its folder.
    // QCoreApplication::applicationDirPath would need the application object first.
    facts.ProgramFolder = ownFolder
        ? QFileInfo(QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath()).path()
        : programFolder;
    // A folder given by the caller is never looked up among the install folders.
    facts.Installed = ownFolder && IsInstalledCopy(facts.ProgramFolder);
    facts.WorkingFolder = QDir::currentPath();
    facts.ConfigFolder = ownFolder ? userFolder(QStandardPaths::GenericConfigLocation)
                                   : QDir(programFolder).filePath(QStringLiteral("config"));
    facts.StateFolder = UserStateFolder(qEnvironmentVariable("XDG_STATE_HOME"), QDir::homePath());
    const QString runtime = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    // Kept empty when the system names none: joined to the name, an empty path would point into
    // the working folder.
    facts.RuntimeFolder = runtime.isEmpty() ? QString() : QDir(runtime).filePath(QStringLiteral("Burmony"));
    facts.CacheFolder = userFolder(QStandardPaths::GenericCacheLocation);
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    // The system may name a documents folder that does not exist, so it is taken only when it is
    // there.
    if (QFileInfo(documents).isDir())
        facts.DocumentsFolder = documents;
    facts.HomeFolder = QDir::homePath();
    // The two names are captured by value, as the function lives on in the returned facts after
    // this call ends.
    facts.Writable
        = [runtimeFolder = facts.RuntimeFolder, cacheFolder = facts.CacheFolder](const QString& folder) {
              // The result of mkpath is not needed: if the folder could not be made,
              // FolderIsWritable answers no.
              if (folder == runtimeFolder || folder == cacheFolder)
                  QDir().mkpath(folder);
              return FolderIsWritable(folder);
          };
    return facts;
}
