// SPDX-License-Identifier: GPL-3.0-or-later

#include "files/codec.h"
#include "files/ioerrortext.h"
#include "files/moverecordfile.h"
#include "files/replacefile.h"
#include "tests/windowhelpers.h"

#include <QAction>
#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QGuiApplication>
#include <QScrollBar>
#include <QTemporaryDir>

#include <sys/stat.h>

namespace
{

QByteArray readAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

// Qt's permission flags for a Unix mode (owner, group, others).
QFileDevice::Permissions modeToPermissions(mode_t mode)
{
    QFileDevice::Permissions p;
    p |= QFileDevice::Permissions::fromInt(((mode >> 6) & 7) << 12 | ((mode >> 3) & 7) << 4 | (mode & 7));
    return p;
}

// Plays `count` half-moves, the knights of g1 and g8 going out and back.
void shuffleKnights(TForm1& form, int count)
{
    const char* moves[][2] = {{"g1", "f3"}, {"g8", "f6"}, {"f3", "g1"}, {"f6", "g8"}};
    for (int i = 0; i < count; ++i) {
        const auto& m = moves[(form.GameState.MoveNumber - 1) % 4];
        playMove(form, m[0], m[1]);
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
    void headerMeasuredAgainForANewFont();
    void scrollsByWholeRows();
    void fileBytes_data();
    void fileBytes();
    void saveDialogAndMessages();
    void failedSaveKeepsOldFile();
    void saveErrorsInRussian_data();
    void saveErrorsInRussian();
    void clipboard();
    void clipboardUntouchedWhenOff();
};

void TestMoveRecord::rowsFollowHalfMoves()
{
    FormFixture f;
    TForm1& form = f.form();
    playMove(form, "e2", "e4");
    QCOMPARE(rowsOf(form.MoveRecord), (QList<QStringList> {{"1", "e2 - e4"}}));
    QCOMPARE(form.TurnView->currentRow(), 0);
    playMove(form, "e7", "e5");
    QCOMPARE(rowsOf(form.MoveRecord), (QList<QStringList> {{"1", "e2 - e4", "e7 - e5"}}));
    playMove(form, "e4", "e5");
    QCOMPARE(rowsOf(form.MoveRecord), (QList<QStringList> {{"1", "e2 - e4", "e7 - e5"}, {"2", "e4 : e5"}}));
    QVERIFY(form.TurnView->isRowSelected(1));
    // A refused move adds nothing.
    playMove(form, "e5", "e6");
    QCOMPARE(f.messages, QStringList {QStringLiteral("Сейчас ход черных.")});
    QCOMPARE(form.MoveRecord.size(), std::size_t(2));
    // The list shows the record, cell by cell, under its captions.
    QCOMPARE(form.TurnView->column(1).caption, QStringLiteral("Белые"));
    QCOMPARE(form.TurnView->column(2).caption, QStringLiteral("Черные"));
    form.UndoMove->trigger();
    QList<QStringList> shown;
    for (int r = 0; r < form.TurnView->rowCount(); ++r) {
        QStringList row;
        for (int c = 0; c < 3; ++c)
            if (!form.TurnView->text(r, c).isEmpty())
                row << form.TurnView->text(r, c);
        shown << row;
    }
    QCOMPARE(shown, rowsOf(form.MoveRecord));
    QCOMPARE(shown, (QList<QStringList> {{"1", "e2 - e4", "e7 - e5"}}));
}

// The captions are measured once, not for every row added; a new font has
// them measured again.
void TestMoveRecord::headerMeasuredAgainForANewFont()
{
    FormFixture f;
    TForm1& form = f.form();
    QWidget* captions = form.TurnView->captions();
    playMove(form, "e2", "e4");
    const int before = form.TurnView->captionSizeHint().height();
    QFont larger = captions->font();
    larger.setPixelSize(3 * QFontInfo(larger).pixelSize());
    form.TurnView->setFont(larger);
    playMove(form, "e7", "e5");
    playMove(form, "d2", "d4");
    const int after = form.TurnView->captionSizeHint().height();
    QVERIFY2(after > 2 * before, qPrintable(QStringLiteral("%1 px, then %2 px").arg(before).arg(after)));
    // The captions' strip takes the height they ask for.
    QVERIFY(captions->height() >= after);
}

void TestMoveRecord::captionsAreNotPadded()
{
    FormFixture f;
    TForm1& form = f.form();
    form.GameState.MoveNumber = 19;
    form.AddWhiteMove(QStringLiteral("a2 - a3"));
    QCOMPARE(form.TurnView->text(0, 0), QStringLiteral("10"));
    QCOMPARE(form.MoveRecord.front().Caption, std::string("10"));
}

// Every half-move scrolls the list by one whole row, as one click on the
// down arrow does: the top row in view is never cut under the header.
void TestMoveRecord::scrollsByWholeRows()
{
    FormFixture f;
    TForm1& form = f.form();
    TRecordView* list = form.TurnView;
    QScrollBar* bar = list->verticalScrollBar();
    for (int halfMoves = 1; halfMoves <= 60; ++halfMoves) {
        shuffleKnights(form, 1);
        const int top = list->rowAt(0);
        QVERIFY2(list->rowViewportPosition(top) == 0,
            qPrintable(QStringLiteral("after %1 half-moves row %2 is cut").arg(halfMoves).arg(top)));
        // The newest row is in view, whole.
        const int last = list->rowCount() - 1;
        QVERIFY(list->rowViewportPosition(last) + list->rowHeight() <= list->viewport()->height());
    }
    QVERIFY(bar->maximum() > 0);
    QCOMPARE(bar->value(), bar->maximum());
    bar->setValue(0);
    shuffleKnights(form, 2);
    QCOMPARE(bar->value(), 2);
}

void TestMoveRecord::fileBytes_data()
{
    QTest::addColumn<QList<QStringList>>("rows");
    QTest::addColumn<QByteArray>("bytes");
    QTest::newRow("empty record") << QList<QStringList> {} << QByteArray();
    QTest::newRow("White only") << QList<QStringList> {{"1", "e2 - e4"}} << QByteArray("1 | e2 - e4 | \r\n");
    QTest::newRow("three half-moves") << QList<QStringList> {{"1", "e2 - e4", "e7 - e5"}, {"2", "g1 - f3"}}
                                      << QByteArray("1 | e2 - e4 | e7 - e5 | \r\n2 | g1 - f3 | \r\n");
    QTest::newRow("castling and parts")
        << QList<QStringList> {{"1", "0 - 0", "c3(2) : c4"}} << QByteArray("1 | 0 - 0 | c3(2) : c4 | \r\n");
    QTest::newRow("two-digit number")
        << QList<QStringList> {{"10", "a2 - a3"}} << QByteArray("10 | a2 - a3 | \r\n");
}

void TestMoveRecord::fileBytes()
{
    QFETCH(QList<QStringList>, rows);
    QFETCH(QByteArray, bytes);
    TMoveRecord record;
    for (const QStringList& row : rows) {
        record.push_back({row[0].toStdString(), row[1].toStdString(), {}});
        if (row.size() > 2)
            record.back().Black = row[2].toStdString();
    }
    QCOMPARE(MoveRecordBytes(record), bytes);
}

void TestMoveRecord::saveDialogAndMessages()
{
    FormFixture f;
    TForm1& form = f.form();
    QTemporaryDir dir;
    const QString cwd = QDir::currentPath();
    // What each dialog showed, read while it was open: it is gone after.
    QString title, suffix, folder, filter;
    QStringList filters;
    bool overwriteAsked = true;
    int shown = 0;
    QString answer; // empty: cancelled
    QString filterChosen;

    form.execSaveDialog = [&](QFileDialog& d) {
        ++shown;
        title = d.windowTitle();
        suffix = d.defaultSuffix();
        filters = d.nameFilters();
        overwriteAsked = !d.testOption(QFileDialog::DontConfirmOverwrite);
        folder = QDir(d.directory()).absolutePath();
        filter = d.selectedNameFilter();
        if (!filterChosen.isEmpty())
            d.selectNameFilter(filterChosen);
        return answer;
    };
    form.MenuSaveGame->trigger();
    QCOMPARE(shown, 1);
    QCOMPARE(title, QStringLiteral("Сохранение ходов игры..."));
    QCOMPARE(suffix, QStringLiteral("txt"));
    QCOMPARE(filters, (QStringList {"Text (*.txt)", "All (*.*)"}));
    QCOMPARE(filter, QStringLiteral("Text (*.txt)"));
    QVERIFY(!overwriteAsked);
    // A portable copy opens it in the program's folder, which the fixture's
    // folder stands for.
    QCOMPARE(folder, QDir(f.programFolder.path()).absolutePath());
    QVERIFY(f.messages.isEmpty()); // cancelled: nothing written, nothing shown
    // Closed, the dialog is gone, and with it whatever watched its folder.
    QVERIFY(form.findChildren<QFileDialog*>().isEmpty());
    QVERIFY(form.findChildren<QFileSystemModel*>().isEmpty());

    // Saving twice to one name keeps only the second record.
    answer = dir.filePath(QStringLiteral("партия.txt"));
    playMove(form, "e2", "e4");
    playMove(form, "e7", "e5");
    form.MenuSaveGame->trigger();
    QCOMPARE(readAll(answer), QByteArray("1 | e2 - e4 | e7 - e5 | \r\n"));
    QCOMPARE(f.messages.last(), QStringLiteral("Файл %1 успешно сохранен.").arg(answer));
    playMove(form, "d2", "d4");
    form.New->trigger();
    playMove(form, "a2", "a3");
    form.MenuSaveGame->trigger();
    QCOMPARE(readAll(answer), QByteArray("1 | a2 - a3 | \r\n"));
    QCOMPARE(f.messages.size(), 2);
    // Each new dialog proposes the last folder and filter chosen; the
    // working folder stays.
    filterChosen = QStringLiteral("All (*.*)");
    form.MenuSaveGame->trigger();
    filterChosen.clear();
    form.MenuSaveGame->trigger();
    QCOMPARE(folder, QDir(dir.path()).absolutePath());
    QCOMPARE(filter, QStringLiteral("All (*.*)"));
    // Opening a record proposes the same.
    answer.clear();
    form.MenuOpenGame->trigger();
    QCOMPARE(folder, QDir(dir.path()).absolutePath());
    QCOMPARE(filter, QStringLiteral("All (*.*)"));
    QCOMPARE(QDir::currentPath(), cwd);
    QVERIFY(form.findChildren<QFileDialog*>().isEmpty());
    answer = dir.filePath(QStringLiteral("партия.txt"));

    // A name without an extension is saved as a text file.
    answer = dir.filePath(QStringLiteral("без расширения"));
    form.MenuSaveGame->trigger();
    QCOMPARE(readAll(answer + QStringLiteral(".txt")), QByteArray("1 | a2 - a3 | \r\n"));
    QVERIFY(!QFile::exists(answer));
    QCOMPARE(f.messages.size(), 5);

    // A file that cannot be made: the error, and no success message.
    answer = dir.filePath(QStringLiteral("no/such/folder/game.txt"));
    form.MenuSaveGame->trigger();
    QCOMPARE(f.errors.size(), 1);
    QVERIFY(f.errors[0].contains(QStringLiteral("game.txt")));
    QCOMPARE(f.messages.size(), 5);
}

// A save that fails half-way (here: the file-size limit, as on a full disk)
// leaves the file that was there as it was, and no temporary file behind.
void TestMoveRecord::failedSaveKeepsOldFile()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("game.txt"));
    QVERIFY(!WriteFileReplacing(path, "1 | e2 - e4 | \r\n"));
    // A new file gets the usual mode, not the temporary file's private one.
    const mode_t mask = umask(0);
    umask(mask);
    QCOMPARE(QFileInfo(path).permissions() & 0x7077, modeToPermissions(0666 & ~mask));
    const auto ownerAndGroup = QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup;
    QVERIFY(QFile::setPermissions(path, ownerAndGroup));

