// SPDX-License-Identifier: GPL-3.0-or-later

// The game password in the window: set from the Настройки menu for this
// run, and asked for when a server wants one.
#include "ui/mainwindow.h"

#include "ui/failure.h"
#include "ui/gamepassworddialog.h"

#include <QAction>
#include <QMenu>

namespace
{

QString shown(const std::optional<QByteArray>& password)
{
    return password ? QString::fromUtf8(*password) : QString();
}

} // namespace

void TForm1::createGamePasswordEntry()
{
    // The last entry of the menu.
    GamePassword = new QAction(QStringLiteral("Пароль п&артии..."), Options);
    GamePassword->setObjectName(QStringLiteral("GamePassword"));
    Options->addAction(GamePassword);
    onSignal(GamePassword, [this] { GamePasswordClick(); });
}

void TForm1::GamePasswordClick()
{
    auto* dialog = new TGamePasswordDialog(
        this, QStringLiteral("Пароль спросят у каждого, кто подключится к вашему серверу. Если оставить "
                             "его пустым, подключиться сможет любой."),
        shown(NetPlay->gamePassword()), true);
    connect(dialog, &QDialog::accepted, this, [this, dialog] {
        const QByteArray password = dialog->password();
        NetPlay->setGamePassword(password.isEmpty() ? std::nullopt : std::optional(password));
    });
    dialog->open();
}

// The server wants a password this window does not have. Esc gives up the
// connection; a password given after the server has given up waiting is
// kept, and the connection made again.
void TForm1::askServerPassword()
{
    auto* dialog = new TGamePasswordDialog(this, QStringLiteral("Сервер просит пароль."), {});
    connect(dialog, &QDialog::accepted, this, [this, dialog] {
        const QByteArray password = dialog->password();
        if (NetPlay->isConnected()) {
            NetPlay->givePassword(password);
        } else {
            NetPlay->setGamePassword(password);
            if (NetPlay->state() == TNetState::Local)
                runHandler([this] { ConnectToClick(); });
        }
    });
    connect(dialog, &QDialog::rejected, this, [this] {
        if (NetPlay->state() == TNetState::Connected || NetPlay->state() == TNetState::Connecting)
            runHandler([this] { ConnectToClick(); });
    });
    dialog->open();
}
