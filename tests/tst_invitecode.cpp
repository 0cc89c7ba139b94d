// SPDX-License-Identifier: GPL-3.0-or-later

// The invitation code and its word list, and the settings of the servers a
// meeting by code goes through: tables of what is read and what refused.
#include "files/wordlist.h"
#include "net/invitecode.h"
#include "net/meetingsettings.h"

#include <QSet>
#include <QTest>

// Runs the code and settings parsers over tables of typed text, with no network or waiting. QtTest
// calls each slot ending in _data to fill a table, then runs the slot of the same name without
// that suffix once per row, which fetches the columns by name and compares. An empty optional
// stands for refused input, so a refusal stays distinct from an accepted but empty list. Expected
// codes are built from words picked out of the list at run time. The metatype declarations let
// optionals travel as table columns and must stand before the code that uses them.
Q_DECLARE_METATYPE(std::optional<QString>)

namespace
{

// A word of the list with at least `letters` letters and, if asked, an е.
QString listWord(int letters, bool withE = false, int skip = 0)
{
    // The order of the tests matters: skip is lowered only for words that pass the others, so skip
    // = 2 returns the third matching word.
    for (const QString& word : WordList()) {
        if (word.size() >= letters && (!withE || word.contains(QChar(0x0435))) && skip-- == 0)
            return word;
    }
    return {};
}

} // namespace

class TestInviteCode : public QObject
{
    Q_OBJECT
private slots:
    void wordList();
    void madeCodes();
    void parse_data();
    void parse();
    void hostPortList_data();
    void hostPortList();
    void relayServer_data();
    void relayServer();
};

// What the codes rely on: 2048 different words of lower-case Russian
// letters, short enough that any two fit in a code, each found by itself
// and, from five letters on, by its first five.
void TestInviteCode::wordList()
{
    const QStringList& words = WordList();
    QCOMPARE(words.size(), kWordListSize);
    QCOMPARE(QSet<QString>(words.begin(), words.end()).size(), kWordListSize);
    qsizetype longest = 0;
    QSet<QString> prefixes;
    for (int i = 0; i < words.size(); ++i) {
        const QString& word = words[i];
        // U+0430 to U+044F is а to я. The letter ё, U+0451, lies outside, so list words have to be
        // spelled with е.
        for (const QChar c : word)
            QVERIFY2(c >= QChar(0x0430) && c <= QChar(0x044F), qPrintable(word));
        QVERIFY2(word.size() >= 3, qPrintable(word));
        longest = std::max(longest, word.size());
        QCOMPARE(FindWord(word), i);
        QCOMPARE(FindWord(word.toUpper()), i);
        // Words of three or four letters have no five-letter beginning to compare. A five-letter
        // word that also began a longer one would fail here, as both give the same prefix.
        if (word.size() >= 5) {
            QVERIFY2(!prefixes.contains(word.left(5)), qPrintable(word));
            prefixes.insert(word.left(5));
        }
    }
    // Four digits, a dash, a word, a dash, a word: with a longest word of 8 letters that makes 22
    // characters.
    QVERIFY(4 + 1 + longest + 1 + longest <= kInviteCodeMaxLength);
    QVERIFY(InviteCodeBits() > 30);
    QCOMPARE(FindWord(QStringLiteral("нетакогослова")), -1);
    // Every word begins with the empty string, so this holds a lookup by prefix to finding nothing
    // for it.
    QCOMPARE(FindWord(QString()), -1);
}

void TestInviteCode::madeCodes()
{
    QSet<QString> seen;
    for (int i = 0; i < 300; ++i) {
        const QString code = MakeInviteCode();
        QVERIFY2(code.size() <= kInviteCodeMaxLength, qPrintable(code));
        // A made code is already in canonical form: reading it must give back the very same text.
        QCOMPARE(ParseInviteCode(code), std::optional<QString>(code));
        const int number = code.section(QLatin1Char('-'), 0, 0).toInt();
        QVERIFY(number >= kInviteNumberLowest && number <= kInviteNumberHighest);
        // 300 codes form 44850 pairs, so at 35 bits an honest repeat turns up in about one run of
        // 766000.
        seen.insert(code);
    }
    // 35 bits: a repeat among 300 is a broken source of chance.
    QCOMPARE(seen.size(), 300);
}

