// SPDX-License-Identifier: GPL-3.0-or-later

#include "files/codec.h"
#include "files/inifile.h"
#include "files/settingsfile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>

#include <unistd.h>

// Checks the settings file end to end: INI bytes are parsed, read into settings, changed and
// turned back into bytes, which are compared one for one so that a lost comment or line end shows.
// It also covers the choice between the program's folder and the user's, and the parsing of a
// typed port and server address. Most tests are tables: a function ending in _data adds the rows,
// and the test of the same name fetches the columns by name and runs once per row. Tests that
// touch the disk make their own temporary folder, so they share no state and need no order.
Q_DECLARE_METATYPE(TNetSettings)

namespace
{

// The view's key alone written into, or read from, the file at `path`.
std::optional<TIoError> writeViewKey(const QString& path, bool on)
{
    // An empty result means the file was saved; otherwise it holds the error. Callers therefore
    // test for success with "!".
    return UpdateSettingsFile(path, [on](TIniFile& ini) { WriteShowLastMove(ini, on); });
}

bool readViewKey(const QString& path)
{
    return ReadShowLastMove(TIniFile::load(path));
}

QByteArray cp1251(const char* utf8)
{
    // The literals in this source are UTF-8, while the file holds one Windows-1251 byte per
    // character, so expected bytes have to be converted before they are compared.
    return toCp1251(QString::fromUtf8(utf8));
}

// A literal with the NUL bytes inside it.
template <qsizetype N> QByteArray raw(const char (&literal)[N])
{
    // N counts the literal's closing NUL, hence N - 1. Building a QByteArray from the bare pointer
    // would stop at the first NUL: raw("[Net]\n\0\0=\0\nServerPort=9\n") would shrink to its first
    // line.
    return QByteArray(literal, N - 1);
}

QByteArray fileBytes(const QString& path)
{
    QFile f(path);
    // A file that cannot be opened looks like an empty one here, so comparing with non-empty bytes
    // also proves that the file exists.
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Replaces the whole content; the folder must exist already. The check macros return from the
// function they stand in, so a failure here marks the test as failed but ends just this helper,
// and the caller goes on. The bytes are flushed when f is destroyed, before the caller reads the
// path.
void writeBytes(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    QCOMPARE(f.write(bytes), bytes.size());
}

// OpenRouterPort is not among the arguments and keeps its default, which is off; routerOption()
// turns it on for the rows that need it.
TNetSettings settings(const QString& address, int serverPort, int clientPort, int side)
{
    return {address, serverPort, clientPort, side};
}

TNetSettings routerOption(TNetSettings s)
{
    s.OpenRouterPort = true;
    return s;
}

// The section the robustness rows write, with the file's line end.
QByteArray netSection(const QByteArray& lineEnd)
{
    // The keys stand in the order in which WriteNetSettings adds them to a file without the
    // section, and the values are those robustInputs() writes. The two must be changed together.
    // There is no OpenRouterPort line because that option is left at its default.
    return "[Net]" + lineEnd + "ServerAddress=10.0.0.1" + lineEnd + "ServerPort=2000" + lineEnd
        + "ClientPort=2001" + lineEnd + "ServerSide=0" + lineEnd;
}

// What a first save of default settings must produce, byte for byte. Other tests use it as a
// ready-made valid file.
const QByteArray kDefaultsFile = "[Net]\r\nServerAddress=192.168.0.1\r\nServerPort=1982\r\n"
                                 "ClientPort=1982\r\nServerSide=1\r\n";

} // namespace

namespace QTest
{
// QCOMPARE prints both values through this when they differ. Qt Test frees the result with
// delete[], so it must be a qstrdup copy; the temporary byte array is gone when the statement
// ends. The specialization has to come before the first QCOMPARE of two settings.
template <> char* toString(const TNetSettings& s)
{
    return qstrdup(QStringLiteral("{%1, %2, %3, %4, %5}")
                       .arg(s.ServerAddress)
                       .arg(s.ServerPort)
                       .arg(s.ClientPort)
                       .arg(s.ServerSide)
                       .arg(s.OpenRouterPort)
                       .toUtf8()
                       .constData());
}
} // namespace QTest

// Qt Test finds the tests through the private slots that moc records, and runs them in the order
// declared. A slot ending in _data is not a test itself but is called first to fill the table for
// its namesake, so a renamed test needs its _data slot renamed too. The type given to QFETCH must
// match that of addColumn.
class TestSettingsFile : public QObject
{
    Q_OBJECT
private slots:
    void readSettings_data();
    void readSettings();
    void writeKey_data();
    void writeKey();
    void saveKeepsEveryOtherLine();
    void firstSaveWithoutFile();
    void unreadableFileIsNotReplaced();
    void robustInputs_data();
    void robustInputs();
    void folderIsWritable_data();
    void folderIsWritable();
    void settingsPaths_data();
    void settingsPaths();
    void unwritableProgramFolder();
    void parsePort_data();
    void parsePort();
    void parseServerAddress_data();
    void parseServerAddress();
    void readShowLastMove_data();
    void readShowLastMove();
    void saveShowLastMove();
    void readScale_data();
    void readScale();
};

// Each row pairs a file's bytes with the settings it must give. A missing or unusable value falls
// back to the default of that one key, and the other keys are still read.
void TestSettingsFile::readSettings_data()
{
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<TNetSettings>("expected");
    // The address is taken from the defaults, but the rows write the default numbers out as 1982,
    // 1982 and 1, so changing a default means changing these rows.
    const TNetSettings defaults;
    const QString address = defaults.ServerAddress;
    QTest::newRow("empty file") << QByteArray() << defaults;
    QTest::newRow("other section only") << QByteArray("[Other]\r\nServerPort=2000\r\n") << defaults;
    QTest::newRow("missing keys") << QByteArray("[Net]\r\nClientPort=2001\r\n")
                                  << settings(address, 1982, 2001, 1);
    QTest::newRow("all four") << QByteArray("[Net]\nServerAddress=10.1.2.3\nServerPort=2000\n"
                                            "ClientPort=2001\nServerSide=0\n")
                              << settings("10.1.2.3", 2000, 2001, 0);
    QTest::newRow("router option on")
        << QByteArray("[Net]\r\nOpenRouterPort=1\r\n") << routerOption(defaults);
    QTest::newRow("router option off") << QByteArray("[Net]\r\nOpenRouterPort=0\r\n") << defaults;
    // $10 is hexadecimal 16, which is not 0 and so turns the option on. ShowLastMove is stricter:
    // there, 1 alone means on.
    QTest::newRow("router option: any number but 0")
        << QByteArray("[net]\r\nopenrouterport = $10\r\n") << routerOption(defaults);
    QTest::newRow("router option: not a number") << QByteArray("[Net]\r\nOpenRouterPort=on\r\n") << defaults;
    QTest::newRow("router option in another section")
        << QByteArray("[Other]\r\nOpenRouterPort=1\r\n") << defaults;
    QTest::newRow("not an integer") << QByteArray("[Net]\r\nServerPort=abc\r\n") << defaults;
    // The number must fill the whole value: "12a" is not read as 12 but gives the default.
    QTest::newRow("trailing junk") << QByteArray("[Net]\r\nServerPort=12a\r\n") << defaults;
    // 0x7BF is 7*256 + 11*16 + 15 = 1983, one more than the default 1982, so a value that was not
    // understood cannot pass for a correct one.
    QTest::newRow("0x hex") << QByteArray("[Net]\r\nServerPort=0x7BF\r\n")
                            << settings(address, 1983, 1982, 1);
    QTest::newRow("0X hex") << QByteArray("[Net]\r\nServerPort=0X7BF\r\n")
                            << settings(address, 1983, 1982, 1);
    QTest::newRow("$ hex") << QByteArray("[Net]\r\nServerPort=$7bf\r\n") << settings(address, 1983, 1982, 1);
    // Reading checks that the number fits 32 bits but not that it makes sense as a port, so -5
    // comes back as it is. The 1 to 65535 limit belongs to ParsePort().
    QTest::newRow("negative") << QByteArray("[Net]\r\nServerPort=-5\r\n") << settings(address, -5, 1982, 1);
    QTest::newRow("overflow") << QByteArray("[Net]\r\nServerPort=99999999999\r\n") << defaults;
    // The first two values are the ends of the 32-bit range and are kept. 2147483648 is one too
    // many, so ServerSide falls back to 1 instead of wrapping to a negative number.
    QTest::newRow("32-bit limits") << QByteArray("[Net]\nServerPort=-2147483648\nClientPort=2147483647\n"
                                                 "ServerSide=2147483648\n")
                                   << settings(address, INT32_MIN, INT32_MAX, 1);
    QTest::newRow("no range check") << QByteArray("[Net]\r\nServerPort=70000\r\nServerSide=5\r\n")
                                    << settings(address, 70000, 1982, 5);
    QTest::newRow("case of names") << QByteArray("[NET]\r\nSERVERPORT=2000\r\nserverside=0\r\n")
                                   << settings(address, 2000, 1982, 0);
    // Blanks are trimmed inside the brackets and around names and values, but the blank within "my
    // host" stays.
    QTest::newRow("blanks around names and values")
        << QByteArray(" [ Net ]\t\r\n  ServerPort\t=  2000  \r\n ServerAddress = my host \r\n")
        << settings("my host", 2000, 1982, 1);
    // A key that is there with nothing after "=" differs from a missing one for text: the address
    // becomes empty. A number cannot be empty, so the port takes its default.
    QTest::newRow("empty value is empty text, default number")
        << QByteArray("[Net]\r\nServerAddress=\r\nServerPort=\r\n") << settings("", 1982, 1982, 1);
    // The first "=" splits the line and later ones belong to the value.
    QTest::newRow("= in the value") << QByteArray("[Net]\r\nServerAddress=a=b\r\n")
                                    << settings("a=b", 1982, 1982, 1);
    QTest::newRow("text after the header")
        << QByteArray("[Net] ; ours\r\nServerSide=0\r\n") << settings(address, 1982, 1982, 0);
    QTest::newRow("commented out") << QByteArray("[Net]\r\n;ServerPort=2000\r\n  ; ServerSide=0\r\n")
                                   << defaults;
    QTest::newRow("key before any section") << QByteArray("ServerPort=2000\r\n[Net]\r\n") << defaults;
    QTest::newRow("key of another section")
        << QByteArray("[Net]\r\n[Other]\r\nServerPort=2000\r\n") << defaults;
    QTest::newRow("first key of a name wins")
        << QByteArray("[Net]\nServerPort=1\nserverport=2\n") << settings(address, 1, 1982, 1);
    // The second [net] is not merged into the first. Its ServerPort=5 is ignored even though the
    // first has no such key, so the port is 1982.
    QTest::newRow("only the first section of a name")
        << QByteArray("[Net]\nServerSide=0\n[Other]\n[net]\nServerPort=5\nServerSide=1\n")
        << settings(address, 1982, 1982, 0);
    QTest::newRow("no line end at the end")
        << QByteArray("[Net]\r\nServerPort=7") << settings(address, 7, 1982, 1);
    // Without "]" the line opens no section, so ServerPort=7 belongs to none and is not read.
    QTest::newRow("header without ]") << QByteArray("[Net\r\nServerPort=7\r\n") << defaults;
    // A line of NULs and "=" neither ends the section nor stops the parsing, so the port after it
    // is still found.
    QTest::newRow("NUL bytes") << raw("[Net]\n\0\0=\0\nServerPort=9\n") << settings(address, 9, 1982, 1);
    // The ServerPort=1 under the Cyrillic section must not leak into [Net], and the address must
    // come back decoded from Windows-1251.
    QTest::newRow("Windows-1251 comments and sections")
        << cp1251("; Настройки Бурмонов\r\n[Окно]\r\nЗаголовок=Бурмоны\r\nServerPort=1\r\n"
                  "[Net]\r\n; адрес сервера в локальной сети\r\nServerAddress=сервер\r\nServerPort=2000\r\n")
        << settings(QStringLiteral("сервер"), 2000, 1982, 1);
}

void TestSettingsFile::readSettings()
{
    QFETCH(QByteArray, file);
    QFETCH(TNetSettings, expected);
    const TIniFile ini = TIniFile::fromBytes(file);
    QCOMPARE(ReadNetSettings(ini), expected);
    // Parsing and reading must not tidy anything up: the bytes come out as they went in, even for
    // malformed files.
    QCOMPARE(ini.toBytes(), file);

    // The same from the disk.
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("Burmony.ini"));
    writeBytes(path, file);
    QCOMPARE(LoadNetSettingsFile(path), expected);
}

