// SPDX-License-Identifier: GPL-3.0-or-later

// The window at every scale of "Настройки → Масштаб". Qt takes its scale
// only as the application is made, so each start runs in a copy of this
// test of its own, on a program folder whose settings file holds the scale
// (or none), a screen of a given size and, where the start should follow
// the desktop's font, that font: the start settles on the scale as the
// program's start does, the layout keeps its proportions, no text is cut,
// and a move leaves nothing of the pick's blue frame behind.
#include "files/inifile.h"
#include "files/settingsfile.h"
#include "tests/windowhelpers.h"
#include "ui/startscale.h"

#include <QApplication>
#include <QFile>
#include <QLibraryInfo>
#include <QProcess>
#include <QTextEdit>
#include <QTemporaryDir>

namespace
{

const QRgb kPickBlue = qRgb(0, 0, 255);

int pixelsOf(const QImage& image, QRgb colour)
{
    int n = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            n += (image.pixel(x, y) & 0xffffff) == (colour & 0xffffff);
    return n;
}

bool writeFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

} // namespace

// One start, in a process of its own: `percent` is the scale it should
// settle on, `shown` the one the menu should show as chosen, `notice` the
// chat's word when the wanted one did not fit (empty: none).
class TestAtScale : public QObject
{
    Q_OBJECT
public:
    TestAtScale(QString folder, const TStartSettings& start, int percent, int shown, QString notice)
        : m_folder(std::move(folder))
        , m_start(start)
        , m_percent(percent)
        , m_shown(shown)
        , m_notice(std::move(notice))
    {
    }

private slots:
    void initTestCase() { configureTestApplication(); }
    void appliedAtTheStart();
    void layoutInProportion();
    void nothingCut();
    void nothingLeftBehind_data();
    void nothingLeftBehind();

private:
    QString m_folder;
    const TStartSettings& m_start;
    int m_percent;
    int m_shown;
    QString m_notice;
};

// The start settled on the scale, the menu shows the chosen one (or, with
// none chosen, the one on the screen), the chat says so once when the
// wanted one did not fit, and the desktop's variable is as it was found.
// The settings file keeps what the user chose, and no more: a scale the
// start settled on by itself is not written.
void TestAtScale::appliedAtTheStart()
{
    const std::optional<int> chosen = ReadScale(m_start.File);
    {
        FormFixture f(m_folder, m_start);
        TForm1& form = f.form();
        QCOMPARE(form.devicePixelRatioF(), m_percent / 100.0);
        QCOMPARE(form.chosenScale(), m_shown);
        QVERIFY(!qEnvironmentVariableIsSet("QT_SCALE_FACTOR"));
        QCOMPARE(notices(form), m_notice.isEmpty() ? QStringList() : QStringList {m_notice});
    }
    QCOMPARE(ScaleAtStart(m_folder).value_or(0), chosen.value_or(0));
}

// Every control where it is at 100 %, in the window's own units; on the
// screen all of it is that much larger.
void TestAtScale::layoutInProportion()
{
    FormFixture f(m_folder, m_start);
    TForm1& form = f.form();
    QCOMPARE(form.Image1->geometry(), QRect(25, 8, 528, 528));
    QCOMPARE(form.ImageWall->geometry(), QRect(568, 24, 100, 315));
    QCOMPARE(form.TurnView->geometry(), QRect(680, 24, 177, 313));
    QCOMPARE(form.ChatMemo->geometry(), QRect(568, 344, 289, 169));
    QCOMPARE(form.btnSend->geometry(), QRect(736, 552, 81, 17));
    const QImage board = form.Image1->grab().toImage();
    QCOMPARE(board.size(), QSize(528, 528) * (m_percent / 100.0));
    // Nothing of the client area lies outside the window.
    for (QWidget* control : form.centralWidget()->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
        if (control->isVisible())
            QVERIFY2(form.centralWidget()->rect().contains(control->geometry()), qPrintable(control->objectName()));
}

void TestAtScale::nothingCut()
{
    FormFixture f(m_folder, m_start);
    TForm1& form = f.form();
    QCOMPARE(cutTexts(form, {&form, &f.windows->AboutBox(), &f.windows->OKBottomDlg()}), QStringList());
}

// After each move the board shows no pixel of the pick's blue, and is the
// same picture as the board drawn afresh.
void TestAtScale::nothingLeftBehind_data()
{
    QTest::addColumn<bool>("turned");
    QTest::addColumn<QStringList>("clicks");
    QTest::newRow("a move") << false << QStringList {"e2", "e4"};
    QTest::newRow("two moves and a cancel") << false << QStringList {"e2", "e4", "d7", "d7", "d7", "d5"};
    QTest::newRow("turned board") << true << QStringList {"b1", "c3", "g8", "f6"};
    QTest::newRow("onto a tower") << false << QStringList {"b1", "c3", "b2", "c3", "c3", "d5"};
}

void TestAtScale::nothingLeftBehind()
{
    QFETCH(bool, turned);
    QFETCH(QStringList, clicks);
    FormFixture f(m_folder, m_start);
    TForm1& form = f.form();
    if (turned)
        form.ReverseBoardAction->trigger();
    for (const QString& square : clicks)
        clickSquare(form, qPrintable(square));
    QVERIFY(!form.GameState.SelectionActive);
    QVERIFY(form.GameState.MoveNumber > 1);
    const QImage played = form.Image1->grab().toImage();
    QCOMPARE(pixelsOf(played, kPickBlue), 0);
    form.RedrawBoard();
    QCOMPARE(played, form.Image1->grab().toImage());
}

// The starts, each in a process of its own.
class TestScale : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase() { configureTestApplication(); }
    void chosenFromFontAndScreen_data();
    void chosenFromFontAndScreen();
    void everyStart_data();
    void everyStart();
    void keptInTheSettingsFile();
    void desktopScaleKept_data();
    void desktopScaleKept();
};

