// SPDX-License-Identifier: GPL-3.0-or-later

// Where a portable and an installed copy keep their files (settings,
// snapshot file, kept games, saves), for root and for an ordinary user,
// started from a folder of their own or from "/".
#include "files/places.h"

#include <QDir>
#include <QTest>

namespace
{

// Root of the user's paths, both in the facts handed to ChoosePlaces and in the results expected.
// It has no slash at the end, so whoever needs one adds it.
const QString Home = QStringLiteral("/home/u");

// Root writes anywhere; a user only in the home and runtime folders.
bool rootWrites(const QString&)
{
    return true;
}

// The slash added to Home keeps a neighbour such as /home/u2 from matching. It also leaves out
// Home itself: /home/u/play is writable here, while /home/u, / and /opt/burmony are not.
bool userWrites(const QString& folder)
{
    return folder.startsWith(Home + '/') || folder.startsWith(QStringLiteral("/run/user/1000/"));
}

// Builds the input of ChoosePlaces without touching the disk. The program folder, the working
// folder and the answer to "can this be written" follow the arguments; the other folders are the
// same in each test unless the test changes them afterwards.
TPlaceFacts facts(bool installed, bool root, const QString& working)
{
    TPlaceFacts f;
    f.Installed = installed;
    // The two program folders differ for userWrites too: /usr/games is refused, /home/u/burmony is
    // accepted.
    f.ProgramFolder = installed ? QStringLiteral("/usr/games") : Home + QStringLiteral("/burmony");
    f.WorkingFolder = working;
    f.ConfigFolder = Home + QStringLiteral("/.config/Burmony");
    f.StateFolder = Home + QStringLiteral("/.local/state/Burmony");
    f.RuntimeFolder = QStringLiteral("/run/user/1000/Burmony");
    f.CacheFolder = Home + QStringLiteral("/.cache/Burmony");
    f.DocumentsFolder = Home + QStringLiteral("/Documents");
    f.HomeFolder = Home;
    f.Writable = root ? rootWrites : userWrites;
    return f;
}

} // namespace

// Checks the choice of folders as a pure question of facts: a test fills in TPlaceFacts, calls
// ChoosePlaces and compares the paths it returns. The last two pairs of slots test the helpers
// that work out the state folder and whether the running copy is an installed one.
class TestPlaces : public QObject
{
    Q_OBJECT
private slots:
    void choosePlaces_data();
    void choosePlaces();
    void withoutRuntimeOrDocuments();
    void portableCopyInAFolderItCantWrite();
    void userStateFolder_data();
    void userStateFolder();
    void installedCopy_data();
    void installedCopy();
};

// The eight rows are the combinations of portable or installed, root or user, and a working folder
// that is the user's own or "/".
void TestPlaces::choosePlaces_data()
{
    QTest::addColumn<bool>("installed");
    QTest::addColumn<bool>("root");
    QTest::addColumn<QString>("working");
    QTest::addColumn<QString>("settings"); // read and written
    QTest::addColumn<QString>("snapshot");
    QTest::addColumn<QString>("kept");
    QTest::addColumn<QString>("save");
    const QString play = Home + QStringLiteral("/play");
    const QString beside = Home + QStringLiteral("/burmony/Burmony.ini");
    const QString config = Home + QStringLiteral("/.config/Burmony/Burmony.ini");
    const QString runtime = QStringLiteral("/run/user/1000/Burmony");
    const QString program = Home + QStringLiteral("/burmony");
    const QString documents = Home + QStringLiteral("/Documents");
    const QString besideState = program + QStringLiteral("/state");
    const QString state = Home + QStringLiteral("/.local/state/Burmony");
    // For a portable copy the snapshot is the one place that depends on the working folder;
    // settings, kept games and saves stay with the program.
    QTest::newRow("portable, root, own folder") << false << true << play << beside << play << besideState << program;
    QTest::newRow("portable, root, /") << false << true << "/" << beside << "/" << besideState << program;
    QTest::newRow("portable, user, own folder") << false << false << play << beside << play << besideState << program;
    // The user can't write to "/", so the snapshot moves to the runtime folder. Root in the same
    // folder, two rows up, keeps it in "/".
    QTest::newRow("portable, user, /") << false << false << "/" << beside << runtime << besideState << program;
    // For an installed copy neither root nor the working folder makes a difference, so the four
    // rows expect the same paths.
    QTest::newRow("installed, root, own folder") << true << true << play << config << runtime << state << documents;
    QTest::newRow("installed, root, /") << true << true << "/" << config << runtime << state << documents;
    QTest::newRow("installed, user, own folder") << true << false << play << config << runtime << state << documents;
    QTest::newRow("installed, user, /") << true << false << "/" << config << runtime << state << documents;
}

