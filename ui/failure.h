// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QByteArray>
#include <QString>

#include <functional>
#include <stdexcept>

// The runtime error of this program: raised where a step fails that the
// handler cannot go on from (a file step after opening, a broken invariant).
// It abandons the running event handler; runHandler shows it in the standard
// error box, and the program goes on.
class RuntimeError : public std::runtime_error
{
public:
    explicit RuntimeError(const QString& message);
    const QString& message() const { return m_message; }

private:
    QString m_message;
};

enum class MessageKind {
    Info, // a message with one OK button: refusals, "file saved", ...
    Error, // the standard error box of an abandoned handler
};

// Shows every modal message box of the program. Tests replace the sink to
// capture the texts without blocking.
void showMessageBox(MessageKind kind, const QString& text);

using MessageSink = std::function<void(MessageKind, const QString&)>;
// Installs a sink (an empty one restores the real boxes); returns the old one.
MessageSink setMessageSink(MessageSink sink);

// Runs one event handler. A RuntimeError (or any other standard exception)
// that escapes it ends the handler there and is reported in the error box.
void runHandler(const std::function<void()>& handler);

// Writes a file the user chose, replacing it whole; a failure raises
// RuntimeError naming the step and the reason.
void writeFileOrFail(const QString& path, const QByteArray& bytes);

// The title of every message box: the program's file name without its
// extension, the first letter as it is and the rest in lower case.
QString messageBoxTitle();