// One key written into a file, and what it then reads back.
void TestSettingsFile::writeKey_data()
{
    // "before" and "after" are whole files and the key goes into [Net]. "reads" can differ from
    // "value", since a line break cannot be stored.
    QTest::addColumn<QByteArray>("before");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("value");
    QTest::addColumn<QByteArray>("after");
    QTest::addColumn<QString>("reads");
    const QString port = QStringLiteral("ServerPort");
    // Just the characters of the value are replaced. The key's own spelling, the blanks around "="
    // and the tab after the number survive.
    QTest::newRow("in place, blanks and case kept")
        << QByteArray("[net]\r\n  serverport = 1982\t\r\nX=1\r\n") << port << "2000"
        << QByteArray("[net]\r\n  serverport = 2000\t\r\nX=1\r\n") << "2000";
    QTest::newRow("empty value") << QByteArray("[Net]\r\nServerPort=\r\n") << port << "2000"
                                 << QByteArray("[Net]\r\nServerPort=2000\r\n") << "2000";
    // An all-blank value has no text to replace, so the new one goes straight after "=" and the
    // old blanks end up behind it.
    QTest::newRow("blank value") << QByteArray("[Net]\r\nServerPort=  \r\n") << port << "2000"
                                 << QByteArray("[Net]\r\nServerPort=2000  \r\n") << "2000";
    // Writing picks the same line as reading, the first of the name; changing the second would
    // have no effect on what is read.
    QTest::newRow("only the first of two") << QByteArray("[Net]\nServerPort=1\nServerPort=1\n") << port << "2"
                                           << QByteArray("[Net]\nServerPort=2\nServerPort=1\n") << "2";
    // The new key follows the last key line of its section, not the section's last line. The
    // comment and blank line stay next to [B], and the ServerPort of [B] is not mistaken for ours.
    QTest::newRow("appended after the last key, before comments and blanks")
        << QByteArray("[Net]\r\nA=1\r\n; about B\r\n\r\n[B]\r\nServerPort=5\r\n") << port << "2000"
        << QByteArray("[Net]\r\nA=1\r\nServerPort=2000\r\n; about B\r\n\r\n[B]\r\nServerPort=5\r\n")
        << "2000";
    QTest::newRow("commented-out key is no key line")
        << QByteArray("[Net]\r\nA=1\r\n;ServerPort=1\r\n[B]\r\n") << port << "2000"
        << QByteArray("[Net]\r\nA=1\r\nServerPort=2000\r\n;ServerPort=1\r\n[B]\r\n") << "2000";
    // With no key line to follow, the new key goes directly under the header, before the comment.
    QTest::newRow("section without keys")
        << QByteArray("[Net]\r\n; nothing yet\r\n") << port << "2000"
        << QByteArray("[Net]\r\nServerPort=2000\r\n; nothing yet\r\n") << "2000";
    QTest::newRow("section appended") << QByteArray("[B]\r\nx=1\r\n") << port << "2000"
                                      << QByteArray("[B]\r\nx=1\r\n[Net]\r\nServerPort=2000\r\n") << "2000";
    // Reading looks in the first [Net] alone, so the key is added there although the second one
    // already has it.
    QTest::newRow("second section of the name untouched")
        << QByteArray("[Net]\nA=1\n[B]\n[Net]\nServerPort=1\n") << port << "2"
        << QByteArray("[Net]\nA=1\nServerPort=2\n[B]\n[Net]\nServerPort=1\n") << "2";
    QTest::newRow("LF file keeps LF") << QByteArray("[B]\nx=1\n") << port << "2000"
                                      << QByteArray("[B]\nx=1\n[Net]\nServerPort=2000\n") << "2000";
    // Here the first line end is the file's very first byte, with no character before it that
    // could be a CR. It must still be recognized as LF.
    QTest::newRow("LF after an empty first line")
        << QByteArray("\n[Net]\n") << port << "2" << QByteArray("\n[Net]\nServerPort=2\n") << "2";
    // There is no line end to copy, so CRLF is used.
    QTest::newRow("empty file gets CRLF")
        << QByteArray() << port << "2000" << QByteArray("[Net]\r\nServerPort=2000\r\n") << "2000";
    // The text must be ended before the header is added; otherwise "garbage[Net]" would be one
    // line and no section.
    QTest::newRow("no line end anywhere")
        << QByteArray("garbage") << port << "2" << QByteArray("garbage\r\n[Net]\r\nServerPort=2\r\n") << "2";
    // Replacing a value in place touches nothing after it, so no line end is added. Adding a new
    // line, as in the rows below, first ends the old last line and then ends the new one too.
    QTest::newRow("unended last line stays so") << QByteArray("[Net]\nServerPort=1") << port << "2000"
                                                << QByteArray("[Net]\nServerPort=2000") << "2000";
    QTest::newRow("unended last line gets one before a key")
        << QByteArray("[Net]\r\nA=1") << port << "2000" << QByteArray("[Net]\r\nA=1\r\nServerPort=2000\r\n")
        << "2000";
    QTest::newRow("unended header gets one before a key")
        << QByteArray("[Net]") << port << "2" << QByteArray("[Net]\r\nServerPort=2\r\n") << "2";
    QTest::newRow("unended other section")
        << QByteArray("[B]\nx=1") << port << "2" << QByteArray("[B]\nx=1\n[Net]\nServerPort=2\n") << "2";
    // Each CR and LF turns into one blank: the CR and LF after "b" give two, the LF before "c"
    // gives one. Written as they are, they would start a new section in the middle of the file.
    QTest::newRow("line break in the value")
        << QByteArray("[Net]\r\nServerAddress=a\r\n") << QStringLiteral("ServerAddress") << "b\r\n[Evil]\nc"
        << QByteArray("[Net]\r\nServerAddress=b  [Evil] c\r\n") << "b  [Evil] c";
    QTest::newRow("Windows-1251 value")
        << cp1251("[Net]\r\n; сервер\r\nServerAddress=a\r\n") << QStringLiteral("ServerAddress")
        << QStringLiteral("Сервер-ё") << cp1251("[Net]\r\n; сервер\r\nServerAddress=Сервер-ё\r\n")
        << QStringLiteral("Сервер-ё");
}

