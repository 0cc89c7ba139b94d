// SPDX-License-Identifier: GPL-3.0-or-later

// "Показывать последний ход": off, the board is drawn exactly as ever; on,
// the two squares of the last half-move carry a thin amber frame that
// follows Undo, New game and the peer's moves, and the choice is kept in
// the settings file.
#include "files/inifile.h"
#include "files/settingsfile.h"
#include "net/protocol.h"
#include "tests/windowhelpers.h"

#include <QDir>
#include <QFile>
#include <QMenu>

namespace
{

const QRgb kAmber = qRgb(255, 160, 0);

QString nameOf(TSquare s)
{
    return QString(QLatin1Char(char('a' + s.file - 1))) + QString::number(s.rank);
}

// The squares whose pixels on the screen differ from the board as drawn,
// in file-major order; every such pixel must be the marker's.
QStringList markedSquares(TForm1& form)
{
    const QImage shown = form.Image1->grab().toImage().convertToFormat(QImage::Format_RGB32);
    const QImage& drawn = form.Image1->canvas();
    QStringList squares;
    for (int file = 1; file <= 8; ++file)
        for (int rank = 1; rank <= 8; ++rank) {
            const TPixel at = CellOrigin(file, rank, form.GameState.BoardReversed);
            bool differs = false;
            for (int y = at.y; y < at.y + kSquarePx; ++y)
                for (int x = at.x; x < at.x + kSquarePx; ++x)
                    if (shown.pixel(x, y) != drawn.pixel(x, y)) {
                        differs = true;
                        if (shown.pixel(x, y) != kAmber)
                            return {QStringLiteral("not amber at %1").arg(nameOf({file, rank}))};
                    }
            if (differs)
                squares << nameOf({file, rank});
        }
    return squares;
}

QString settingsPath(FormFixture& f)
{
    return QDir(f.programFolder.path()).filePath(QStringLiteral("Burmony.ini"));
}

void restart(FormFixture& f)
{
    f.windows.reset();
    f.windows = std::make_unique<TWindows>(f.programFolder.path());
    f.windows->Form1.show();
}

} // namespace

class TestLastMove : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase() { configureTestApplication(); }
    void offLooksAsEver();
    void marksFollowTheGame_data();
    void marksFollowTheGame();
    void newGameClears();
    void peerMoveIsMarked();
    void keptInTheSettingsFile();
};

void TestLastMove::offLooksAsEver()
{
    FormFixture f;
    TForm1& form = f.form();
    QCOMPARE(caption(form.ShowLastMove), QStringLiteral("Показывать последний ход"));
    QVERIFY(form.ShowLastMove->isCheckable());
    QVERIFY(!form.ShowLastMove->isChecked());
    QVERIFY(form.Options->actions().contains(form.ShowLastMove));
    playMove(form, "e2", "e4");
    playMove(form, "d7", "d5");
    QCOMPARE(form.Image1->grab().toImage().convertToFormat(QImage::Format_RGB32), form.Image1->canvas());
    // Switched on and off again, nothing is left behind.
    form.ShowLastMove->trigger();
    QCOMPARE(markedSquares(form), (QStringList {"d5", "d7"}));
    form.ShowLastMove->trigger();
    QCOMPARE(form.Image1->grab().toImage().convertToFormat(QImage::Format_RGB32), form.Image1->canvas());
}

void TestLastMove::marksFollowTheGame_data()
{
    QTest::addColumn<QStringList>("moves"); // "e2e4" each
    QTest::addColumn<int>("undos");
    QTest::addColumn<bool>("turned");
    QTest::addColumn<QStringList>("marked");
    QTest::newRow("none yet") << QStringList {} << 0 << false << QStringList {};
    QTest::newRow("white's") << QStringList {"e2e4"} << 0 << false << QStringList {"e2", "e4"};
    QTest::newRow("black's") << QStringList {"e2e4", "d7d5"} << 0 << false << QStringList {"d5", "d7"};
    QTest::newRow("onto a tower") << QStringList {"e2e4", "d7d5", "e4d5"} << 0 << false
                                  << QStringList {"d5", "e4"};
    QTest::newRow("undo moves it back")
        << QStringList {"e2e4", "d7d5"} << 1 << false << QStringList {"e2", "e4"};
    QTest::newRow("undo to the start") << QStringList {"e2e4", "d7d5"} << 2 << false << QStringList {};
    QTest::newRow("turned board") << QStringList {"e2e4", "g8f6"} << 0 << true << QStringList {"f6", "g8"};
    QTest::newRow("refused leaves it")
        << QStringList {"e2e4", "e1e2"} << 0 << false << QStringList {"e2", "e4"};
}

void TestLastMove::marksFollowTheGame()
{
    QFETCH(QStringList, moves);
    QFETCH(int, undos);
    QFETCH(bool, turned);
    QFETCH(QStringList, marked);
    FormFixture f;
    TForm1& form = f.form();
    form.ShowLastMove->trigger();
    if (turned)
        form.ReverseBoardAction->trigger();
    for (const QString& m : moves)
        playMove(form, qPrintable(m.left(2)), qPrintable(m.mid(2)));
    for (int i = 0; i < undos; ++i)
        form.UndoMoveAction->trigger();
    QCOMPARE(markedSquares(form), marked);
}

void TestLastMove::newGameClears()
{
    FormFixture f;
    TForm1& form = f.form();
    form.ShowLastMove->trigger();
    playMove(form, "e2", "e4");
    QCOMPARE(markedSquares(form), (QStringList {"e2", "e4"}));
    form.NewGame->trigger();
    QCOMPARE(markedSquares(form), QStringList {});
    QVERIFY(form.ShowLastMove->isChecked());
}

void TestLastMove::peerMoveIsMarked()
{
    FormFixture f;
    TForm1& form = f.form();
    form.ShowLastMove->trigger();
    form.NetPlay->assumeState(TNetState::Connected);
    form.GameState.WaitingForPeer = true;
    QByteArray pending;
    clientRead(form, pending, MoveMessage(sq("c2"), sq("c4"), 1));
    QCOMPARE(form.GameState.MoveNumber, 2);
    QCOMPARE(markedSquares(form), (QStringList {"c2", "c4"}));
}

// Off unless the file says so; written at the end only when changed, over
// what the file holds then, which keeps every other line.
void TestLastMove::keptInTheSettingsFile()
{
    FormFixture f;
    QVERIFY(!f.form().ShowLastMove->isChecked());
    restart(f);
    QVERIFY(!TIniFile::load(settingsPath(f)).toBytes().contains("[View]"));

    f.form().ShowLastMove->trigger();
    restart(f);
    const TIniFile ini = TIniFile::load(settingsPath(f));
    QVERIFY(ReadShowLastMove(ini));
    QCOMPARE(ReadNetSettings(ini), TNetSettings {});
    QVERIFY(f.form().ShowLastMove->isChecked());

    // Another copy turned it off meanwhile; this one, unchanged, leaves it.
    QVERIFY(!UpdateSettingsFile(settingsPath(f), [](TIniFile& other) { WriteShowLastMove(other, false); }));
    restart(f);
    QVERIFY(!ReadShowLastMove(TIniFile::load(settingsPath(f))));
    QVERIFY(!f.form().ShowLastMove->isChecked());
    QVERIFY(f.errors.isEmpty());
}

QTEST_MAIN(TestLastMove)
#include "tst_lastmove.moc"
