// SPDX-License-Identifier: GPL-3.0-or-later

// The move record beside the board, its text file and the clipboard copy.
#include "ui/mainwindow.h"

#include "files/ioerrortext.h"
#include "files/moverecordfile.h"
#include "files/plural.h"
#include "game/snapshot.h"
#include "ui/failure.h"
#include "ui/keptgames.h"
#include "ui/recordview.h"

#include <QClipboard>
#include <QCoreApplication>
#include <QDir>
#include <QFileDialog>
#include <QGuiApplication>
#include <QTextEdit>

void TForm1::AddWhiteMove(const QString& notation)
{
    MoveRecord.push_back({std::to_string(GameState.MoveNumber / 2 + 1), notation.toStdString(), {}});
    keepRecordedHalfMove(false);
    TurnView->appendRow({QString::fromStdString(MoveRecord.back().Caption), notation});
    TurnView->selectRow(TurnView->rowCount() - 1);
    TurnView->scrollDownOneRow();
}

void TForm1::AddBlackMove(const QString& notation)
{
    // Black's half-move always follows White's in the same row.
    if (MoveRecord.empty())
        throw RuntimeError(QStringLiteral("Assertion failure (Unit1, line 412)"));
    MoveRecord.back().Black = notation.toStdString();
    keepRecordedHalfMove(true);
    const int row = TurnView->rowCount() - 1;
    TurnView->setText(row, 2, notation);
    TurnView->selectRow(row);
    TurnView->scrollDownOneRow();
}

void TForm1::showMoveRecord(const TMoveRecord& record)
{
    MoveRecord = record;
    keepWholeRecord();
    QList<QStringList> rows;
    rows.reserve(qsizetype(record.size()));
    for (const TRecordRow& entry : record) {
        QStringList row {QString::fromStdString(entry.Caption), QString::fromStdString(entry.White)};
        if (entry.Black)
            row << QString::fromStdString(*entry.Black);
        rows << row;
    }
    TurnView->setRows(rows);
    if (!record.empty()) {
        TurnView->selectRow(int(record.size()) - 1);
        TurnView->scrollToBottom();
    }
}

void TForm1::clearMoveRecord()
{
    MoveRecord.clear();
    keepWholeRecord();
    TurnView->setRows({});
}

void TForm1::takeBackRecordedMove()
{
    if (MoveRecord.empty())
        return;
    dropKeptHalfMove();
    const int last = static_cast<int>(MoveRecord.size()) - 1;
    if (MoveRecord.back().Black) {
        // Black's half-move goes: the row keeps its number and White's entry.
        MoveRecord.back().Black.reset();
        TurnView->setText(last, 2, {});
        TurnView->selectRow(last);
    } else {
        MoveRecord.pop_back();
        TurnView->removeLastRow();
    }
}

void TForm1::CopyMoveToClipboard(const QString& notation)
{
    // RichEdit1 carries the copy, as one line; the clipboard gets it as
    // plain text with its line break.
    const QString line = notation + QStringLiteral("\r\n");
    // Made on the first copy: it is never shown, and a start need not
    // build a text editor no one may ask for.
    if (!RichEdit1) {
        RichEdit1 = new QTextEdit(centralWidget());
        RichEdit1->setObjectName(QStringLiteral("RichEdit1"));
        RichEdit1->setGeometry(32, 112, 81, 25);
        RichEdit1->hide();
    }
    RichEdit1->setPlainText(notation);
    QGuiApplication::clipboard()->setText(line);
}

namespace
{

// What each kind of file is saved as: the filters its dialogs offer, the
// first of them the kind's own, and the extension a name without one gets,
// so that the desktop and other programs take the file for what it is.
struct TSavedKindFacts {
    QStringList Filters;
    QString Suffix;
};

TSavedKindFacts factsOf(TSavedKind kind)
{
    if (kind == TSavedKind::Chat)
        return {{QStringLiteral("RTF (*.rtf)"), QStringLiteral("All (*.*)")}, QStringLiteral("rtf")};
    return {{QStringLiteral("Text (*.txt)"), QStringLiteral("All (*.*)")}, QStringLiteral("txt")};
}

} // namespace