void TestSettingsFile::writeKey()
{
    QFETCH(QByteArray, before);
    QFETCH(QString, key);
    QFETCH(QString, value);
    QFETCH(QByteArray, after);
    QFETCH(QString, reads);
    TIniFile ini = TIniFile::fromBytes(before);
    ini.writeString(QStringLiteral("Net"), key, value);
    QCOMPARE(ini.toBytes(), after);
    // Section and key are asked for in capitals to show that case does not matter. The fallback is
    // empty, so a key that was not written cannot pass.
    QCOMPARE(ini.readString(QStringLiteral("NET"), key.toUpper(), QString()), reads);
    // Writing what it reads changes nothing.
    ini.writeString(QStringLiteral("Net"), key, reads);
    QCOMPARE(ini.toBytes(), after);
}

// A file the user has edited: comments, other sections, a key of ours in
// another section, Windows-1251 text, CRLF. Load, change, save, byte for byte.
void TestSettingsFile::saveKeepsEveryOtherLine()
{
    const QByteArray before = cp1251("; Настройки Бурмонов\r\n"
                                     "\r\n"
                                     "[Окно]\r\n"
                                     "Left=10\r\n"
                                     "Заголовок=Бурмоны\r\n"
                                     "\r\n"
                                     "[net]\r\n"
                                     "serveraddress = 10.0.0.7 \r\n"
                                     "; порт сервера\r\n"
                                     "ServerPort=1982\r\n"
                                     "\r\n"
                                     "[Other]\r\n"
                                     "ServerPort=5\r\n");
    // ServerPort changes in place, while the missing ClientPort and ServerSide are added after it,
    // before the blank line. The address line keeps its blanks, and the ServerPort of [Other]
    // stays 5.
    const QByteArray after = cp1251("; Настройки Бурмонов\r\n"
                                    "\r\n"
                                    "[Окно]\r\n"
                                    "Left=10\r\n"
                                    "Заголовок=Бурмоны\r\n"
                                    "\r\n"
                                    "[net]\r\n"
                                    "serveraddress = 10.0.0.7 \r\n"
                                    "; порт сервера\r\n"
                                    "ServerPort=2000\r\n"
                                    "ClientPort=1982\r\n"
                                    "ServerSide=1\r\n"
                                    "\r\n"
                                    "[Other]\r\n"
                                    "ServerPort=5\r\n");
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("Burmony.ini"));
    writeBytes(path, before);
    TNetSettings s = LoadNetSettingsFile(path);
    QCOMPARE(s, settings("10.0.0.7", 1982, 1982, 1));
    s.ServerPort = 2000;
    // The result is an optional error, so "!" means the save succeeded.
    QVERIFY(!SaveNetSettingsFile(path, s));
    QCOMPARE(fileBytes(path), after);
    QCOMPARE(LoadNetSettingsFile(path), s);
    // Saving the same settings again leaves the file as it is.
    QVERIFY(!SaveNetSettingsFile(path, s));
    QCOMPARE(fileBytes(path), after);
    // Hidden files are listed too, so a temporary or backup file left behind by saving would show
    // up here.
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList {"Burmony.ini"});
}

