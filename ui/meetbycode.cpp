// SPDX-License-Identifier: GPL-3.0-or-later

// Meeting by an invitation code, in the window: the host serves by a code
// it reads out to the partner, the guest joins by it; the two find each
// other through the meeting point, whatever routers stand between them.
#include "ui/mainwindow.h"

#include "ui/failure.h"
#include "ui/invitecodedialog.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QLineEdit>

#include <cstdio>

void TForm1::InviteByCodeClick()
{
    if (NetPlay->state() != TNetState::Local)
        return;
    if (const std::optional<QString> failed = NetPlay.load())
        throw RuntimeError(*failed);
    // The chat is emptied first: the code comes into it as the meeting
    // begins.
    beginServing(QStringLiteral("] --- Приглашение по коду ---"), false);
    m_showCode = true;
    NetPlay->inviteByCode(m_internet);
    waitIfBlack();
}

// The code is the partner's way in: in the chat, on the clipboard, and the
// first time in a dialog of its own; a code made anew once the guest has
// left goes to the chat and the clipboard only.
void TForm1::invitationCode(const QString& code)
{
    chatNotice(QStringLiteral("] Код приглашения: ") + code);
    if (QClipboard* clipboard = QApplication::clipboard())
        clipboard->setText(code);
    if (m_printCode) {
        std::printf("Код приглашения: %s\n", code.toUtf8().constData());
        std::fflush(stdout);
    }
    if (std::exchange(m_showCode, false))
        (new TInviteCodeDialog(this, code))->open();
}

void TForm1::JoinByCodeClick()
{
    if (NetPlay->state() != TNetState::Local)
        return;
    auto* dialog = new TInviteCodeDialog(this, {});
    connect(dialog, &QDialog::accepted, this, [this, dialog] {
        const QString code = dialog->Code->text();
        runHandler([this, code] { joinByCode(code); });
    });
    dialog->open();
}

void TForm1::joinByCode(const QString& code)
{
    if (NetPlay->state() != TNetState::Local)
        return;
    NetPlay->joinByCode(code, m_internet);
}

void TForm1::inviteFromTheCommandLine()
{
    m_printCode = true;
    InviteByCodeClick();
}