void TestInviteCode::parse_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<std::optional<QString>>("code");
    const QString a = listWord(3);
    // Taken 700 matches further on so that it differs from the first word; otherwise the row with
    // swapped words would prove nothing.
    const QString b = listWord(3, false, 700);
    const QString e = listWord(3, true);
    const QString canonical = QStringLiteral("4821-") + a + QLatin1Char('-') + b;
    // QtTest wants the streamed value to have exactly the column's type, so a plain QString would
    // not do.
    const auto same = std::optional<QString>(canonical);
    const std::optional<QString> none;
    QTest::newRow("as made") << canonical << same;
    QTest::newRow("capitals") << canonical.toUpper() << same;
    QTest::newRow("blanks") << QStringLiteral("  4821   %1  %2 ").arg(a, b) << same;
    QTest::newRow("dashes and a comma") << QStringLiteral("4821 — %1, %2").arg(a, b) << same;
    QTest::newRow("number glued on") << QStringLiteral("4821%1 %2").arg(a, b) << same;
    // The number may come last as typed, but the code read from it still begins with the number.
    QTest::newRow("number last") << QStringLiteral("%1 %2 4821").arg(a, b) << same;
    QString withYo = e;
    withYo.replace(withYo.indexOf(QChar(0x0435)), 1, QChar(0x0451));
    QTest::newRow("ё for е") << QStringLiteral("1000 %1 %2").arg(withYo, b)
                             << std::optional<QString>(QStringLiteral("1000-") + e + QLatin1Char('-') + b);
    // Six letters at least, so that cutting to five really drops something.
    const QString longWord = listWord(6);
    if (!longWord.isEmpty()) {
        const auto withLong = std::optional<QString>(QStringLiteral("9999-") + longWord + QLatin1Char('-') + b);
        QTest::newRow("cut to five letters") << QStringLiteral("9999 %1 %2").arg(longWord.left(5), b) << withLong;
        QTest::newRow("run past") << QStringLiteral("9999 %1ами %2").arg(longWord, b) << withLong;
    }
    QTest::newRow("words swapped is another code")
        << QStringLiteral("4821 %1 %2").arg(b, a) << std::optional<QString>(QStringLiteral("4821-%1-%2").arg(b, a));
    QTest::newRow("empty") << QString() << none;
    QTest::newRow("no number") << QStringLiteral("%1 %2").arg(a, b) << none;
    QTest::newRow("one word") << QStringLiteral("4821 %1").arg(a) << none;
    QTest::newRow("three words") << QStringLiteral("4821 %1 %2 %1").arg(a, b) << none;
    // The number is accepted at either end, not between the words.
    QTest::newRow("number in the middle") << QStringLiteral("%1 4821 %2").arg(a, b) << none;
    QTest::newRow("two numbers") << QStringLiteral("4821 %1 %2 12").arg(a, b) << none;
    QTest::newRow("leading zero") << QStringLiteral("0821 %1 %2").arg(a, b) << none;
    QTest::newRow("five digits") << QStringLiteral("48210 %1 %2").arg(a, b) << none;
    QTest::newRow("not a word of the list") << QStringLiteral("4821 %1 квазимодо").arg(a) << none;
    QTest::newRow("latin letters") << QStringLiteral("4821 abc %1").arg(b) << none;
}

void TestInviteCode::parse()
{
    QFETCH(QString, typed);
    QFETCH(std::optional<QString>, code);
    QCOMPARE(ParseInviteCode(typed), code);
}

using TList = QList<THostPort>;
Q_DECLARE_METATYPE(std::optional<TList>)
Q_DECLARE_METATYPE(std::optional<TRelayServer>)