void TestSettingsFile::firstSaveWithoutFile()
{
    QTemporaryDir dir;
    // The user's configuration folder may not exist yet either.
    const QString path = dir.filePath(QStringLiteral("config/Burmony/Burmony.ini"));
    // A missing file is no error on loading: it gives the defaults.
    QCOMPARE(LoadNetSettingsFile(path), TNetSettings());
    // Saving has to make both missing folders, config and config/Burmony, before it can create the
    // file.
    QVERIFY(!SaveNetSettingsFile(path, TNetSettings()));
    QCOMPARE(fileBytes(path), kDefaultsFile);

    // 70000 and -1 are no valid ports, yet they must be saved and loaded unchanged: neither
    // direction checks the range.
    const TNetSettings changed = settings(QStringLiteral("сервер"), 70000, -1, 0);
    QVERIFY(!SaveNetSettingsFile(path, changed));
    QCOMPARE(fileBytes(path),
        cp1251("[Net]\r\nServerAddress=сервер\r\nServerPort=70000\r\nClientPort=-1\r\nServerSide=0\r\n"));
    QCOMPARE(LoadNetSettingsFile(path), changed);
}

// A file that is there but cannot be read must not be replaced by one that
// holds only our four keys. A folder in its place is such a file, for root too.
void TestSettingsFile::unreadableFileIsNotReplaced()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("Burmony.ini"));
    QVERIFY(QDir().mkdir(path));
    // The file inside lets the test see below that the folder kept its contents.
    writeBytes(path + QStringLiteral("/inside"), "x");
    // Loading has no way to report an error and returns the defaults. Saving those over the old
    // file would lose the user's settings, which is why the save has to notice the failed read
    // itself.
    QCOMPARE(LoadNetSettingsFile(path), TNetSettings());
    const std::optional<TIoError> error = SaveNetSettingsFile(path, TNetSettings());
    QVERIFY(error);
    // On Linux a folder can be opened for reading, but reading from it fails with EISDIR. The save
    // must stop at that step, before it writes anything.
    QCOMPARE(error->Step, TIoStep::Read);
    QCOMPARE(error->Errno, EISDIR);
    QCOMPARE(fileBytes(path + QStringLiteral("/inside")), QByteArray("x"));
    QCOMPARE(QDir(dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
        QStringList {"Burmony.ini"});
}

