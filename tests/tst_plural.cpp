// SPDX-License-Identifier: GPL-3.0-or-later

// Numbers and the nouns that agree with them.
#include "files/plural.h"

#include <QTest>

class TestPlural : public QObject
{
    Q_OBJECT
private slots:
    void agreement_data();
    void agreement();
};

void TestPlural::agreement_data()
{
    QTest::addColumn<qint64>("n");
    QTest::addColumn<QString>("moves");
    QTest::addColumn<QString>("halfMoves");
    // The last digit picks the form except in the teens: 21 goes as 1 and 24 as 2, but 11, 12 and
    // 14 go as 5. The same holds behind a hundred, so 111 differs from 101, and 112 from 122. The
    // sign stays in the text but has no say in the form: -1 goes as 1 and -13 as 13.
    const struct {
        qint64 n;
        const char* moves;
        const char* half;
    } rows[] = {
        {0, "0 ходов", "0 полуходов"},
        {1, "1 ход", "1 полуход"},
        {2, "2 хода", "2 полухода"},
        {4, "4 хода", "4 полухода"},
        {5, "5 ходов", "5 полуходов"},
        {11, "11 ходов", "11 полуходов"},
        {12, "12 ходов", "12 полуходов"},
        {14, "14 ходов", "14 полуходов"},
        {20, "20 ходов", "20 полуходов"},
        {21, "21 ход", "21 полуход"},
        {24, "24 хода", "24 полухода"},
        {25, "25 ходов", "25 полуходов"},
        {101, "101 ход", "101 полуход"},
        {111, "111 ходов", "111 полуходов"},
        {112, "112 ходов", "112 полуходов"},
        {122, "122 хода", "122 полухода"},
        {1001, "1001 ход", "1001 полуход"},
        {10000, "10000 ходов", "10000 полуходов"},
        {-1, "-1 ход", "-1 полуход"},
        {-13, "-13 ходов", "-13 полуходов"},
    };
    // The number itself is the row's tag, so a failure names the count at once. Keep the counts
    // distinct.
    for (const auto& row : rows)
        QTest::newRow(qPrintable(QString::number(row.n)))
            << row.n << QString::fromUtf8(row.moves) << QString::fromUtf8(row.half);
}

void TestPlural::agreement()
{
    QFETCH(qint64, n);
    QFETCH(QString, moves);
    QFETCH(QString, halfMoves);
    // The forms go in as for 1, for 2 and for 5, in that order.
    QCOMPARE(CountOf(n, QStringLiteral("ход"), QStringLiteral("хода"), QStringLiteral("ходов")), moves);
    QCOMPARE(HalfMoves(n), halfMoves);
}

QTEST_APPLESS_MAIN(TestPlural)
#include "tst_plural.moc"
