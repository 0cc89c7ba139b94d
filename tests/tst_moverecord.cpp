#include "net/codec.h"
#include "tests/windowhelpers.h"
#include "ui/savefile.h"

#include <QAction>
#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QGuiApplication>
#include <QScrollBar>
#include <QTableWidget>
#include <QTemporaryDir>

namespace
{

QByteArray readAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

// Records half-moves as ExecuteMove does, without playing them.
void record(TForm1& form, const QStringList& halfMoves)
{
    for (const QString& move : halfMoves) {
        if (form.GameState.MoveNumber % 2 != 0)
            form.AddWhiteMove(move);
        else
            form.AddBlackMove(move);
        ++form.GameState.MoveNumber;
    }
}

} // namespace

class TestMoveRecord : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase() { configureTestApplication(); }
    void rowsFollowHalfMoves();
    void captionsAreNotPadded();
    void scrollsOneRowPerHalfMove();
    void fileBytes_data();
    void fileBytes();
    void saveDialogAndMessages();
    void failedSaveKeepsOldFile();
    void clipboard();
    void clipboardUntouchedWhenOff();
};

void TestMoveRecord::rowsFollowHalfMoves()
{
    FormFixture f;
    TForm1& form = f.form();
    playMove(form, "e2", "e4");
    QCOMPARE(rowsOf(form.TurnView), (QList<QStringList> {{"1", "e2 - e4"}}));
    QCOMPARE(form.TurnView->currentRow(), 0);
    playMove(form, "e7", "e5");
    QCOMPARE(rowsOf(form.TurnView), (QList<QStringList> {{"1", "e2 - e4", "e7 - e5"}}));
    playMove(form, "e4", "e5");
    QCOMPARE(rowsOf(form.TurnView), (QList<QStringList> {{"1", "e2 - e4", "e7 - e5"}, {"2", "e4 : e5"}}));
    QVERIFY(form.TurnView->selectionModel()->isRowSelected(1, {}));
    // A refused move adds nothing.
    playMove(form, "e5", "e6");
    QCOMPARE(f.messages, QStringList {QStringLiteral("Сейчас ход черных.")});
    QCOMPARE(form.TurnView->rowCount(), 2);
    QCOMPARE(form.TurnView->horizontalHeaderItem(1)->text(), QStringLiteral("Белые"));
    QCOMPARE(form.TurnView->horizontalHeaderItem(2)->text(), QStringLiteral("Черные"));
}

void TestMoveRecord::captionsAreNotPadded()
{
    FormFixture f;
    TForm1& form = f.form();
    form.GameState.MoveNumber = 19;
    form.AddWhiteMove(QStringLiteral("a2 - a3"));
    QCOMPARE(form.TurnView->item(0, 0)->text(), QStringLiteral("10"));
}

void TestMoveRecord::scrollsOneRowPerHalfMove()
{
    FormFixture f;
    TForm1& form = f.form();
    QStringList moves;
    for (int i = 0; i < 80; ++i)
        moves << QStringLiteral("a2 - a3");
    record(form, moves);
    QScrollBar* bar = form.TurnView->verticalScrollBar();
    QVERIFY(bar->maximum() > 0);
    QCOMPARE(bar->value(), bar->maximum()); // the last row is in view
    bar->setValue(0);
    record(form, {QStringLiteral("a2 - a3")});
    QCOMPARE(bar->value(), 1);
    record(form, {QStringLiteral("a7 - a6")});
    QCOMPARE(bar->value(), 2);
}

void TestMoveRecord::fileBytes_data()
{
    QTest::addColumn<QStringList>("halfMoves");
    QTest::addColumn<QByteArray>("bytes");
    QTest::newRow("empty record") << QStringList {} << QByteArray();
    QTest::newRow("White only") << QStringList {"e2 - e4"} << QByteArray("1 | e2 - e4 | \r\n");
    QTest::newRow("three half-moves") << QStringList {"e2 - e4", "e7 - e5", "g1 - f3"}
                                      << QByteArray("1 | e2 - e4 | e7 - e5 | \r\n2 | g1 - f3 | \r\n");
    QTest::newRow("castling and parts")
        << QStringList {"0 - 0", "c3(2) : c4"} << QByteArray("1 | 0 - 0 | c3(2) : c4 | \r\n");
}

void TestMoveRecord::fileBytes()
{
    QFETCH(QStringList, halfMoves);
    QFETCH(QByteArray, bytes);
    FormFixture f;
    TForm1& form = f.form();
    record(form, halfMoves);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("партия.txt"));
    form.execSaveDialog = [&](QFileDialog&) { return path; };
    form.MenuSaveGame->trigger();
    QCOMPARE(readAll(path), bytes);
    QCOMPARE(f.messages, QStringList {QStringLiteral("Файл %1 успешно сохранен.").arg(path)});
    QVERIFY(f.errors.isEmpty());
}