// Anything at all reads without harm and round-trips unchanged; writing
// the four settings keeps every byte that is not ours.
void TestSettingsFile::robustInputs_data()
{
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QByteArray>("written");
    const QByteArray crlf = "\r\n";
    const QByteArray lf = "\n";
    const QByteArray huge(10 << 20, 'x');
    // 10 << 20 is 10485760 bytes, all one line. It has to be ended with CRLF before the section
    // can follow.
    QTest::newRow("10 MB line, no line end") << huge << huge + crlf + netSection(crlf);
    // Ten million sevens do not fit 32 bits, so the value reads as the default, but its line is
    // still the key's and is replaced in place. The other three keys are added after it, hence the
    // order differs from netSection().
    QTest::newRow("10 MB value") << "[Net]\nServerPort=" + QByteArray(10 << 20, '7') + lf
                                 << QByteArray("[Net]\nServerPort=2000\nServerAddress=10.0.0.1\n"
                                               "ClientPort=2001\nServerSide=0\n");
    const QByteArray nul = raw("\0\0[\0]\0\n\0=\0\n");
    QTest::newRow("NUL bytes") << nul << nul + netSection(lf);
    // A CR alone ends no line, so the whole input is one line and the [Net] in it is no header. Of
    // the three CRs before the LF in the result, two are the input's own and the third belongs to
    // the added CRLF.
    QTest::newRow("lone CRs are no line ends") << QByteArray(
        "a\r[Net]\rServerPort=1\r\r") << QByteArray("a\r[Net]\rServerPort=1\r\r\r\n") + netSection(crlf);
    // 0x98 is the one byte Windows-1251 assigns no character to. It must survive in a header, a
    // key and a value, so the bytes cannot simply be decoded and encoded again.
    const QByteArray invalid = "[\x98]\r\n\x98=\x98\r\n";
    QTest::newRow("invalid Windows-1251") << invalid << invalid + netSection(crlf);
    // The line ends are mixed, and the first one, LF, decides which is used for the added lines.
    QTest::newRow("only line ends") << QByteArray("\n\n\r\n\n") << "\n\n\r\n\n" + netSection(lf);

    QByteArray garbage(1 << 20, '\0');
    // The fixed seed gives the same bytes on every run, so a failure can be repeated.
    QRandomGenerator random(1982);
    for (char& c : garbage)
        c = char(random.bounded(256));
    // No line of it may start with "[", which could by chance name our
    // section; it begins with a CRLF line and ends without a line end.
    garbage.replace("\n[", "\n(");
    // The random bytes hold thousands of bare LFs, about one in 256, yet the section must be added
    // with CRLF: the first line end counts, not the most frequent one. The final x makes sure the
    // last line has to be ended first.
    garbage = "garbage" + crlf + garbage + 'x';
    QTest::newRow("binary garbage") << garbage << garbage + crlf + netSection(crlf);
}

void TestSettingsFile::robustInputs()
{
    QFETCH(QByteArray, file);
    QFETCH(QByteArray, written);
    TIniFile ini = TIniFile::fromBytes(file);
    QCOMPARE(ini.toBytes(), file);
    // The result does not matter here: the call must get through any input, and the next check
    // shows that it changed nothing.
    ReadNetSettings(ini);
    QCOMPARE(ini.toBytes(), file);
    const TNetSettings s = settings("10.0.0.1", 2000, 2001, 0);
    WriteNetSettings(ini, s);
    QCOMPARE(ini.toBytes(), written);
    // Whatever surrounds them, the settings just written must be found again, which also proves
    // that the added section starts on a line of its own.
    QCOMPARE(ReadNetSettings(ini), s);
}