// The scale a start settles on, from the scale chosen (0: none), the size
// of the desktop's font in points and the screen's free area in the
// desktop's own pixels. The window's outer size is 875 x 640 at 100 %.
void TestScale::chosenFromFontAndScreen_data()
{
    QTest::addColumn<int>("chosen");
    QTest::addColumn<qreal>("points");
    QTest::addColumn<QSize>("available");
    QTest::addColumn<int>("wanted");
    QTest::addColumn<int>("percent");
    const QSize fullHd(1920, 1040); // 1920 x 1080 less a panel
    const QSize fourK(3840, 2120);
    QTest::newRow("an ordinary font") << 0 << 10.0 << fullHd << 100 << 100;
    QTest::newRow("no font known") << 0 << 0.0 << fullHd << 100 << 100;
    QTest::newRow("14 pt keeps 100 %") << 0 << 14.0 << fullHd << 100 << 100;
    QTest::newRow("15.5 pt keeps 100 %") << 0 << 15.5 << fullHd << 100 << 100;
    QTest::newRow("16 pt") << 0 << 16.0 << fullHd << 125 << 125;
    QTest::newRow("16.5 pt, halfway: the smaller") << 0 << 16.5 << fullHd << 125 << 125;
    QTest::newRow("17 pt") << 0 << 17.0 << fullHd << 150 << 150;
    QTest::newRow("18 pt") << 0 << 18.0 << fullHd << 150 << 150;
    QTest::newRow("21 pt, halfway: the smaller") << 0 << 21.0 << fullHd << 150 << 150;
    QTest::newRow("22 pt, on a large screen") << 0 << 22.0 << fourK << 200 << 200;
    QTest::newRow("40 pt: no more than 200 %") << 0 << 40.0 << fourK << 200 << 200;
    QTest::newRow("24 pt on a full HD screen") << 0 << 24.0 << fullHd << 200 << 150;
    QTest::newRow("24 pt, the screen not known") << 0 << 24.0 << QSize() << 200 << 200;
    QTest::newRow("chosen: the font does not count") << 125 << 24.0 << fourK << 125 << 125;
    QTest::newRow("100 % chosen, and a large font") << 100 << 24.0 << fourK << 100 << 100;
    QTest::newRow("200 % chosen, full HD") << 200 << 10.0 << fullHd << 200 << 150;
    QTest::newRow("200 % chosen, 2560 x 1440") << 200 << 10.0 << QSize(2560, 1400) << 200 << 200;
    QTest::newRow("200 % chosen, just fits") << 200 << 10.0 << QSize(1750, 1280) << 200 << 200;
    QTest::newRow("200 % chosen, a pixel short") << 200 << 10.0 << QSize(1750, 1279) << 200 << 150;
    QTest::newRow("150 % chosen, 1366 x 768") << 150 << 10.0 << QSize(1366, 728) << 150 << 100;
    QTest::newRow("125 % chosen, nothing fits") << 125 << 10.0 << QSize(800, 600) << 125 << 100;
    QTest::newRow("100 %, nothing fits") << 0 << 10.0 << QSize(800, 600) << 100 << 100;
    QTest::newRow("narrow but tall") << 150 << 10.0 << QSize(1200, 2000) << 150 << 125;
}

