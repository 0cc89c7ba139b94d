// SPDX-License-Identifier: GPL-3.0-or-later

// The four network settings: read at start, written at the end, edited in
// the settings dialog. The ports and the address are the window's, the
// server's colour is part of the game state.
#include "ui/mainwindow.h"

#include "files/inifile.h"
#include "files/ioerrortext.h"
#include "files/settingsfile.h"
#include "ui/failure.h"
#include "ui/netsettingsdialog.h"

#include <QCoreApplication>
#include <QDir>
#include <QLineEdit>
#include <QRadioButton>
#include <QStandardPaths>

namespace
{

// A value that a socket in use cannot take: the change is refused.
void refuseWhileActive(bool active, bool changed, const QString& what)
{
    if (active && changed)
        throw RuntimeError(what);
}

std::int32_t portFrom(const QLineEdit* field)
{
    QString error;
    const std::optional<std::int32_t> port = ParsePort(field->text(), &error);
    if (!port)
        throw RuntimeError(error);
    return *port;
}

} // namespace

void TForm1::LoadNetSettings(const TIniFile& file)
{
    const TNetSettings settings = ReadNetSettings(file);
    m_loadedSettings = settings;
    ServerAddress = settings.ServerAddress;
    ServerPort = settings.ServerPort;
    ClientPort = settings.ClientPort;
    GameState.ServerSide = settings.ServerSide;
    OpenRouterPort->setChecked(settings.OpenRouterPort);
    PeerMoveSound->setChecked(settings.PeerMoveSound);
}

// Another copy of the program may have written the file since it was read:
// what it wrote stays, and only the values changed here go over it. The
// view's options go into the same write.
void TForm1::SaveNetSettings()
{
    const TNetSettings mine {ServerAddress, ServerPort, ClientPort, GameState.ServerSide,
        OpenRouterPort->isChecked(), PeerMoveSound->isChecked()};
    const QString& path = m_places.SettingsWrite;
    TNetSettings settings = LoadNetSettingsFile(QFileInfo::exists(path) ? path : m_places.SettingsRead);
    if (mine.ServerAddress != m_loadedSettings.ServerAddress)
        settings.ServerAddress = mine.ServerAddress;
    if (mine.ServerPort != m_loadedSettings.ServerPort)
        settings.ServerPort = mine.ServerPort;
    if (mine.ClientPort != m_loadedSettings.ClientPort)
        settings.ClientPort = mine.ClientPort;
    if (mine.ServerSide != m_loadedSettings.ServerSide)
        settings.ServerSide = mine.ServerSide;
    if (mine.OpenRouterPort != m_loadedSettings.OpenRouterPort)
        settings.OpenRouterPort = mine.OpenRouterPort;
    if (mine.PeerMoveSound != m_loadedSettings.PeerMoveSound)
        settings.PeerMoveSound = mine.PeerMoveSound;
    const bool showLastMove = ShowLastMove->isChecked();
    const bool viewChanged = showLastMove != m_loadedShowLastMove;
    const int scale = chosenScale();
    const std::optional<TIoError> failed = UpdateSettingsFile(path, [&](TIniFile& file) {
        WriteNetSettings(file, settings);
        if (viewChanged)
            WriteShowLastMove(file, showLastMove);
        if (scale != m_loadedScale)
            WriteScale(file, scale);
    });
    if (failed)
        throw RuntimeError(IoErrorText(path, *failed));
    m_loadedSettings = settings;
    m_loadedShowLastMove = showLastMove;
    m_loadedScale = scale;
}

void TForm1::NetSettingsClick()
{
    TOKBottomDlg* dialog = &m_netDialog();
    dialog->Edit1->setText(ServerAddress);
    dialog->Edit2->setText(QString::number(ServerPort));
    dialog->Edit3->setText(QString::number(ClientPort));
    if (GameState.ServerSide == 1)
        dialog->RadioButton1->setChecked(true);
    else if (GameState.ServerSide == 0)
        dialog->RadioButton2->setChecked(true);
    dialog->show();
    dialog->raise();
    dialog->activateWindow();
}

// Each value is applied in turn; one that is refused stops there with the
// dialog open, the values before it applied.
void TForm1::OKBtnClick()
{
    TOKBottomDlg* dialog = &m_netDialog();
    QString error;
    const std::optional<QString> address = ParseServerAddress(dialog->Edit1->text(), &error);
    if (!address)
        throw RuntimeError(error);
    refuseWhileActive(clientSocketActive(), address->compare(ServerAddress, Qt::CaseInsensitive) != 0,
        QStringLiteral("Адрес сервера нельзя изменить, пока есть подключение к серверу."));
    ServerAddress = *address;

    const std::int32_t serverPort = portFrom(dialog->Edit2);
    refuseWhileActive(serverSocketActive(), serverPort != ServerPort,
        QStringLiteral("Порт сервера нельзя изменить, пока сервер работает."));
    ServerPort = serverPort;

    const std::int32_t clientPort = portFrom(dialog->Edit3);
    refuseWhileActive(clientSocketActive(), clientPort != ClientPort,
        QStringLiteral("Порт клиента нельзя изменить, пока есть подключение к серверу."));
    ClientPort = clientPort;

    if (dialog->RadioButton1->isChecked())
        GameState.ServerSide = 1;
    if (dialog->RadioButton2->isChecked())
        GameState.ServerSide = 0;
    dialog->hide();
}

void TForm1::CancelBtnClick()
{
    m_netDialog().hide();
}