void TestPlaces::choosePlaces()
{
    QFETCH(bool, installed);
    QFETCH(bool, root);
    QFETCH(QString, working);
    QFETCH(QString, settings);
    QFETCH(QString, snapshot);
    QFETCH(QString, kept);
    QFETCH(QString, save);
    QStringList probed;
    TPlaceFacts f = facts(installed, root, working);
    // Copied before f.Writable is replaced: the lambda must call the old function, and reading it
    // through f would make it call itself without end.
    const auto writes = f.Writable;
    // Records which folders are asked about, then answers as before, so the choice itself is not
    // changed by the recording.
    f.Writable = [&](const QString& folder) {
        probed << folder;
        return writes(folder);
    };
    const TPlaces places = ChoosePlaces(f);
    QCOMPARE(places.SettingsRead, settings);
    QCOMPARE(places.SettingsWrite, settings);
    QCOMPARE(places.SnapshotFolder, snapshot);
    QCOMPARE(places.KeptGameFolder, kept);
    QCOMPARE(places.SaveFolder, save);
    // An installed copy does not so much as try a folder of the system.
    if (installed)
        for (const QString& folder : probed)
            QVERIFY2(folder.startsWith(Home) || folder.startsWith(QStringLiteral("/run/user/")),
                qPrintable(folder));
}

// Takes away the two folders that an installed copy prefers for the snapshot and the saves, and
// expects the cache folder and the home folder in their place.
void TestPlaces::withoutRuntimeOrDocuments()
{
    TPlaceFacts f = facts(true, false, QStringLiteral("/"));
    f.RuntimeFolder.clear();
    f.DocumentsFolder.clear();
    const TPlaces places = ChoosePlaces(f);
    QCOMPARE(places.SnapshotFolder, Home + QStringLiteral("/.cache/Burmony"));
    QCOMPARE(places.SaveFolder, Home);
}

// A portable copy unpacked where it can't write (a folder of the system, a
// read-only medium) keeps its settings and games in the user's folders.
void TestPlaces::portableCopyInAFolderItCantWrite()
{
    TPlaceFacts f = facts(false, false, Home + QStringLiteral("/play"));
    // userWrites refuses /opt, so the settings and kept games go where an installed copy has them.
    f.ProgramFolder = QStringLiteral("/opt/burmony");
    const TPlaces places = ChoosePlaces(f);
    QCOMPARE(places.SettingsWrite, Home + QStringLiteral("/.config/Burmony/Burmony.ini"));
    QCOMPARE(places.KeptGameFolder, Home + QStringLiteral("/.local/state/Burmony"));
}

// An absolute value gets "/Burmony" added; an empty or relative one gives way to .local/state
// under the home folder.
void TestPlaces::userStateFolder_data()
{
    QTest::addColumn<QString>("xdgStateHome");
    QTest::addColumn<QString>("folder");
    QTest::newRow("set") << "/data/state" << "/data/state/Burmony";
    QTest::newRow("not set") << "" << Home + QStringLiteral("/.local/state/Burmony");
    QTest::newRow("relative, so not taken") << "state" << Home + QStringLiteral("/.local/state/Burmony");
}

void TestPlaces::userStateFolder()
{
    QFETCH(QString, xdgStateHome);
    QFETCH(QString, folder);
    // The variable's value is passed in as an argument, so the test doesn't depend on the
    // environment it runs in.
    QCOMPARE(UserStateFolder(xdgStateHome, Home), folder);
}

void TestPlaces::installedCopy_data()
{
    QTest::addColumn<QString>("folder");
    QTest::addColumn<bool>("installed");
    const QString built = QDir::tempPath() + QStringLiteral("/burmony-prefix/games");
    // mkpath makes the missing parents as well and succeeds if the folder is there already, so a
    // second run finds nothing in its way.
    QDir().mkpath(built);
    QTest::newRow("the install folder") << built << true;
    // The path ends in games/../games/, which is the same folder but not the same string;
    // comparing the texts alone would fail this row.
    QTest::newRow("the same, spelt otherwise") << built + QStringLiteral("/../games/") << true;
    QTest::newRow("the package's folder") << QStringLiteral("/usr/games") << true;
    // The temporary folder lies two levels above the install folder: being a parent of it is not
    // enough.
    QTest::newRow("a build tree") << QDir::tempPath() << false;
    QTest::newRow("another system folder") << QStringLiteral("/usr/lib") << false;
}

void TestPlaces::installedCopy()
{
    QFETCH(QString, folder);
    QFETCH(bool, installed);
    // The list of install folders. The first must be spelt as `built` is in the data function; a
    // match with either entry is enough.
    const QStringList built {
        QDir::tempPath() + QStringLiteral("/burmony-prefix/games"), QStringLiteral("/usr/games")};
    QCOMPARE(IsInstalledCopy(folder, built), installed);
}

// Runs with a core application object and no display. The moc include below is needed because the
// Q_OBJECT class is defined in a .cpp.
QTEST_GUILESS_MAIN(TestPlaces)
#include "tst_places.moc"