    std::optional<TIoError> failed;
    {
        FileSizeLimit limit(64);
        failed = WriteFileReplacing(path, QByteArray(4096, 'x'));
    }

    QVERIFY(failed);
    QCOMPARE(failed->Step, TIoStep::Write);
    QCOMPARE(readAll(path), QByteArray("1 | e2 - e4 | \r\n"));
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files), QStringList {QStringLiteral("game.txt")});
    // A successful save keeps the file's permissions.
    QVERIFY(!WriteFileReplacing(path, "2"));
    QCOMPARE(QFileInfo(path).permissions() & 0x7077, ownerAndGroup & 0x7077);
}

// What the error box says when a save fails: the file, the step and the
// reason, all in Russian.
void TestMoveRecord::saveErrorsInRussian_data()
{
    QTest::addColumn<QString>("where"); // the target, relative to a fresh folder
    QTest::addColumn<QString>("setup"); // what stands in the way
    QTest::addColumn<QString>("text");
    QTest::newRow("no such folder") << "нет/game.txt"
                                    << ""
                                    << "при создании: нет такого файла или папки.";
    QTest::newRow("a folder in the way") << "game.txt"
                                         << "folder"
                                         << "при замене старого файла: на этом месте находится папка.";
    QTest::newRow("a file for a folder") << "file/game.txt"
                                         << "file"
                                         << "при создании: часть пути не является папкой.";
    QTest::newRow("full disk") << "game.txt"
                               << "limit"
                               << "при записи: файл слишком велик.";
}

void TestMoveRecord::saveErrorsInRussian()
{
    QFETCH(QString, where);
    QFETCH(QString, setup);
    QFETCH(QString, text);
    QTemporaryDir dir;
    const QString path = dir.filePath(where);
    if (setup == "folder")
        QVERIFY(QDir(dir.path()).mkdir(where));
    if (setup == "file")
        QVERIFY(!WriteFileReplacing(dir.filePath(QStringLiteral("file")), "x"));

    FormFixture f;
    TForm1& form = f.form();
    form.execSaveDialog = [&](QFileDialog&) { return path; };
    playMove(form, "e2", "e4");
    {
        std::unique_ptr<FileSizeLimit> limit;
        if (setup == "limit")
            limit = std::make_unique<FileSizeLimit>(4);
        form.MenuSaveGame->trigger();
    }
    QCOMPARE(f.errors, QStringList {QStringLiteral("Ошибка ввода-вывода в файле %1 ").arg(path) + text});
    QVERIFY(f.messages.isEmpty()); // no success message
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
