// SPDX-License-Identifier: GPL-3.0-or-later

// What screen readers hear, heard the way they hear it: through the
// accessibility bus, by a listener of its own (speech.sh starts the bus,
// the X server and the listener, and skips the test where one is missing).
// A screen reader speaks a notification that shows by its name, and an
// object that takes the focus by its name; a changed name or description
// only when the event carries the text, which Qt 6.4's do not.
#include "tests/spokenscenes.h"
#include "ui/access/announcer.h"
#include "ui/access/screenreaders.h"

#include <QAccessible>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QWidget>

namespace
{

// The words that close each scene: everything the scene said is on the bus
// before them, so the scene's words are known without waiting for time.
const QString kEndOfScene = QStringLiteral("Конец сцены.");

// How many texts the program has said so far: keys go through the
// accessibility bus first and come back a moment later, so a scene played
// by keys is over only once its words have been said here.
int& saidHere()
{
    static int n = 0;
    return n;
}

void countSaid(QAccessibleEvent& event)
{
    if (event.type() == QAccessible::ObjectShow && qobject_cast<TSpokenNote*>(event.object()))
        ++saidHere();
}

struct THeard {
    QString type;
    int detail1 = 0;
    QString role;
    QString parentRole;
    QString name;
};

// The listener's file, read from a mark on.
class TEventLog
{
public:
    explicit TEventLog(QString path)
        : m_path(std::move(path))
    {
    }

    void mark() { m_mark = all().size(); }
    QList<THeard> sinceMark() const { return all().mid(m_mark); }

    // Notifications shown since the mark, up to the end of the scene; empty
    // while the end has not been heard yet.
    std::optional<QStringList> spokenSinceMark() const
    {
        QStringList texts;
        for (const THeard& e : sinceMark()) {
            if (e.type != QLatin1String("object:state-changed:showing") || e.detail1 != 1
                || e.role != QLatin1String("notification"))
                continue;
            if (e.name == kEndOfScene)
                return texts;
            texts << e.name;
        }
        return std::nullopt;
    }

    // Waits until what was said so far is on the bus, and marks the end.
    void settle(TForm1& form)
    {
        QCoreApplication::processEvents();
        mark();
        form.speak(kEndOfScene);
        QTRY_VERIFY_WITH_TIMEOUT(spokenSinceMark().has_value(), 10000);
        mark();
    }

private:
    QList<THeard> all() const
    {
        QFile file(m_path);
        QList<THeard> events;
        if (!file.open(QIODevice::ReadOnly))
            return events;
        const QList<QByteArray> lines = file.readAll().split('\n');
        for (const QByteArray& line : lines) {
            const QJsonObject o = QJsonDocument::fromJson(line).object();
            if (o.isEmpty())
                continue;
            events.append({o.value(QLatin1String("type")).toString(), o.value(QLatin1String("detail1")).toInt(),
                o.value(QLatin1String("role")).toString(), o.value(QLatin1String("parent_role")).toString(),
                o.value(QLatin1String("name")).toString()});
        }
        return events;
    }

    QString m_path;
    qsizetype m_mark = 0;
};

} // namespace

class TestSpeech : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase()
    {
        if (qEnvironmentVariableIsEmpty("BURMONY_SPEECH_EVENTS"))
            QSKIP("runs through speech.sh, which starts the accessibility bus and its listener");
        configureTestApplication();
        setAccessListener(countSaid);
        // The window manager starts beside the test: a window becomes
        // active once it runs.
        QWidget probe;
        probe.show();
        QTRY_VERIFY_WITH_TIMEOUT((probe.activateWindow(), probe.isActiveWindow()), 15000);
    }
    void heardThroughTheBus_data() { addSpokenSceneRows(); }
    void heardThroughTheBus();
    void oneSquarePerStep();
};

void TestSpeech::heardThroughTheBus()
{
    QFETCH(QString, scene);
    QFETCH(QStringList, words);
    FormFixture f;
    TForm1& form = f.form();
    QVERIFY(readyForScene(form));
    TEventLog log(qEnvironmentVariable("BURMONY_SPEECH_EVENTS"));
    log.settle(form);
    saidHere() = 0;
    playSpokenScene(form, scene);
    QTRY_VERIFY(saidHere() >= words.size());
    form.speak(kEndOfScene);
    QTRY_VERIFY_WITH_TIMEOUT(log.spokenSinceMark().has_value(), 10000);
    QCOMPARE(*log.spokenSinceMark(), words);
}

// Each arrow moves the focus to the one cell it lands on, named by its
// square; the cell is no table's, so a screen reader reads that square and
// not the row around it.
void TestSpeech::oneSquarePerStep()
{
    FormFixture f;
    TForm1& form = f.form();
    QVERIFY(readyForScene(form));
    TEventLog log(qEnvironmentVariable("BURMONY_SPEECH_EVENTS"));
    log.settle(form);
    for (int i = 0; i < kArrowSteps.size(); ++i) {
        log.mark();
        const TSquare before = form.Image1->cursor();
        QTest::keyClick(form.Image1, kArrowSteps[i]);
        QTRY_VERIFY(!(form.Image1->cursor() == before));
        form.speak(kEndOfScene);
        QTRY_VERIFY_WITH_TIMEOUT(log.spokenSinceMark().has_value(), 10000);
        QStringList focused;
        for (const THeard& e : log.sinceMark())
            if (e.type == QLatin1String("object:state-changed:focused") && e.detail1 == 1) {
                focused << e.name;
                QCOMPARE(e.role, QStringLiteral("table cell"));
                QVERIFY2(e.parentRole != QLatin1String("table"), qPrintable(e.parentRole));
            }
        QCOMPARE(focused, QStringList {kArrowLandings[i]});
    }
}

QTEST_MAIN(TestSpeech)
#include "tst_speech.moc"
