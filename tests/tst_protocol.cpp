#include "net/codec.h"
#include "net/protocol.h"

#include <QTest>

class TestProtocol : public QObject
{
    Q_OBJECT
private slots:
    void moveMessage_data();
    void moveMessage();
    void codec();
};

void TestProtocol::moveMessage_data()
{
    QTest::addColumn<QList<int>>("move");
    QTest::addColumn<QByteArray>("bytes");
    QTest::newRow("b1-c3, one") << QList<int> {2, 1, 3, 3, 1} << QByteArray("1213301");
    QTest::newRow("d4-e5, two") << QList<int> {4, 4, 5, 5, 2} << QByteArray("1445502");
    QTest::newRow("a1-a2, twelve") << QList<int> {1, 1, 1, 2, 12} << QByteArray("1111212");
    QTest::newRow("h8-a1, ten") << QList<int> {8, 8, 1, 1, 10} << QByteArray("1881110");
}

void TestProtocol::moveMessage()
{
    QFETCH(QList<int>, move);
    QFETCH(QByteArray, bytes);
    QCOMPARE(MoveMessage({move[0], move[1]}, {move[2], move[3]}, move[4]), bytes);
}

void TestProtocol::codec()
{
    bool ok = false;
    QCOMPARE(
        toCp1251(QStringLiteral("Ход: чёрных"), &ok), QByteArray("\xd5\xee\xe4: \xf7\xb8\xf0\xed\xfb\xf5"));
    QVERIFY(ok);
    QCOMPARE(fromCp1251("\xd5\xee\xe4"), QStringLiteral("Ход"));
    toCp1251(QStringLiteral("漢"), &ok);
    QVERIFY(!ok);
}

QTEST_APPLESS_MAIN(TestProtocol)
#include "tst_protocol.moc"
