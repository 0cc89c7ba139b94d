// SPDX-License-Identifier: GPL-3.0-or-later

// The words of pass phrases: a list that stays fit for reading aloud
// whoever edits it, phrases drawn from it, and how many guesses a password
// is worth by what it is made of.
#include "files/codec.h"
#include "files/wordlist.h"

#include <QSet>
#include <QTest>

#include <cmath>

class TestWordList : public QObject
{
    Q_OBJECT
private slots:
    void listFitsItsUse();
    void phrasesAreOfTheList();
    void guesses_data();
    void guesses();
};

// 2048 words, so that each is worth 11 bits; short, lower case, in the
// code page the program speaks, no "ё", no two alike in their first five
// letters or alike but for a voiced last consonant (код, кот).
void TestWordList::listFitsItsUse()
{
    const QStringList& words = WordList();
    QCOMPARE(words.size(), 2048);
    QSet<QString> seen, starts;
    const QString voiced = QStringLiteral("бвгджз");
    const QString voiceless = QStringLiteral("пфктшс");
    for (const QString& word : words) {
        QVERIFY2(word.size() >= 3 && word.size() <= 6, qPrintable(word));
        QCOMPARE(FoldedWord(word), word);
        for (const QChar c : word)
            QVERIFY2(c >= QChar(0x0430) && c <= QChar(0x044f), qPrintable(word));
        QVERIFY2(!seen.contains(word), qPrintable(word));
        seen.insert(word);
        QVERIFY2(!starts.contains(word.left(5)), qPrintable(word));
        starts.insert(word.left(5));
        QCOMPARE(fromCp1251(toCp1251(word)), word);
    }
    for (const QString& word : words) {
        const qsizetype at = voiced.indexOf(word.back());
        if (at >= 0)
            QVERIFY2(!seen.contains(word.chopped(1) + voiceless[at]), qPrintable(word));
    }
}

void TestWordList::phrasesAreOfTheList()
{
    QSet<QString> phrases;
    for (int i = 0; i < 20; ++i) {
        const QString phrase = NewPassPhrase();
        const QStringList words = phrase.split(QLatin1Char(' '));
        QCOMPARE(words.size(), 4);
        for (const QString& word : words)
            QVERIFY(IsListedWord(word));
        phrases.insert(phrase);
    }
    QCOMPARE(phrases.size(), 20);
    QCOMPARE(NewPassPhrase(2).split(QLatin1Char(' ')).size(), 2);
}

void TestWordList::guesses_data()
{
    const QString word = WordList().at(7);
    const QString other = WordList().at(1500);
    QTest::addColumn<QString>("password");
    QTest::addColumn<double>("guesses");
    QTest::newRow("none") << QString() << 0.0;
    QTest::newRow("four digits") << "7391" << 1e4;
    QTest::newRow("six digits") << "739146" << 1e6;
    QTest::newRow("Latin of one case") << "abc" << std::pow(26.0, 3);
    QTest::newRow("Latin of both cases and digits") << "aB3" << std::pow(62.0, 3);
    QTest::newRow("Cyrillic with other signs") << "ёж!" << std::pow(66.0, 3);
    QTest::newRow("a word of the list") << word << 2048.0;
    QTest::newRow("the same in capitals") << word.toUpper() << 2048.0;
    QTest::newRow("two words, blank or hyphen") << word + QStringLiteral(" - ") + other << 2048.0 * 2048.0;
    QTest::newRow("a word and a digit") << word + QLatin1Char('1')
                                        << std::pow(43.0, double(word.size() + 1));
}

void TestWordList::guesses()
{
    QFETCH(QString, password);
    QFETCH(double, guesses);
    QCOMPARE(PasswordGuesses(password), guesses);
}

QTEST_APPLESS_MAIN(TestWordList)
#include "tst_wordlist.moc"