// A dialog of its own for each use: a file dialog watches the folder it
// shows and the folders above it for as long as it lives, and works out
// again the type of every file written there, say the snapshot file
// growing with each half-move. What it is to propose again (the last name,
// its folder and the filter) is kept here instead, for each kind of file
// apart: the chat's RTF documents and the records' text files.
QString TForm1::chooseSaveFile(const QString& title, TSavedKind kind, bool forOpening)
{
    const TSavedKindFacts facts = factsOf(kind);
    TLastFileChoice& last = kind == TSavedKind::Chat ? m_lastChatFile : m_lastRecordFile;
    QFileDialog dialog(this);
    dialog.setObjectName(QStringLiteral("SaveDialog"));
    dialog.setNameFilters(facts.Filters);
    // An existing file is replaced without a question.
    dialog.setOption(QFileDialog::DontConfirmOverwrite, true);
    // Opening a record proposes the same as saving one, so that it starts
    // where the last save went, with the same filter.
    dialog.setAcceptMode(forOpening ? QFileDialog::AcceptOpen : QFileDialog::AcceptSave);
    dialog.setFileMode(forOpening ? QFileDialog::ExistingFile : QFileDialog::AnyFile);
    dialog.setWindowTitle(title);
    dialog.setDefaultSuffix(facts.Suffix);
    if (last.Name.isEmpty()) {
        dialog.setDirectory(m_places.SaveFolder);
    } else {
        dialog.setDirectory(QFileInfo(last.Name).absolutePath());
        dialog.selectFile(QFileInfo(last.Name).fileName());
    }
    if (!last.Filter.isEmpty())
        dialog.selectNameFilter(last.Filter);
    QString chosen = execSaveDialog(dialog);
    if (chosen.isEmpty())
        return {};
    // Qt's own dialog adds the extension itself; a desktop's may not.
    if (!forOpening && QFileInfo(chosen).suffix().isEmpty())
        chosen += QLatin1Char('.') + facts.Suffix;
    last.Name = QFileInfo(chosen).absoluteFilePath();
    last.Filter = dialog.selectedNameFilter();
    return last.Name;
}

void TForm1::MenuOpenGameClick()
{
    const QString path
        = chooseSaveFile(QStringLiteral("Открытие истории ходов..."), TSavedKind::Record, true);
    if (path.isEmpty())
        return;
    openRecord(readRecordFile(path));
}

void TForm1::openRecordFile(const QString& path)
{
    runHandler([this, path] { openRecord(readRecordFile(path)); });
}

QByteArray TForm1::readRecordFile(const QString& path)
{
    TRecordFileBytes read = ReadRecordFile(path);
    if (read.Error)
        throw RuntimeError(IoErrorText(path, *read.Error));
    return std::move(read.Bytes);
}

bool TForm1::openRecord(const QByteArray& bytes)
{
    if (const std::optional<QString> refused = putRecordOnBoard(bytes)) {
        showMessageBox(MessageKind::Info, *refused);
        return false;
    }
    return true;
}

std::optional<QString> TForm1::putRecordOnBoard(const QByteArray& bytes)
{
    // The whole game is read and replayed before anything changes. Undo
    // takes the loaded half-moves back one by one: the board before each
    // goes to a new snapshot file as the game is replayed, which takes the
    // old file's place only once the whole game stands.
    TSnapshotFileWriter snapshots(QFile::encodeName(m_snapshotPath).toStdString());
    const TRecordGame opened = ReplayMoveRecord(
        bytes, GameState.FileLetters, [&snapshots](const TBoard& before) { snapshots.Add(before); });
    if (!opened.Error.isEmpty())
        return opened.Error;
    // An empty file would put up an empty game in place of the one on the
    // board.
    if (opened.Game.Moves.empty())
        return QStringLiteral("В файле нет ни одного хода.");
    // Without its snapshots the game opens all the same: Undo then rebuilds
    // each board from the record.
    if (const TSnapshotResult written = snapshots.Commit(); written.Status != TSnapshotStatus::Ok)
        snapshotsNotSaved(IoErrorText(m_snapshotPath, written.Error));
    else
        m_snapshotTrouble = false;
    const TReplay& game = opened.Game;

    endReview(false);
    m_keptGames->leaveGameBehind(HalfMovesOf(game.Record));
    GameState.Board = game.Board;
    GameState.MoveNumber = game.MoveNumber;
    GameState.BlackToMove = game.MoveNumber % 2 == 0;
    resetMoveEntry();
    showMoveRecord(game.Record);
    PlayedMoves = game.Moves;
    m_undone.clear();
    updateRedo();
    UndoMove->setEnabled(GameState.MoveNumber > 1 && !clientSocketActive());
    showTurn();
    RedrawBoard();
    if (anySocketActive())
        GameState.WaitingForPeer = (GameState.MoveNumber % 2 != 0) != localPlaysWhite();
    ShowStatus();
    // A client that is connected gets the game as one that joins would.
    if (serverSocketActive() && serverClientCount() == 1) {
        sendGameInProgress();
        chatNotice(QStringLiteral("] Партия продолжена: ") + HalfMoves(qint64(PlayedMoves.size())) + QLatin1Char('.'));
    }
    return std::nullopt;
}

void TForm1::saveToChosenFile(
    const QString& title, TSavedKind kind, const std::function<QByteArray()>& content)
{
    const QString path = chooseSaveFile(title, kind);
    if (path.isEmpty())
        return;
    writeFileOrFail(path, content());
    showMessageBox(MessageKind::Info,
        QStringLiteral("Файл ") + QDir::toNativeSeparators(path) + QStringLiteral(" успешно сохранен."));
}

void TForm1::MenuSaveGameClick()
{
    saveToChosenFile(QStringLiteral("Сохранение ходов игры..."), TSavedKind::Record,
        [this] { return MoveRecordBytes(MoveRecord); });
}
