// SPDX-License-Identifier: GPL-3.0-or-later

#include "files/chatrtf.h"

#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTest>

// Checks what ChatLogRtf makes of a chat log, from exact bytes up to a round trip through a
// separate program. Most slots pass in a few lines and compare the returned RTF, or a part of it,
// with text written out by hand. The slots ending in _data fill the table from which the slot of
// the same name runs once per row. The last slot writes a document to disk, has unrtf turn it into
// HTML, and looks up each line's text, colour and weight there.
class TestChatRtf : public QObject
{
    Q_OBJECT
private slots:
    void shortLog();
    void text_data();
    void text();
    void colourTable();
    void fontAndSize_data();
    void fontAndSize();
    void readBackByRtfReader();
};

namespace
{

constexpr quint32 kBlack = 0xff000000;
constexpr quint32 kRed = 0xffff0000;

// The one body line that a log of one black plain line gives.
QByteArray bodyLine(const QString& text)
{
    // Black is colour 1 and the line is not bold, so its body must open with "\cf1\b0 ". That
    // prefix is the marker searched for below.
    const QByteArray rtf = ChatLogRtf({{text, kBlack, false}}, QStringLiteral("Arial"), 10);
    const qsizetype start = rtf.indexOf("\\cf1\\b0 ");
    const qsizetype end = rtf.indexOf("\\par\r\n", start);
    if (start < 0 || end < 0)
        return "no body line in: " + rtf;
    // The prefix is 8 characters long, counting the blank that ends "\b0". A further blank is
    // therefore text, as the row " x" relies on.
    return rtf.mid(start + 8, end - start - 8);
}

// unrtf writes every letter above ASCII as a numeric entity; UTF-16 units,
// so a surrogate pair comes back as two of them.
QString decodeEntities(const QString& html)
{
    static const QRegularExpression entity(QStringLiteral("&#(\\d+);"));
    QString text;
    qsizetype at = 0;
    for (const QRegularExpressionMatch& m : entity.globalMatch(html)) {
        text += html.mid(at, m.capturedStart() - at);
        // toUShort gives 0 for a number above 65535, so this works only on single units: 55357 and
        // 56832 together make U+1F600.
        text += QChar(m.captured(1).toUShort());
        at = m.capturedEnd();
    }
    text += html.mid(at);
    return text;
}

} // namespace

void TestChatRtf::shortLog()
{
    const QList<TChatLogLine> log {
        {QStringLiteral("[12:00:00] Сервер: Да"), kBlack, false},
        {QStringLiteral("[12:00:01] --- Сервер закрыт ---"), kRed, true},
    };
    // Font size is in half points, so 9 points give \fs18. Red is second in the colour table,
    // hence \cf2.
    const QByteArray expected
        = "{\\rtf1\\ansi\\ansicpg1251\\deff0{\\fonttbl{\\f0\\fnil\\fcharset204 Liberation Sans;}}\r\n"
          "{\\colortbl;\\red0\\green0\\blue0;\\red255\\green0\\blue0;}\r\n"
          "\\viewkind4\\uc1\\pard\\f0\\fs18\r\n"
          "\\cf1\\b0 [12:00:00] \\'d1\\'e5\\'f0\\'e2\\'e5\\'f0: \\'c4\\'e0\\par\r\n"
          "\\cf2\\b [12:00:01] --- \\'d1\\'e5\\'f0\\'e2\\'e5\\'f0 \\'e7\\'e0\\'ea\\'f0\\'fb\\'f2 ---\\par\r\n"
          "}\r\n";
    QCOMPARE(ChatLogRtf(log, QStringLiteral("Liberation Sans"), 9), expected);
}