void TestScale::chosenFromFontAndScreen()
{
    QFETCH(int, chosen);
    QFETCH(qreal, points);
    QFETCH(QSize, available);
    QFETCH(int, wanted);
    QFETCH(int, percent);
    const TStartScaleChoice choice
        = ChooseStartScale(chosen ? std::optional(chosen) : std::nullopt, points, available);
    QCOMPARE(choice.Wanted, wanted);
    QCOMPARE(choice.Percent, percent);
    QCOMPARE(choice.Chosen, chosen != 0);
}

// Whole starts: every scale on a screen large enough for it; a scale too
// large for the screen; and, with none chosen, a large desktop font as
// qt6ct gives it (skipped without qt6ct's theme).
void TestScale::everyStart_data()
{
    QTest::addColumn<int>("chosen"); // 0: none
    QTest::addColumn<QSize>("screen");
    QTest::addColumn<int>("fontPoints"); // 0: the platform's own
    QTest::addColumn<int>("percent");
    QTest::addColumn<int>("shown");
    QTest::addColumn<QString>("notice");
    const QSize fourK(3840, 2160);
    for (int percent : kScales)
        QTest::addRow("%d %%", percent)
            << (percent == 100 ? 0 : percent) << fourK << 0 << percent << percent << QString();
    QTest::newRow("200 % on a full HD screen")
        << 200 << QSize(1920, 1080) << 0 << 150 << 200
        << "] Окно в масштабе 200 % не помещается на экране; оно открыто в масштабе 150 %.";
    QTest::newRow("150 % on a 1366 x 768 screen")
        << 150 << QSize(1366, 768) << 0 << 100 << 150
        << "] Окно в масштабе 150 % не помещается на экране; оно открыто в масштабе 100 %.";
    QTest::newRow("an 18 pt desktop font") << 0 << QSize(1920, 1080) << 18 << 150 << 150 << QString();
    QTest::newRow("a 24 pt desktop font on a full HD screen")
        << 0 << QSize(1920, 1080) << 24 << 150 << 150
        << "] Окно в масштабе 200 % (по крупному шрифту рабочего стола) не помещается на экране; оно "
           "открыто в масштабе 150 %.";
    QTest::newRow("an 18 pt desktop font, 100 % chosen")
        << 100 << QSize(1920, 1080) << 18 << 100 << 100 << QString();
}

void TestScale::everyStart()
{
    QFETCH(int, chosen);
    QFETCH(QSize, screen);
    QFETCH(int, fontPoints);
    QFETCH(int, percent);
    QFETCH(int, shown);
    QFETCH(QString, notice);
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    if (chosen)
        QVERIFY(writeFile(folder.filePath(QStringLiteral("Burmony.ini")),
            QStringLiteral("[View]\r\nScale=%1\r\n").arg(chosen).toLatin1()));
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // The desktop of the test's own: no scale, no theme but the one a row
    // asks for.
    env.remove(QStringLiteral("QT_SCALE_FACTOR"));
    env.remove(QStringLiteral("QT_QPA_PLATFORMTHEME"));
    const QString screens = folder.filePath(QStringLiteral("screens.json"));
    QVERIFY(writeFile(screens,
        QStringLiteral("{\"screens\": [{\"name\": \"screen\", \"x\": 0, \"y\": 0, \"width\": %1, "
                       "\"height\": %2, \"logicalDpi\": 96, \"logicalBaseDpi\": 96, \"dpr\": 1}]}")
            .arg(screen.width())
            .arg(screen.height())
            .toLatin1()));
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen:configfile=") + screens);
    if (fontPoints) {
        const QString theme
            = QLibraryInfo::path(QLibraryInfo::PluginsPath) + QStringLiteral("/platformthemes/libqt6ct.so");
        if (!QFile::exists(theme))
            QSKIP("qt6ct's platform theme is not installed");
        const QString config = folder.filePath(QStringLiteral("desktop"));
        QVERIFY(QDir().mkpath(config + QStringLiteral("/qt6ct")));
        QVERIFY(writeFile(config + QStringLiteral("/qt6ct/qt6ct.conf"),
            QStringLiteral("[Fonts]\ngeneral=\"Liberation Sans,%1,-1,5,400,0,0,0,0,0,0,0,0,0,0,1\"\n")
                .arg(fontPoints)
                .toLatin1()));
        env.insert(QStringLiteral("QT_QPA_PLATFORMTHEME"), QStringLiteral("qt6ct"));
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), config);
    }
    QProcess copy;
    copy.setProcessEnvironment(env);
    copy.setProcessChannelMode(QProcess::MergedChannels);
    copy.start(QCoreApplication::applicationFilePath(),
        {QStringLiteral("--at-scale"), folder.path(), QString::number(percent), QString::number(shown),
            notice});
    QVERIFY(copy.waitForFinished(100000));
    const QByteArray output = copy.readAll();
    QVERIFY2(copy.exitStatus() == QProcess::NormalExit && copy.exitCode() == 0, output.constData());
}

