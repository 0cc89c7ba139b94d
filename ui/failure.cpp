// SPDX-License-Identifier: GPL-3.0-or-later

#include "ui/failure.h"

#include "files/ioerrortext.h"
#include "files/replacefile.h"

#include <QApplication>
#include <QFileInfo>
#include <QMessageBox>

namespace
{
// The function-local static is built on first use, so a sink can be installed at any time; it
// starts empty, which selects the real boxes.
MessageSink& sink()
{
    static MessageSink s;
    return s;
}
} // namespace

RuntimeError::RuntimeError(const QString& message)
    : std::runtime_error(message.toStdString())
    , m_message(message)
{
}

QString messageBoxTitle()
{
    // Only the last suffix is dropped: "MyGame.v2.exe" gives "MyGame.v2", shown as "Mygame.v2".
    const QString name = QFileInfo(QCoreApplication::applicationFilePath()).completeBaseName();
    if (name.isEmpty())
        return name;
    return name.left(1) + name.mid(1).toLower();
}

void showMessageBox(MessageKind kind, const QString& text)
{
    if (sink()) {
        sink()(kind, text);
        return;
    }
    QMessageBox box(kind == MessageKind::Error ? QMessageBox::Critical : QMessageBox::NoIcon,
        messageBoxTitle(), text, QMessageBox::Ok, QApplication::activeWindow());
    // Texts may quote a peer, a file name or a typed value: never markup.
    box.setTextFormat(Qt::PlainText);
    // Blocks in a nested event loop, so timers and socket events still run other handlers while
    // the box is open.
    box.exec();
}

MessageSink setMessageSink(MessageSink s)
{
    MessageSink old = std::move(sink());
    sink() = std::move(s);
    return old;
}

void runHandler(const std::function<void()>& handler)
{
    try {
        handler();
    } catch (const RuntimeError& e) {
        // Must precede the std::exception clause, which would also match this derived type; the
        // stored QString avoids decoding UTF-8 what() bytes as local 8-bit.
        showMessageBox(MessageKind::Error, e.message());
    } catch (const std::exception& e) {
        showMessageBox(MessageKind::Error, QString::fromLocal8Bit(e.what()));
    }
}

void writeFileOrFail(const QString& path, const QByteArray& bytes)
{
    // An empty optional means success; a failure throws, so callers need runHandler above them.
    if (const std::optional<TIoError> failed = WriteFileReplacing(path, bytes))
        throw RuntimeError(IoErrorText(path, *failed));
}
