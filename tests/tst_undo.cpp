#include "game/snapshot.h"
#include "tests/windowhelpers.h"

#include <QAction>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QHostInfo>
#include <QLabel>
#include <QTableWidget>
#include <QTemporaryDir>

namespace
{

qint64 fileSize(const QString& path)
{
    return QFileInfo::exists(path) ? QFileInfo(path).size() : -1;
}

// The file holds one record per half-move on the board.
bool snapshotsMatchMoves(TForm1& form)
{
    return fileSize(form.snapshotPath()) == 8448LL * (form.GameState.MoveNumber - 1);
}

} // namespace

class TestUndo : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void firstHalfMoveTruncatesOldFile();
    void refusedMoveLeavesNoSnapshot();
    void undoWhiteHalfMove();
    void undoBlackHalfMove();
    void playTakeBackPlayOn();
    void fileDeletedBehindTheBack();
    void corruptRecordIsNotLoaded();
    void failedAppendStopsTheMove();
    void undoDropsPickedSquare();
    void instancesKeepTheirOwnFiles();
    void staleLockIsTakenOver();

private:
    QTemporaryDir m_dir;
};

void TestUndo::initTestCase()
{
    configureTestApplication();
    QVERIFY(QDir::setCurrent(m_dir.path()));
}

void TestUndo::init()
{
    // Every test starts in an empty working folder.
    for (const QString& name : QDir(m_dir.path()).entryList(QDir::Files))
        QFile::remove(m_dir.filePath(name));
}

void TestUndo::firstHalfMoveTruncatesOldFile()
{
    QFile old(QStringLiteral("Board.hst"));
    QVERIFY(old.open(QIODevice::WriteOnly));
    old.write(QByteArray(3 * 8448 + 5, '\x01'));
    old.close();

    FormFixture f;
    TForm1& form = f.form();
    QCOMPARE(form.snapshotPath(), m_dir.filePath(QStringLiteral("Board.hst")));
    QVERIFY(!form.UndoMove->isEnabled());
    playMove(form, "e2", "e4");
    QCOMPARE(fileSize(form.snapshotPath()), 8448);
    TSnapshotFile file(QFile::encodeName(form.snapshotPath()).toStdString());
    TBoard first {};
    QCOMPARE(file.TakeLast(first).Status, TSnapshotStatus::Ok);
    TBoard opening;
    InitBoard(opening);
    QVERIFY(first == opening);
    QVERIFY(form.UndoMove->isEnabled());
}

void TestUndo::refusedMoveLeavesNoSnapshot()
{
    FormFixture f;
    TForm1& form = f.form();
    playMove(form, "e7", "e5"); // refused as the game's first half-move
    QCOMPARE(f.messages, QStringList {QStringLiteral("Сейчас ход белых.")});
    QCOMPARE(fileSize(form.snapshotPath()), 0);
    QVERIFY(!form.UndoMove->isEnabled());

    playMove(form, "e2", "e4");
    playMove(form, "e4", "e3"); // refused later in the game
    QCOMPARE(fileSize(form.snapshotPath()), 8448);
    QVERIFY(form.UndoMove->isEnabled());
    QVERIFY(snapshotsMatchMoves(form));
}

void TestUndo::undoWhiteHalfMove()
{
    FormFixture f;
    TForm1& form = f.form();
    const TBoard opening = form.GameState.Board;
    const QImage openingPicture = form.Image1->canvas().copy();
    playMove(form, "e2", "e4");
    form.UndoMove->trigger();
    QVERIFY(form.GameState.Board == opening);
    QCOMPARE(form.GameState.MoveNumber, 1);
    QVERIFY(!form.GameState.BlackToMove);
    QCOMPARE(form.Label14->text(), QStringLiteral("белых"));
    QCOMPARE(form.TurnView->rowCount(), 0);
    QVERIFY(!form.UndoMove->isEnabled());
    QCOMPARE(fileSize(form.snapshotPath()), 0);
    QCOMPARE(form.Image1->canvas(), openingPicture);
    QCOMPARE(form.Image2->canvas().pixel(0, 0), qRgb(255, 255, 255));
    QVERIFY(f.messages.isEmpty() && f.errors.isEmpty());
}