void TestChatRtf::text_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QByteArray>("rtf");
    QTest::newRow("plain ASCII") << QStringLiteral("a b-c:1") << QByteArray("a b-c:1");
    QTest::newRow("leading blank kept") << QStringLiteral(" x") << QByteArray(" x");
    QTest::newRow("backslash and braces") << QStringLiteral("a\\b{c}d") << QByteArray("a\\\\b\\{c\\}d");
    QTest::newRow("a control word typed as text")
        << QStringLiteral("\\par{\\b x}") << QByteArray("\\\\par\\{\\\\b x\\}");
    QTest::newRow("Cyrillic") << QStringLiteral("Ёжик") << QByteArray("\\'a8\\'e6\\'e8\\'ea");
    QTest::newRow("code page punctuation")
        << QStringLiteral("«€»\u00a0№") << QByteArray("\\'ab\\'88\\'bb\\'a0\\'b9");
    QTest::newRow("CJK outside the code page") << QStringLiteral("漢") << QByteArray("\\u28450?");
    QTest::newRow("Latin letter outside the code page") << QStringLiteral("é") << QByteArray("\\u233?");
    QTest::newRow("unit above 0x7fff is negative") << QStringLiteral("\uffe5") << QByteArray("\\u-27?");
    QTest::newRow("emoji as a surrogate pair")
        << QString::fromUtf8("\xf0\x9f\x98\x80") << QByteArray("\\u-10179?\\u-8704?");
    // The blank after \tab ends the control word and is not part of the text. Without it the
    // reader would see "\tabb".
    QTest::newRow("tab") << QStringLiteral("a\tb") << QByteArray("a\\tab b");
    // Each control character becomes one blank, CR and LF separately, so two blanks follow "a" and
    // three follow "b".
    QTest::newRow("control characters as blanks")
        << QStringLiteral("a\r\nb\x01\x1f\x7f") << QByteArray("a  b   ");
    QTest::newRow("NUL as a blank") << QString(QChar(0)) + QStringLiteral("x") << QByteArray(" x");
}

void TestChatRtf::text()
{
    QFETCH(QString, text);
    QFETCH(QByteArray, rtf);
    QCOMPARE(bodyLine(text), rtf);
}

// Each colour once, black first, in the order of first use; the alpha of a
// colour does not make it another one.
void TestChatRtf::colourTable()
{
    // Blue comes first and takes number 2, red takes 3. Line "c" differs from "a" only in alpha
    // and shares number 2, while black keeps number 1 although it is used fourth.
    const QList<TChatLogLine> log {
        {QStringLiteral("a"), 0xff0000ff, false},
        {QStringLiteral("b"), kRed, true},
        {QStringLiteral("c"), 0x800000ff, false},
        {QStringLiteral("d"), kBlack, false},
        {QStringLiteral("e"), kRed, false},
    };
    const QByteArray rtf = ChatLogRtf(log, QStringLiteral("Arial"), 10);
    // The bare semicolon at the start is entry 0, the reader's default colour, which is why black
    // counts as 1.
    QVERIFY2(
        rtf.contains("{\\colortbl;\\red0\\green0\\blue0;\\red0\\green0\\blue255;\\red255\\green0\\blue0;}"),
        rtf.constData());
    QVERIFY2(rtf.contains("\\cf2\\b0 a\\par\r\n\\cf3\\b b\\par\r\n\\cf2\\b0 c\\par\r\n\\cf1\\b0 d\\par\r\n"
                          "\\cf3\\b0 e\\par\r\n}\r\n"),
        rtf.constData());

    // A log without lines still gives a complete document: black stays in the table and the
    // closing brace follows the header directly.
    const QByteArray empty = ChatLogRtf({}, QStringLiteral("Arial"), 10);
    QVERIFY2(empty.contains("{\\colortbl;\\red0\\green0\\blue0;}"), empty.constData());
    QVERIFY2(empty.endsWith("\\fs20\r\n}\r\n"), empty.constData());
}

void TestChatRtf::fontAndSize_data()
{
    QTest::addColumn<QString>("family");
    QTest::addColumn<int>("pointSize");
    QTest::addColumn<QByteArray>("header");
    QTest::newRow("plain") << QStringLiteral("DejaVu Sans") << 12
                           << QByteArray("{\\f0\\fnil\\fcharset204 DejaVu Sans;}}");
    QTest::newRow("Cyrillic name") << QStringLiteral("Шрифт") << 8
                                   << QByteArray("{\\f0\\fnil\\fcharset204 \\'d8\\'f0\\'e8\\'f4\\'f2;}}");
    // A semicolon ends an entry of the font table, so one inside the name would cut it short.
    QTest::newRow("semicolon dropped")
        << QStringLiteral("A;B") << 10 << QByteArray("{\\f0\\fnil\\fcharset204 AB;}}");
    // QFont::pointSize returns -1 for a font sized in pixels. The size then falls back to 10
    // points, \fs20.
    QTest::newRow("size in pixels") << QStringLiteral("Arial") << -1
                                    << QByteArray("{\\f0\\fnil\\fcharset204 Arial;}}");
}

