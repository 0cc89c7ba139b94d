// SPDX-License-Identifier: GPL-3.0-or-later

// The move record beside the board, its text file and the clipboard copy.
#include "ui/mainwindow.h"

#include "files/moverecordfile.h"
#include "ui/failure.h"

#include <QClipboard>
#include <QCoreApplication>
#include <QDir>
#include <QFileDialog>
#include <QGuiApplication>
#include <QScrollBar>
#include <QTextEdit>

namespace
{

QTableWidgetItem* entryItem(const QString& text, Qt::Alignment alignment)
{
    auto* item = new QTableWidgetItem(text);
    item->setTextAlignment(alignment);
    return item;
}

// One click on the down arrow of the list's scroll bar.
void scrollDownOneRow(QTableWidget* list)
{
    list->verticalScrollBar()->triggerAction(QAbstractSlider::SliderSingleStepAdd);
}

} // namespace

void TForm1::AddWhiteMove(const QString& notation)
{
    MoveRecord.push_back({std::to_string(GameState.MoveNumber / 2 + 1), notation.toStdString(), {}});
    const int row = TurnView->rowCount();
    TurnView->appendRow();
    TurnView->setItem(row, 0,
        entryItem(QString::fromStdString(MoveRecord.back().Caption), Qt::AlignLeft | Qt::AlignVCenter));
    TurnView->setItem(row, 1, entryItem(notation, Qt::AlignCenter));
    TurnView->selectRow(row);
    scrollDownOneRow(TurnView);
}

void TForm1::AddBlackMove(const QString& notation)
{
    // Black's half-move always follows White's in the same row.
    if (MoveRecord.empty())
        throw RuntimeError(QStringLiteral("Assertion failure (Unit1, line 412)"));
    MoveRecord.back().Black = notation.toStdString();
    const int row = TurnView->rowCount() - 1;
    TurnView->setItem(row, 2, entryItem(notation, Qt::AlignCenter));
    TurnView->selectRow(row);
    scrollDownOneRow(TurnView);
}

void TForm1::clearMoveRecord()
{
    MoveRecord.clear();
    TurnView->setRowCount(0);
}

void TForm1::takeBackRecordedMove()
{
    if (MoveRecord.empty())
        return;
    const int last = static_cast<int>(MoveRecord.size()) - 1;
    if (MoveRecord.back().Black) {
        // Black's half-move goes: the row keeps its number and White's entry.
        MoveRecord.back().Black.reset();
        delete TurnView->takeItem(last, 2);
        TurnView->selectRow(last);
    } else {
        MoveRecord.pop_back();
        TurnView->removeRow(last);
    }
}

void TForm1::CopyMoveToClipboard(const QString& notation)
{
    // RichEdit1 carries the copy, as one line; the clipboard gets it as
    // plain text with its line break.
    const QString line = notation + QStringLiteral("\r\n");
    RichEdit1->setPlainText(notation);
    QGuiApplication::clipboard()->setText(line);
}

QString TForm1::chooseSaveFile(const QString& title)
{
    if (!SaveDialog) {
        SaveDialog = new QFileDialog(this);
        SaveDialog->setObjectName(QStringLiteral("SaveDialog"));
        SaveDialog->setAcceptMode(QFileDialog::AcceptSave);
        SaveDialog->setFileMode(QFileDialog::AnyFile);
        SaveDialog->setNameFilters({QStringLiteral("Text (*.txt)"), QStringLiteral("All (*.*)")});
        // An existing file is replaced without a question.
        SaveDialog->setOption(QFileDialog::DontConfirmOverwrite, true);
    }
    SaveDialog->setWindowTitle(title);
    SaveDialog->setDefaultSuffix(QStringLiteral("txt"));
    if (m_lastSaveName.isEmpty()) {
        SaveDialog->setDirectory(m_places.SaveFolder);
    } else {
        SaveDialog->setDirectory(QFileInfo(m_lastSaveName).absolutePath());
        SaveDialog->selectFile(QFileInfo(m_lastSaveName).fileName());
    }
    if (!m_lastSaveFilter.isEmpty())
        SaveDialog->selectNameFilter(m_lastSaveFilter);
    const QString chosen = execSaveDialog(*SaveDialog);
    if (!chosen.isEmpty()) {
        m_lastSaveName = QFileInfo(chosen).absoluteFilePath();
        m_lastSaveFilter = SaveDialog->selectedNameFilter();
    }
    return chosen.isEmpty() ? QString() : m_lastSaveName;
}

void TForm1::saveToChosenFile(const QString& title, const std::function<QByteArray()>& content)
{
    const QString path = chooseSaveFile(title);
    if (path.isEmpty())
        return;
    writeFileOrFail(path, content());
    showMessageBox(MessageKind::Info,
        QStringLiteral("Файл ") + QDir::toNativeSeparators(path) + QStringLiteral(" успешно сохранен."));
}

void TForm1::MenuSaveGameClick()
{
    saveToChosenFile(
        QStringLiteral("Сохранение ходов игры..."), [this] { return MoveRecordBytes(MoveRecord); });
}