void TestMoveRecord::saveDialogAndMessages()
{
    FormFixture f;
    TForm1& form = f.form();
    QTemporaryDir dir;
    const QString cwd = QDir::currentPath();
    QFileDialog* seen = nullptr;
    QString answer; // empty: cancelled
    QString filterChosen;

    form.execSaveDialog = [&](QFileDialog& d) {
        seen = &d;
        if (!filterChosen.isEmpty())
            d.selectNameFilter(filterChosen);
        return answer;
    };
    form.MenuSaveGame->trigger();
    QVERIFY(seen);
    QCOMPARE(seen->windowTitle(), QStringLiteral("Сохранение ходов игры..."));
    QCOMPARE(seen->defaultSuffix(), QStringLiteral("txt"));
    QCOMPARE(seen->nameFilters(), (QStringList {"Text (*.txt)", "All (*.*)"}));
    QVERIFY(seen->testOption(QFileDialog::DontConfirmOverwrite));
    QCOMPARE(
        QDir(seen->directory()).absolutePath(), QDir(QCoreApplication::applicationDirPath()).absolutePath());
    QVERIFY(f.messages.isEmpty()); // cancelled: nothing written, nothing shown

    // Saving twice to one name keeps only the second record.
    answer = dir.filePath(QStringLiteral("game.txt"));
    record(form, {"e2 - e4", "e7 - e5"});
    form.MenuSaveGame->trigger();
    record(form, {"d2 - d4"});
    form.New->trigger();
    record(form, {"a2 - a3"});
    form.MenuSaveGame->trigger();
    QCOMPARE(readAll(answer), QByteArray("1 | a2 - a3 | \r\n"));
    QCOMPARE(f.messages.size(), 2);
    // The dialog proposes the last name and filter; the working folder stays.
    filterChosen = QStringLiteral("All (*.*)");
    form.MenuSaveGame->trigger();
    filterChosen.clear();
    seen->selectNameFilter(QStringLiteral("Text (*.txt)"));
    form.MenuSaveGame->trigger();
    QCOMPARE(QDir(seen->directory()).absolutePath(), QDir(dir.path()).absolutePath());
    QCOMPARE(seen->selectedNameFilter(), QStringLiteral("All (*.*)"));
    QCOMPARE(QDir::currentPath(), cwd);

    // A file that cannot be made: the error, and no success message.
    answer = dir.filePath(QStringLiteral("no/such/folder/game.txt"));
    form.MenuSaveGame->trigger();
    QCOMPARE(f.errors.size(), 1);
    QVERIFY(f.errors[0].contains(QStringLiteral("game.txt")));
    QCOMPARE(f.messages.size(), 4);
}

// A save that fails half-way (here: the file-size limit) leaves the file
// that was there as it was.
void TestMoveRecord::failedSaveKeepsOldFile()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("game.txt"));
    writeFileReplacing(path, "1 | e2 - e4 | \r\n");

    bool failed = false;
    try {
        FileSizeLimit limit(64);
        writeFileReplacing(path, QByteArray(4096, 'x'));
    } catch (const RuntimeError&) {
        failed = true;
    }

    QVERIFY(failed);
    QCOMPARE(readAll(path), QByteArray("1 | e2 - e4 | \r\n"));
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files), QStringList {QStringLiteral("game.txt")});
}

void TestMoveRecord::clipboard()
{
    FormFixture f;
    TForm1& form = f.form();
    form.MoveToClipboard->trigger();
    playMove(form, "e2", "e4");
    QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("e2 - e4\r\n"));
    playMove(form, "e7", "e5");
    QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("e7 - e5\r\n"));
    playMove(form, "e5", "e4"); // refused: the clipboard keeps the last move
    QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("e7 - e5\r\n"));
    setPosition(form, "e1:15 h1:11 e8:35");
    playMove(form, "e1", "g1");
    QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("0 - 0\r\n"));
}

void TestMoveRecord::clipboardUntouchedWhenOff()
{
    FormFixture f;
    TForm1& form = f.form();
    QGuiApplication::clipboard()->setText(QStringLiteral("чужой текст"));
    playMove(form, "e2", "e4");
    playMove(form, "e7", "e5");
    QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("чужой текст"));
}

QTEST_MAIN(TestMoveRecord)
#include "tst_moverecord.moc"