void TestUndo::undoBlackHalfMove()
{
    FormFixture f;
    TForm1& form = f.form();
    playMove(form, "e2", "e4");
    const TBoard afterWhite = form.GameState.Board;
    playMove(form, "e7", "e5");
    form.UndoMove->trigger();
    QVERIFY(form.GameState.Board == afterWhite);
    QCOMPARE(form.GameState.MoveNumber, 2);
    QVERIFY(form.GameState.BlackToMove);
    QCOMPARE(form.Label14->text(), QStringLiteral("чёрных"));
    QCOMPARE(rowsOf(form.MoveRecord), (QList<QStringList> {{"1", "e2 - e4"}}));
    QCOMPARE(form.TurnView->currentRow(), 0);
    QVERIFY(form.TurnView->selectionModel()->isRowSelected(0, {}));
    QVERIFY(form.UndoMove->isEnabled());
    QCOMPARE(form.Image2->canvas().pixel(0, 0), qRgb(0, 0, 0));
    // The next Black half-move fills the same row again.
    playMove(form, "d7", "d5");
    QCOMPARE(rowsOf(form.MoveRecord), (QList<QStringList> {{"1", "e2 - e4", "d7 - d5"}}));
}

// Four half-moves, three taken back, then on again: at every step the file
// holds one record per half-move on the board.
void TestUndo::playTakeBackPlayOn()
{
    FormFixture f;
    TForm1& form = f.form();
    QList<TBoard> positions {form.GameState.Board};
    const char* moves[][2] = {{"e2", "e4"}, {"e7", "e5"}, {"g1", "f3"}, {"b8", "c6"}};
    for (const auto& m : moves) {
        playMove(form, m[0], m[1]);
        positions << form.GameState.Board;
        QVERIFY(snapshotsMatchMoves(form));
    }
    QCOMPARE(form.TurnView->rowCount(), 2);
    for (int i = 0; i < 3; ++i) {
        form.UndoMove->trigger();
        QVERIFY(form.GameState.Board == positions[3 - i]);
        QVERIFY(snapshotsMatchMoves(form));
    }
    QCOMPARE(form.GameState.MoveNumber, 2);
    QCOMPARE(rowsOf(form.MoveRecord), (QList<QStringList> {{"1", "e2 - e4"}}));
    playMove(form, "d7", "d5");
    playMove(form, "d2", "d4");
    QVERIFY(snapshotsMatchMoves(form));
    QCOMPARE(rowsOf(form.MoveRecord), (QList<QStringList> {{"1", "e2 - e4", "d7 - d5"}, {"2", "d2 - d4"}}));
    QVERIFY(f.messages.isEmpty() && f.errors.isEmpty());
}

void TestUndo::fileDeletedBehindTheBack()
{
    FormFixture f;
    TForm1& form = f.form();
    playMove(form, "e2", "e4");
    QVERIFY(QFile::remove(form.snapshotPath()));
    const TBoard before = form.GameState.Board;

    form.UndoMove->trigger();
    QCOMPARE(f.messages, QStringList {QStringLiteral("Ошибка при отмене хода.")});
    QVERIFY(form.GameState.Board == before);
    QCOMPARE(form.GameState.MoveNumber, 2);
    QCOMPARE(form.TurnView->rowCount(), 1);

    playMove(form, "e7", "e5"); // the move goes ahead without its snapshot
    QCOMPARE(f.messages.last(), QStringLiteral("Ошибка при записи хода."));
    QCOMPARE(form.GameState.MoveNumber, 3);
    QCOMPARE(form.GameState.Board(5, 5).Top(), 25);
    QVERIFY(!QFile::exists(form.snapshotPath())); // and the file is not made again
    QVERIFY(f.errors.isEmpty());
}

void TestUndo::corruptRecordIsNotLoaded()
{
    FormFixture f;
    TForm1& form = f.form();
    playMove(form, "e2", "e4");
    QFile file(form.snapshotPath());
    QVERIFY(file.open(QIODevice::ReadWrite));
    file.seek(4);
    file.write(QByteArray("\x63\x00\x00\x00", 4)); // a1 holds code 99
    file.close();
    const TBoard before = form.GameState.Board;

    form.UndoMove->trigger();
    QCOMPARE(f.errors.size(), 1);
    QVERIFY(f.errors[0].contains(QStringLiteral("повреждена")));
    QVERIFY(form.GameState.Board == before);
    QCOMPARE(form.GameState.MoveNumber, 2);
    QCOMPARE(form.TurnView->rowCount(), 1);
    QCOMPARE(fileSize(form.snapshotPath()), 8448);
    QVERIFY(form.UndoMove->isEnabled());
}