void TestChatRtf::fontAndSize()
{
    QFETCH(QString, family);
    QFETCH(int, pointSize);
    QFETCH(QByteArray, header);
    const QByteArray rtf = ChatLogRtf({{QStringLiteral("x"), kBlack, false}}, family, pointSize);
    QVERIFY2(rtf.contains(header), rtf.constData());
    // The line end is part of the match, so that \fs20 can't be found inside a longer number such
    // as \fs200.
    const QByteArray size = "\\fs" + QByteArray::number(pointSize > 0 ? 2 * pointSize : 20) + "\r\n";
    QVERIFY2(rtf.contains(size), rtf.constData());
}

// A real RTF reader gets back the text, the colour and the weight of every
// line.
void TestChatRtf::readBackByRtfReader()
{
    const QString unrtf = QStandardPaths::findExecutable(QStringLiteral("unrtf"));
    if (unrtf.isEmpty())
        QFAIL("unrtf is not installed (Debian package unrtf; scripts/deps.sh installs it)");

    const QString chat
        = QStringLiteral("[12:00:00] Клиент: Привет, {мир} \\ 漢 ") + QString::fromUtf8("\xf0\x9f\x98\x80");
    const QString notice = QStringLiteral("[12:00:01] Вы отключились от: 127.0.0.1");
    const QByteArray rtf
        = ChatLogRtf({{chat, kBlack, false}, {notice, kRed, true}}, QStringLiteral("Liberation Sans"), 10);
    // Plain char may be signed, and then a byte above 0x7f would be negative and pass the
    // comparison. The cast prevents that.
    for (const char byte : rtf)
        QVERIFY2(static_cast<unsigned char>(byte) < 0x80, "an RTF document is seven-bit text");

    QFile file(QStringLiteral("chat.rtf"));
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(file.write(rtf), rtf.size());
    // Closing flushes the buffered bytes, which must be on disk before the other process opens the
    // file.
    file.close();

    QProcess reader;
    reader.start(unrtf, {QStringLiteral("--html"), file.fileName()});
    QVERIFY2(reader.waitForFinished(30000), qPrintable(reader.errorString()));
    QCOMPARE(reader.exitStatus(), QProcess::NormalExit);
    QCOMPARE(reader.exitCode(), 0);
    const QString html = decodeEntities(QString::fromUtf8(reader.readAllStandardOutput()));

    // The colour and weight in force where each line's text stands.
    auto styleAt = [&html](const QString& text) {
        // Looks backwards from the text for the nearest colour attribute. Its opening, color=", is
        // 7 characters long, and so is a value such as #ff0000.
        const qsizetype at = html.indexOf(text);
        if (at < 0)
            return QStringLiteral("missing");
        const qsizetype colour = html.lastIndexOf(QStringLiteral("color=\""), at);
        // The text is bold if the last <b> before it comes after the last </b>. With neither
        // present both searches give -1, which counts as plain.
        const bool bold
            = html.lastIndexOf(QStringLiteral("<b>"), at) > html.lastIndexOf(QStringLiteral("</b>"), at);
        return (colour < 0 ? QStringLiteral("no colour") : html.mid(colour + 7, 7))
            + (bold ? QStringLiteral(" bold") : QStringLiteral(" plain"));
    };
    QCOMPARE(styleAt(chat), QStringLiteral("#000000 plain"));
    QCOMPARE(styleAt(notice), QStringLiteral("#ff0000 bold"));
    // Both texts are known to be present here, since a missing one would have failed a comparison
    // above. Only their order is left to check.
    QVERIFY2(html.indexOf(chat) < html.indexOf(notice), qPrintable(html));
}

QTEST_APPLESS_MAIN(TestChatRtf)
#include "tst_chatrtf.moc"