void TestSettingsFile::folderIsWritable_data()
{
    QTest::addColumn<QString>("folder"); // in a fresh temporary folder
    QTest::addColumn<bool>("writable");
    QTest::newRow("a folder") << "dir" << true;
    QTest::newRow("missing") << "missing" << false;
    QTest::newRow("a file") << "file" << false;
    // A path through a regular file cannot exist, whatever the user's rights.
    QTest::newRow("below a file") << "file/dir" << false;
    // Permission bits stop everyone but root: the check must find out.
    QTest::newRow("read-only folder") << "readonly" << (geteuid() == 0);
    QTest::newRow("empty name") << "" << false;
}

void TestSettingsFile::folderIsWritable()
{
    QFETCH(QString, folder);
    QFETCH(bool, writable);
    QTemporaryDir dir;
    QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("dir")));
    QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("readonly")));
    // Owner read and execute without write: the folder can be listed, but no file can be created
    // in it.
    QVERIFY(
        QFile::setPermissions(dir.filePath(QStringLiteral("readonly")), QFile::ReadOwner | QFile::ExeOwner));
    writeBytes(dir.filePath(QStringLiteral("file")), "x");
    // filePath() with an empty name gives the temporary folder itself, which is writable, so the
    // empty case has to be passed as an empty string.
    const QString path = folder.isEmpty() ? QString() : dir.filePath(folder);
    QCOMPARE(FolderIsWritable(path), writable);
    // The probe leaves nothing behind.
    QCOMPARE(QDir(dir.filePath(QStringLiteral("dir")))
                 .entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
        QStringList());
    QCOMPARE(QDir(dir.filePath(QStringLiteral("readonly")))
                 .entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
        QStringList());
    // Gives write permission back before the temporary folder is removed, since an ordinary user
    // cannot delete entries from a folder without it.
    QFile::setPermissions(
        dir.filePath(QStringLiteral("readonly")), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

// Which file is read and which is written, as the program's folder can be
// written or not and the user has a copy of their own or not.
void TestSettingsFile::settingsPaths_data()
{
    QTest::addColumn<bool>("programFolderWritable");
    QTest::addColumn<bool>("userHasCopy");
    QTest::addColumn<QString>("reads"); // "exe" or "config"
    QTest::addColumn<QString>("writes");
    QTest::newRow("beside the program") << true << false << "exe"
                                        << "exe";
    // While the program's folder can be written, the file there is used for both, and the user's
    // copy is ignored even if it exists.
    QTest::newRow("beside the program, a stale user copy") << true << true << "exe"
                                                           << "exe";
    // Reading and writing part ways just here: with no copy of the user's yet, settings come from
    // the program's folder, but the first save goes to the user's.
    QTest::newRow("installed, first run") << false << false << "exe"
                                          << "config";
    QTest::newRow("installed, the user's copy") << false << true << "config"
                                                << "config";
}

void TestSettingsFile::settingsPaths()
{
    QFETCH(bool, programFolderWritable);
    QFETCH(bool, userHasCopy);
    QFETCH(QString, reads);
    QFETCH(QString, writes);
    QTemporaryDir dir;
    const QString exe = dir.filePath(QStringLiteral("exe"));
    const QString config = dir.filePath(QStringLiteral("config"));
    QVERIFY(QDir().mkpath(exe));
    if (userHasCopy) {
        QVERIFY(QDir().mkpath(config));
        writeBytes(config + QStringLiteral("/Burmony.ini"), kDefaultsFile);
    }
    // The answer is passed in, so the test depends neither on real permissions nor on who runs it.
    // The unary plus turns each lambda into a plain function pointer; without it the two branches
    // would have different types and the conditional would not compile.
    auto writable = programFolderWritable ? +[](const QString&) { return true; }
                                          : +[](const QString&) { return false; };
    // No settings file is ever made in the exe folder, so the path is returned whether or not a
    // file is there.
    QCOMPARE(SettingsReadPath(exe, config, writable), dir.filePath(reads + QStringLiteral("/Burmony.ini")));
    QCOMPARE(SettingsWritePath(exe, config, writable), dir.filePath(writes + QStringLiteral("/Burmony.ini")));
}

// A program folder that really cannot be written, even by root: a path
// through a regular file. The settings go to the user's folder, which is
// made, and are read back from there.
void TestSettingsFile::unwritableProgramFolder()
{
    QTemporaryDir dir;
    writeBytes(dir.filePath(QStringLiteral("file")), "x");
    const QString exe = dir.filePath(QStringLiteral("file/bin"));
    const QString config = dir.filePath(QStringLiteral("home/.config/Burmony"));
    // Without a third argument the real check of the folder is used. No user copy exists yet, so
    // reading still points at the program's folder, where loading finds nothing and gives the
    // defaults.
    QCOMPARE(SettingsReadPath(exe, config), exe + QStringLiteral("/Burmony.ini"));
    QCOMPARE(LoadNetSettingsFile(SettingsReadPath(exe, config)), TNetSettings());

    const QString written = SettingsWritePath(exe, config);
    QCOMPARE(written, config + QStringLiteral("/Burmony.ini"));
    const TNetSettings s = settings("10.0.0.2", 2000, 2001, 0);
    QVERIFY(!SaveNetSettingsFile(written, s));
    // The same call as before the save now gives another path, because the user's copy exists. The
    // read path must therefore be asked for again after a first save and not be remembered.
    QCOMPARE(SettingsReadPath(exe, config), written);
    QCOMPARE(LoadNetSettingsFile(SettingsReadPath(exe, config)), s);
}

void TestSettingsFile::parsePort_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("port"); // 0: refused
    QTest::addColumn<QString>("error");
    // Every refusal ends with this sentence. Text that is no integer, or no text at all, gets a
    // more exact sentence in front.
    const QString range = QStringLiteral("Порт должен быть числом от 1 до 65535.");
    QTest::newRow("decimal") << "1982" << 1982 << "";
    QTest::newRow("blanks around") << " \t2000 " << 2000 << "";
    QTest::newRow("0x hex") << "0x7BF" << 1983 << "";
    QTest::newRow("$ hex") << "$FFFF" << 65535 << "";
    QTest::newRow("lowest") << "1" << 1 << "";
    QTest::newRow("plus sign") << "+80" << 80 << "";
    // 0 is a proper integer, so the range sentence stands alone. As it is never a valid port, the
    // table can use it to mean "refused".
    QTest::newRow("zero") << "0" << 0 << range;
    QTest::newRow("above") << "65536" << 0 << range;
    QTest::newRow("negative") << "-5" << 0 << range;
    // Too many digits for 32 bits is still a number, so the complaint is about the range and not
    // about the text. The hexadecimal rows need 33 bits and must not be cut down to 32.
    QTest::newRow("beyond 32 bits") << "99999999999" << 0 << range;
    QTest::newRow("hex beyond 32 bits") << "0x1FFFFFFFF" << 0 << range;
    QTest::newRow("0X hex beyond 32 bits") << "0X1FFFFFFFF" << 0 << range;
    QTest::newRow("empty") << "  " << 0 << QStringLiteral("Порт не указан. ") + range;
    QTest::newRow("letters") << "abc" << 0 << QStringLiteral("«abc» — не целое число. ") + range;
    QTest::newRow("trailing letter") << "12a" << 0 << QStringLiteral("«12a» — не целое число. ") + range;
    QTest::newRow("two numbers") << "1 2" << 0 << QStringLiteral("«1 2» — не целое число. ") + range;
    QTest::newRow("prefix alone") << "0x" << 0 << QStringLiteral("«0x» — не целое число. ") + range;
    // The message quotes the first 20 of the 500 characters and an ellipsis, so a long paste
    // cannot blow it up.
    QTest::newRow("long text shortened")
        << QString(500, QLatin1Char('z')) << 0
        << QStringLiteral("«%1…» — не целое число. ").arg(QString(20, QLatin1Char('z'))) + range;
}