// A write that fails after the file was opened abandons the move entry
// before the move is made; the program goes on.
void TestUndo::failedAppendStopsTheMove()
{
    FormFixture f;
    TForm1& form = f.form();
    playMove(form, "e2", "e4");

    const TBoard before = form.GameState.Board;
    {
        FileSizeLimit limit(8448);
        playMove(form, "e7", "e5");
    }

    QCOMPARE(f.errors.size(), 1);
    QVERIFY(form.GameState.Board == before);
    QCOMPARE(form.GameState.MoveNumber, 2);
    QCOMPARE(form.TurnView->rowCount(), 1);
    QCOMPARE(fileSize(form.snapshotPath()), 8448);
    // The entry was abandoned half-way; the next clicks start a new one.
    form.ReverseBoard->trigger();
    form.ReverseBoard->trigger();
    playMove(form, "e7", "e5");
    QCOMPARE(form.GameState.MoveNumber, 3);
    QVERIFY(snapshotsMatchMoves(form));
}

void TestUndo::undoDropsPickedSquare()
{
    FormFixture f;
    TForm1& form = f.form();
    playMove(form, "a2", "a3");
    playMove(form, "a7", "a6");
    playMove(form, "a3", "a6"); // a tower of two on a6
    playMove(form, "h7", "h6");
    clickSquare(form, "a6");
    QCOMPARE(form.GameState.SelCount, 2);
    form.UndoMove->trigger();
    form.UndoMove->trigger(); // a6 holds one piece again
    QCOMPARE(form.GameState.Board(1, 6).Count, 1);
    QVERIFY(!form.GameState.SelectionActive);
    QCOMPARE(form.GameState.SelCount, 0);
    QCOMPARE(form.GameState.SelFrom, TSquare {});
    const TBoard before = form.GameState.Board;
    clickSquare(form, "a5"); // an empty square: a first click, ignored
    QVERIFY(!form.GameState.SelectionActive);
    QVERIFY(form.GameState.Board == before);
    QVERIFY(f.errors.isEmpty());
}

void TestUndo::instancesKeepTheirOwnFiles()
{
    auto first = std::make_unique<FormFixture>();
    auto second = std::make_unique<FormFixture>();
    TForm1& a = first->form();
    TForm1& b = second->form();
    QCOMPARE(QFileInfo(a.snapshotPath()).fileName(), QStringLiteral("Board.hst"));
    QVERIFY(a.snapshotPath() != b.snapshotPath());
    QCOMPARE(QFileInfo(b.snapshotPath()).absolutePath(), QFileInfo(a.snapshotPath()).absolutePath());

    // However long the first one has been running.
    QFile lock(a.snapshotPath() + QStringLiteral(".lock"));
    QVERIFY(lock.open(QIODevice::ReadWrite));
    QVERIFY(lock.setFileTime(QDateTime::currentDateTime().addDays(-1), QFileDevice::FileModificationTime));
    lock.close();
    auto third = std::make_unique<FormFixture>();
    QCOMPARE(QFileInfo(third->form().snapshotPath()).fileName(), QStringLiteral("Board-3.hst"));
    third.reset();

    playMove(a, "e2", "e4");
    playMove(b, "d2", "d4");
    playMove(b, "d7", "d5");
    QCOMPARE(fileSize(a.snapshotPath()), 8448);
    QCOMPARE(fileSize(b.snapshotPath()), 2 * 8448);
    a.UndoMove->trigger();
    QCOMPARE(a.GameState.Board(5, 2).Top(), 5);
    QCOMPARE(b.GameState.MoveNumber, 3);

    const QString aPath = a.snapshotPath();
    const QString bPath = b.snapshotPath();
    second.reset();
    QVERIFY(!QFile::exists(bPath));
    QVERIFY(QFile::exists(aPath));
    first.reset();
    QVERIFY(!QFile::exists(aPath));
    QCOMPARE(QDir(m_dir.path()).entryList(QDir::Files), QStringList()); // no lock files left
}

// An instance that died leaves its lock behind; the next start takes the
// plain name again.
void TestUndo::staleLockIsTakenOver()
{
    QFile lock(QStringLiteral("Board.hst.lock"));
    QVERIFY(lock.open(QIODevice::WriteOnly));
    lock.write("999999\nBurmony\n" + QHostInfo::localHostName().toUtf8() + "\n");
    lock.close();
    QFile left(QStringLiteral("Board.hst"));
    QVERIFY(left.open(QIODevice::WriteOnly));
    left.write(QByteArray(8448, '\0'));
    left.close();

    FormFixture f;
    QCOMPARE(QFileInfo(f.form().snapshotPath()).fileName(), QStringLiteral("Board.hst"));
}

QTEST_MAIN(TestUndo)
#include "tst_undo.moc"
