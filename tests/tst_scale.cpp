// SPDX-License-Identifier: GPL-3.0-or-later

// The window at every scale of "Настройки → Масштаб". Qt takes its scale
// only as the application is made, so each scale runs in a copy of this
// test of its own, started on a program folder whose settings file holds
// the scale: the start applies it as the program's start does, the layout
// keeps its proportions, no text is cut, and a move leaves nothing of the
// pick's blue frame behind.
#include "files/inifile.h"
#include "files/settingsfile.h"
#include "tests/windowhelpers.h"
#include "ui/startscale.h"

#include <QApplication>
#include <QFile>
#include <QProcess>
#include <QTextEdit>
#include <QTemporaryDir>

#include <optional>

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

} // namespace

// One scale, in a process of its own.
class TestAtScale : public QObject
{
    Q_OBJECT
public:
    TestAtScale(QString folder, int percent)
        : m_folder(std::move(folder))
        , m_percent(percent)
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
    int m_percent;
};

// The start read the scale from the program's settings file, as the window
// reads it there, and left the desktop's variable as it found it.
void TestAtScale::appliedAtTheStart()
{
    FormFixture f(m_folder);
    TForm1& form = f.form();
    QCOMPARE(form.devicePixelRatioF(), m_percent / 100.0);
    QCOMPARE(form.chosenScale(), m_percent);
    QVERIFY(!qEnvironmentVariableIsSet("QT_SCALE_FACTOR"));
}

// Every control where it is at 100 %, in the window's own units; on the
// screen all of it is that much larger.
void TestAtScale::layoutInProportion()
{
    FormFixture f(m_folder);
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
    FormFixture f(m_folder);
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
    FormFixture f(m_folder);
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

// The four scales, each in a process of its own.
class TestScale : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase() { configureTestApplication(); }
    void everyScale_data();
    void everyScale();
    void keptInTheSettingsFile();
    void desktopScaleKept_data();
    void desktopScaleKept();
};

void TestScale::everyScale_data()
{
    QTest::addColumn<int>("percent");
    for (int percent : kScales)
        QTest::newRow(qPrintable(QStringLiteral("%1 %").arg(percent))) << percent;
}

void TestScale::everyScale()
{
    QFETCH(int, percent);
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    if (percent != 100) {
        QFile ini(folder.filePath(QStringLiteral("Burmony.ini")));
        QVERIFY(ini.open(QIODevice::WriteOnly));
        ini.write(QStringLiteral("[View]\r\nScale=%1\r\n").arg(percent).toLatin1());
    }
    QProcess copy;
    copy.setProcessChannelMode(QProcess::MergedChannels);
    copy.start(QCoreApplication::applicationFilePath(),
        {QStringLiteral("--at-scale"), folder.path(), QString::number(percent)});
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
    QCOMPARE(ScaleAtStart(folder.path()), 150);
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
    if (argc >= 4 && qstrcmp(argv[1], "--at-scale") == 0) {
        const QString folder = QString::fromLocal8Bit(argv[2]);
        const int percent = QByteArray(argv[3]).toInt();
        std::optional<TStartScale> scale(std::in_place, ScaleAtStart(folder));
        int qtArgc = 1;
        QApplication app(qtArgc, argv);
        scale.reset();
        TestAtScale test(folder, percent);
        return QTest::qExec(&test, qtArgc, argv);
    }
    QApplication app(argc, argv);
    TestScale test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_scale.moc"