void TestSettingsFile::parsePort()
{
    QFETCH(QString, text);
    QFETCH(int, port);
    QFETCH(QString, error);
    QString why;
    const std::optional<std::int32_t> parsed = ParsePort(text, &why);
    QCOMPARE(parsed.value_or(0), port);
    // Checked for accepted ports too, where the text must stay empty.
    QCOMPARE(why, error);
}

void TestSettingsFile::parseServerAddress_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("address"); // empty: refused
    const QString label63(63, QLatin1Char('a'));
    // Three labels of 63 and one of 61 make 250 characters, and the three dots bring it to 253,
    // the longest name accepted.
    const QString name253 = QStringList {label63, label63, label63, QString(61, QLatin1Char('b'))}.join('.');
    QTest::newRow("IPv4") << "192.168.0.1"
                          << "192.168.0.1";
    QTest::newRow("blanks around") << "  10.0.0.1\t"
                                   << "10.0.0.1";
    QTest::newRow("all zeros") << "0.0.0.0"
                               << "0.0.0.0";
    QTest::newRow("all 255") << "255.255.255.255"
                             << "255.255.255.255";
    QTest::newRow("host") << "localhost"
                          << "localhost";
    QTest::newRow("dotted name") << "Game-Box.example.org"
                                 << "Game-Box.example.org";
    QTest::newRow("digits first") << "1st.example"
                                  << "1st.example";
    QTest::newRow("63-character label") << label63 << label63;
    QTest::newRow("253 characters") << name253 << name253;
    QTest::newRow("empty") << ""
                           << "";
    // Its characters would do for a host name, but parts made of digits alone are held to the IPv4
    // rules: four parts, each at most 255, without leading zeros. "1st.example" has letters and
    // passes as a name.
    QTest::newRow("part above 255") << "256.1.1.1"
                                    << "";
    QTest::newRow("three parts") << "1.2.3"
                                 << "";
    QTest::newRow("five parts") << "1.2.3.4.5"
                                << "";
    QTest::newRow("leading zero") << "192.168.0.01"
                                  << "";
    QTest::newRow("with port") << "10.0.0.1:1982"
                               << "";
    QTest::newRow("hyphen first") << "-host"
                                  << "";
    QTest::newRow("hyphen last") << "host-.lan"
                                 << "";
    QTest::newRow("empty label") << "a..b"
                                 << "";
    QTest::newRow("trailing dot") << "host."
                                  << "";
    QTest::newRow("IPv6") << "2001:db8::2"
                          << "2001:db8::2";
    // The blanks are trimmed, but the brackets stay in the result. They may enclose an IPv6
    // address alone, so the bracketed IPv4 below is refused.
    QTest::newRow("IPv6 loopback in brackets, blanks around") << " [::1] "
                                                              << "[::1]";
    QTest::newRow("IPv6 with a zone") << "fe80::1%eth0"
                                      << "";
    QTest::newRow("IPv6 with two gaps") << "1::2::3"
                                        << "";
    QTest::newRow("IPv6 bracket left open") << "[::1"
                                            << "";
    QTest::newRow("IPv4 in brackets") << "[192.168.0.1]"
                                      << "";
    QTest::newRow("IPv6 with a port") << "[::1]:1982"
                                      << "";
    QTest::newRow("underscore") << "my_host"
                                << "";
    QTest::newRow("blank inside") << "my host"
                                  << "";
    // Refused when typed, although the file itself can hold such a name and reading returns it
    // unchecked.
    QTest::newRow("Cyrillic") << "сервер"
                              << "";
    QTest::newRow("64-character label") << label63 + 'a' << "";
    // The extra letter makes the last label 62 characters, which is still allowed, so it is the
    // total of 254 that gets the name refused.
    QTest::newRow("254 characters") << name253 + 'b' << "";
}