// The window writes the key only once the scale has been changed, says
// that it takes effect at the next start, and the next start reads it.
void TestScale::keptInTheSettingsFile()
{
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("Burmony.ini"));
    {
        FormFixture f(folder.path());
        QCOMPARE(f.form().chosenScale(), 100);
    }
    QVERIFY(!TIniFile::load(path).toBytes().contains("Scale"));
    {
        FormFixture f(folder.path());
        f.form().findChild<QAction*>(QStringLiteral("Scale150"))->trigger();
        QCOMPARE(f.form().chosenScale(), 150);
        QCOMPARE(f.messages, QStringList {"Масштаб 150 % будет применён при следующем запуске программы."});
    }
    QCOMPARE(ScaleAtStart(folder.path()).value_or(0), 150);
    {
        FormFixture f(folder.path());
        QCOMPARE(f.form().chosenScale(), 150);
        // Back to the scale on the screen: nothing to wait for.
        f.form().findChild<QAction*>(QStringLiteral("Scale150"))->trigger();
        QVERIFY(f.messages.isEmpty());
    }
}

// The chosen scale multiplies the desktop's own (a QT_SCALE_FACTOR the user
// set); once the application is made the variable is the desktop's again.
void TestScale::desktopScaleKept_data()
{
    QTest::addColumn<QByteArray>("desktop"); // empty: not set
    QTest::addColumn<int>("percent");
    QTest::addColumn<QByteArray>("applied"); // empty: not set
    QTest::newRow("no desktop scale") << QByteArray() << 150 << QByteArray("1.5");
    QTest::newRow("desktop at 200 %") << QByteArray("2") << 150 << QByteArray("3");
    QTest::newRow("desktop at 125 %, chosen 200 %") << QByteArray("1.25") << 200 << QByteArray("2.5");
    QTest::newRow("100 % leaves the desktop's") << QByteArray("2") << 100 << QByteArray("2");
    QTest::newRow("100 % and none") << QByteArray() << 100 << QByteArray();
    QTest::newRow("a desktop scale that is no number") << QByteArray("big") << 150 << QByteArray("1.5");
}

void TestScale::desktopScaleKept()
{
    QFETCH(QByteArray, desktop);
    QFETCH(int, percent);
    QFETCH(QByteArray, applied);
    const bool had = qEnvironmentVariableIsSet("QT_SCALE_FACTOR");
    const QByteArray old = qgetenv("QT_SCALE_FACTOR");
    if (desktop.isEmpty())
        qunsetenv("QT_SCALE_FACTOR");
    else
        qputenv("QT_SCALE_FACTOR", desktop);
    {
        TStartScale scale(percent);
        QCOMPARE(qEnvironmentVariableIsSet("QT_SCALE_FACTOR"), !applied.isEmpty());
        if (!applied.isEmpty())
            QCOMPARE(qgetenv("QT_SCALE_FACTOR").toDouble(), applied.toDouble());
    }
    QCOMPARE(qEnvironmentVariableIsSet("QT_SCALE_FACTOR"), !desktop.isEmpty());
    QCOMPARE(qgetenv("QT_SCALE_FACTOR"), desktop);
    if (had)
        qputenv("QT_SCALE_FACTOR", old);
    else
        qunsetenv("QT_SCALE_FACTOR");
}

int main(int argc, char** argv)
{
    if (argc >= 6 && qstrcmp(argv[1], "--at-scale") == 0) {
        const QString folder = QString::fromLocal8Bit(argv[2]);
        // The start as the program's: the settings read, the application
        // made at the scale it settles on.
        TStartSettings start = ReadStartSettings(folder, QStringLiteral("Burmony"));
        TScaledApplication scaled(1, argv, ReadScale(start.File));
        start.Scale = scaled.scale();
        TestAtScale test(folder, start, QByteArray(argv[3]).toInt(), QByteArray(argv[4]).toInt(),
            QString::fromLocal8Bit(argv[5]));
        int qtArgc = 1;
        return QTest::qExec(&test, qtArgc, argv);
    }
    QApplication app(argc, argv);
    TestScale test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_scale.moc"
