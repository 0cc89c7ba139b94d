// SPDX-License-Identifier: GPL-3.0-or-later

// What screen readers hear, heard the way they hear it: through the
// accessibility bus, by a listener of its own (speech.sh starts the bus,
// the X server and the listener, and skips the test where one is missing),
// and by Orca itself where it is installed, from what Orca says. A screen
// reader speaks a notification that shows by its name, and an object that
// takes the focus by its name; a changed name or description only when the
// event carries the text, which Qt 6.4's do not.
#include "tests/spokenscenes.h"
#include "ui/access/announcer.h"
#include "ui/access/screenreaders.h"

#include <QAccessible>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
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

// A file another process writes line by line, read as it grows: each read
// takes only the whole lines added since the one before, so that waiting
// for a word leaves the program free to answer the screen reader's
// questions.
class TGrowingFile
{
public:
    explicit TGrowingFile(QString path)
        : m_path(std::move(path))
    {
    }

    QList<QByteArray> newLines()
    {
        QFile file(m_path);
        if (!file.open(QIODevice::ReadOnly) || !file.seek(m_read))
            return {};
        const QByteArray added = file.readAll();
        const qsizetype end = added.lastIndexOf('\n') + 1;
        m_read += end;
        QList<QByteArray> lines = added.left(end).split('\n');
        lines.removeLast();
        return lines;
    }

private:
    QString m_path;
    qint64 m_read = 0;
};

// The listener's file, read from a mark on.
class TEventLog
{
public:
    explicit TEventLog(QString path)
        : m_file(std::move(path))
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
        QVERIFY(waitFor([&] { return spokenSinceMark().has_value(); }, 20000));
        mark();
    }

private:
    const QList<THeard>& all() const
    {
        for (const QByteArray& line : m_file.newLines()) {
            const QJsonObject o = QJsonDocument::fromJson(line).object();
            if (o.isEmpty())
                continue;
            m_events.append({o.value(QLatin1String("type")).toString(), o.value(QLatin1String("detail1")).toInt(),
                o.value(QLatin1String("role")).toString(), o.value(QLatin1String("parent_role")).toString(),
                o.value(QLatin1String("name")).toString()});
        }
        return m_events;
    }

    mutable TGrowingFile m_file;
    mutable QList<THeard> m_events;
    qsizetype m_mark = 0;
};

// What Orca says, as orcaspeech.py writes it down, read from a mark on.
// Orca says a notification as its role and its name, "notification Ход
// белых."; the rest it says (windows, focus, keys) is not the program's
// words.
class TOrcaLog
{
public:
    explicit TOrcaLog(QString path)
        : m_file(std::move(path))
    {
    }

    void mark() { m_mark = notifications().size(); }

    // Notifications said since the mark, up to the end of the scene; empty
    // while Orca has not said the end yet.
    std::optional<QStringList> spokenSinceMark() const
    {
        QStringList texts;
        for (const QString& text : notifications().mid(m_mark)) {
            if (text == kEndOfScene)
                return texts;
            texts << text;
        }
        return std::nullopt;
    }

    void settle(TForm1& form)
    {
        QCoreApplication::processEvents();
        mark();
        form.speak(kEndOfScene);
        QVERIFY(waitFor([&] { return spokenSinceMark().has_value(); }, 20000));
        mark();
    }

private:
    // Each line Orca speaks is "… SPEECH OUTPUT: 'words'", then the voice
    // they are said in, which may hold quotes of its own: "{'established':
    // False}", " voice=uppercase{…}".
    const QStringList& notifications() const
    {
        static const QRegularExpression said(
            QStringLiteral("SPEECH OUTPUT: 'notification (.*)'(?: voice=[^{]*)?(?:\\{[^{}]*\\})?\\s*$"));
        for (const QByteArray& line : m_file.newLines())
            if (const QRegularExpressionMatch m = said.match(QString::fromUtf8(line)); m.hasMatch())
                m_texts << m.captured(1);
        return m_texts;
    }

    mutable TGrowingFile m_file;
    mutable QStringList m_texts;
    qsizetype m_mark = 0;
};

// Plays a scene on a window of its own and compares what `log` heard with
// `words`.
template <class Log>
void hearScene(Log& log, const QString& scene, const QStringList& words)
{
    FormFixture f;
    TForm1& form = f.form();
    QVERIFY(readyForScene(form));
    log.settle(form);
    saidHere() = 0;
    playSpokenScene(form, scene);
    QVERIFY(waitFor([&] { return saidHere() >= words.size(); }, 10000));
    form.speak(kEndOfScene);
    QVERIFY(waitFor([&] { return log.spokenSinceMark().has_value(); }, 20000));
    QCOMPARE(*log.spokenSinceMark(), words);
}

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
    void heardByOrca_data()
    {
        if (qEnvironmentVariableIsEmpty("BURMONY_ORCA_SPEECH"))
            QSKIP("heard in a round of its own, with Orca, where Debian's package orca is installed (speech.sh)");
        addSpokenSceneRows();
    }
    void heardByOrca();
    void oneSquarePerStep();
};

void TestSpeech::heardThroughTheBus()
{
    QFETCH(QString, scene);
    QFETCH(QStringList, words);
    TEventLog log(qEnvironmentVariable("BURMONY_SPEECH_EVENTS"));
    hearScene(log, scene, words);
}

// The same words said by Orca: the keys, which go by the accessibility bus
// first, are not taken by it, and each notification is said once, whole
// and in its order, the overview's long ones included.
void TestSpeech::heardByOrca()
{
    QFETCH(QString, scene);
    QFETCH(QStringList, words);
    // Orca ends a text that ends in a letter or a digit with a full stop,
    // as a pause: "Клиент: привет.".
    for (QString& text : words)
        if (!text.isEmpty() && text.back().isLetterOrNumber())
            text += QLatin1Char('.');
    TOrcaLog log(qEnvironmentVariable("BURMONY_ORCA_SPEECH"));
    hearScene(log, scene, words);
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
        typeKey(form.Image1, kArrowSteps[i]);
        QVERIFY(waitFor([&] { return !(form.Image1->cursor() == before); }, 10000));
        form.speak(kEndOfScene);
        QVERIFY(waitFor([&] { return log.spokenSinceMark().has_value(); }, 20000));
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