void TestInviteCode::hostPortList_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<std::optional<TList>>("list");
    const std::optional<TList> none;
    // The optional holds an empty list here: blank text is accepted and means no servers.
    QTest::newRow("blank") << QStringLiteral("  ") << std::optional<TList>(TList {});
    QTest::newRow("one") << QStringLiteral("stun.example.org:3478")
                         << std::optional<TList>(TList {{"stun.example.org", 3478}});
    QTest::newRow("two with blanks") << QStringLiteral(" 192.0.2.1:19302 , [2001:db8::1]:3479 ")
                                     << std::optional<TList>(TList {{"192.0.2.1", 19302}, {"2001:db8::1", 3479}});
    // 4222 comes from the default port that hostPortList() passes in.
    QTest::newRow("port left out") << QStringLiteral("meeting.example.org, [2001:db8::1]")
                                   << std::optional<TList>(TList {{"meeting.example.org", 4222}, {"2001:db8::1", 4222}});
    QTest::newRow("defaults") << QString::fromLatin1(kDefaultMeetingNodes)
                              << std::optional<TList>(TList {{"bootstrap.jami.net", 4222}});
    // Without brackets the last group could be a port or part of the address.
    QTest::newRow("bare IPv6") << QStringLiteral("2001:db8::1:3478") << none;
    QTest::newRow("port 0") << QStringLiteral("a.example:0") << none;
    QTest::newRow("port too high") << QStringLiteral("a.example:65536") << none;
    QTest::newRow("port not a number") << QStringLiteral("a.example:http") << none;
    QTest::newRow("empty port") << QStringLiteral("a.example:") << none;
    // Qt's own number conversion accepts a leading plus, so digits have to be insisted on
    // separately.
    QTest::newRow("signed port") << QStringLiteral("a.example:+80") << none;
    QTest::newRow("empty entry") << QStringLiteral("a.example:1,,b.example:2") << none;
    QTest::newRow("blank in a name") << QStringLiteral("a example:1") << none;
    QTest::newRow("bracket not closed") << QStringLiteral("[2001:db8::1:3478") << none;
    QTest::newRow("brackets around IPv4") << QStringLiteral("[192.0.2.1]:3478") << none;
}

void TestInviteCode::hostPortList()
{
    QFETCH(QString, text);
    QFETCH(std::optional<TList>, list);
    QCOMPARE(ParseHostPortList(text, kDefaultMeetingPort), list);
    if (list) {
        QStringList written;
        for (const THostPort& endpoint : *list)
            written.append(HostPortText(endpoint));
        // Rereading with default port 1 shows that the port was written out: were it left out,
        // 4222 would come back as 1 and differ.
        QCOMPARE(ParseHostPortList(written.join(QLatin1Char(',')), 1), list);
    }
}

void TestInviteCode::relayServer_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<std::optional<TRelayServer>>("relay");
    const std::optional<TRelayServer> none;
    QTest::newRow("plain") << QStringLiteral("anna:secret@turn.example.org:3478")
                           << std::optional<TRelayServer>({"anna", "secret", {"turn.example.org", 3478}});
    QTest::newRow("default port") << QStringLiteral(" anna:secret@192.0.2.7 ")
                                  << std::optional<TRelayServer>({"anna", "secret", {"192.0.2.7", 3478}});
    // The user ends at the first colon and the password at the last @, which leaves anna, p:a@ss
    // and the bracketed host with its port.
    QTest::newRow("password with : and @") << QStringLiteral("anna:p:a@ss@[2001:db8::7]:5349")
                                           << std::optional<TRelayServer>({"anna", "p:a@ss", {"2001:db8::7", 5349}});
    // Unlike the list of hosts, a blank relay gives no value at all.
    QTest::newRow("blank") << QString() << none;
    QTest::newRow("no user") << QStringLiteral(":secret@turn.example.org") << none;
    QTest::newRow("no password") << QStringLiteral("anna:@turn.example.org") << none;
    QTest::newRow("no colon") << QStringLiteral("anna@turn.example.org") << none;
    QTest::newRow("no host") << QStringLiteral("anna:secret@") << none;
    QTest::newRow("no credentials") << QStringLiteral("turn.example.org:3478") << none;
    QTest::newRow("bad port") << QStringLiteral("anna:secret@turn.example.org:99999") << none;
}

void TestInviteCode::relayServer()
{
    QFETCH(QString, text);
    QFETCH(std::optional<TRelayServer>, relay);
    QCOMPARE(ParseRelayServer(text), relay);
}

QTEST_GUILESS_MAIN(TestInviteCode)
#include "tst_invitecode.moc"