void TestSettingsFile::parseServerAddress()
{
    QFETCH(QString, text);
    QFETCH(QString, address);
    QString why;
    const std::optional<QString> parsed = ParseServerAddress(text, &why);
    QCOMPARE(parsed.value_or(QString()), address);
    // All refusals share one message, and an accepted address leaves the text empty.
    QCOMPARE(why,
        address.isEmpty() ? QStringLiteral(
            "Адрес сервера должен быть IPv4- или IPv6-адресом (например, 192.168.0.1 или 2001:db8::2) "
            "или именем компьютера.")
                          : QString());
}

void TestSettingsFile::readShowLastMove_data()
{
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<bool>("on");
    QTest::newRow("no file") << QByteArray() << false;
    QTest::newRow("without the section") << kDefaultsFile << false;
    QTest::newRow("on") << QByteArray("[View]\r\nShowLastMove=1\r\n") << true;
    QTest::newRow("off") << QByteArray("[View]\r\nShowLastMove=0\r\n") << false;
    QTest::newRow("any case, blanks, LF") << QByteArray("[view]\n  showlastmove = 1 \n") << true;
    // Exactly 1 means on; 2 does not, unlike OpenRouterPort, where any number but 0 does.
    QTest::newRow("other numbers are off") << QByteArray("[View]\r\nShowLastMove=2\r\n") << false;
    QTest::newRow("words are off") << QByteArray("[View]\r\nShowLastMove=yes\r\n") << false;
    QTest::newRow("in another section") << QByteArray("[Net]\r\nShowLastMove=1\r\n") << false;
}

void TestSettingsFile::readShowLastMove()
{
    QFETCH(QByteArray, file);
    QFETCH(bool, on);
    QCOMPARE(ReadShowLastMove(TIniFile::fromBytes(file)), on);
}

// The one key goes into its own section; every other byte stays.
void TestSettingsFile::saveShowLastMove()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("Burmony.ini"));
    writeBytes(path, kDefaultsFile);
    QVERIFY(!writeViewKey(path, true));
    // The [View] section is new, so it goes to the end of the file and takes over its CRLF.
    QCOMPARE(fileBytes(path), kDefaultsFile + "[View]\r\nShowLastMove=1\r\n");
    QVERIFY(readViewKey(path));
    // The added section must not disturb the reading of [Net].
    QCOMPARE(LoadNetSettingsFile(path), TNetSettings());
    QVERIFY(!writeViewKey(path, false));
    QCOMPARE(fileBytes(path), kDefaultsFile + "[View]\r\nShowLastMove=0\r\n");
    QVERIFY(!readViewKey(path));
    // A folder in the file's place is not replaced.
    const QString folder = dir.filePath(QStringLiteral("folder.ini"));
    QVERIFY(QDir().mkpath(folder));
    // Here a result is wanted: it holds the error, since the folder cannot be read as a file.
    QVERIFY(writeViewKey(folder, true));
    QVERIFY(QFileInfo(folder).isDir());
}

void TestSettingsFile::readScale_data()
{
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<int>("percent"); // 0: none chosen
    QTest::newRow("no file") << QByteArray() << 0;
    QTest::newRow("without the key") << QByteArray("[View]\r\nShowLastMove=1\r\n") << 0;
    // A chosen 100 has to stay distinct from no choice, which is an empty optional and shows as 0
    // in this table.
    QTest::newRow("100, chosen") << QByteArray("[View]\r\nScale=100\r\n") << 100;
    QTest::newRow("125") << QByteArray("[View]\r\nScale=125\r\n") << 125;
    QTest::newRow("200, any case") << QByteArray("[view]\nscale = 200\n") << 200;
    // A well-formed number is not enough: 175 is not among the scales offered and counts as no
    // choice, rather than being rounded to a near one.
    QTest::newRow("a scale not offered") << QByteArray("[View]\r\nScale=175\r\n") << 0;
    QTest::newRow("too large") << QByteArray("[View]\r\nScale=1000\r\n") << 0;
    QTest::newRow("words") << QByteArray("[View]\r\nScale=big\r\n") << 0;
    QTest::newRow("in another section") << QByteArray("[Net]\r\nScale=150\r\n") << 0;
}

void TestSettingsFile::readScale()
{
    QFETCH(QByteArray, file);
    QFETCH(int, percent);
    QCOMPARE(ReadScale(TIniFile::fromBytes(file)).value_or(0), percent);
}

// Makes a main() without an application object, as nothing here needs an event loop. The class is
// declared in this .cpp, so moc's output for it has to be included below.
QTEST_APPLESS_MAIN(TestSettingsFile)
#include "tst_settingsfile.moc"
