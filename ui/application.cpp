// SPDX-License-Identifier: GPL-3.0-or-later

#include "ui/application.h"

#include "ui/failure.h"

#include "ui/aboutbox.h"
#include "ui/handbook.h"
#include "ui/mainwindow.h"
#include "ui/netsettingsdialog.h"
#include "ui/programstyle.h"

#include <QApplication>
#include <QLibraryInfo>
#include <QTranslator>

void installQtTranslations(QCoreApplication& app)
{
    auto* translator = new QTranslator(&app);
    if (translator->load(QLocale(QLocale::Russian), QStringLiteral("qtbase"), QStringLiteral("_"),
            QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        QCoreApplication::installTranslator(translator);
}

void configureApplication(QApplication& app)
{
    app.setStyle(new TProgramStyle);

    // The default for what the program shows outside its own windows
    // (message boxes, file dialogs); its windows set their faces themselves,
    // so that a desktop theme that sets the application's font later
    // changes nothing in them.
    app.setFont(ProgramFont());

    installQtTranslations(app);

    // The desktop matches the window to its launcher and icon by this name.
    QGuiApplication::setDesktopFileName(QStringLiteral("org.example.Burmony"));

    // Only closing the main window ends the program; the dialogs may stay open.
    app.setQuitOnLastWindowClosed(false);
}

TWindows::TWindows(const QString& programFolder, const TStartSettings* start)
    : m_form(std::make_unique<TForm1>(programFolder, start))
    , Form1(*m_form)
{
    Form1.attachDialogs([this]() -> TAboutBox& { return AboutBox(); },
        [this]() -> TOKBottomDlg& { return OKBottomDlg(); }, [this]() -> THandbook& { return Handbook(); });
}

TWindows::~TWindows() = default;

QWidget& TWindows::mainWindow()
{
    return Form1;
}

void TWindows::openRecordWhenRunning(const QString& path)
{
    QMetaObject::invokeMethod(
        &Form1, [this, path] { Form1.openRecordFile(path); }, Qt::QueuedConnection);
}

void TWindows::inviteWhenRunning()
{
    QMetaObject::invokeMethod(
        &Form1, [this] { runHandler([this] { Form1.inviteFromTheCommandLine(); }); }, Qt::QueuedConnection);
}

void TWindows::joinWhenRunning(const QString& code)
{
    QMetaObject::invokeMethod(
        &Form1, [this, code] { runHandler([this, code] { Form1.joinByCode(code); }); }, Qt::QueuedConnection);
}

TAboutBox& TWindows::AboutBox()
{
    if (!m_aboutBox)
        m_aboutBox = std::make_unique<TAboutBox>();
    return *m_aboutBox;
}

THandbook& TWindows::Handbook()
{
    if (!m_handbook)
        m_handbook = std::make_unique<THandbook>();
    return *m_handbook;
}

TOKBottomDlg& TWindows::OKBottomDlg()
{
    if (!m_netDialog) {
        m_netDialog = std::make_unique<TOKBottomDlg>();
        Form1.connectNetDialog(*m_netDialog);
    }
    return *m_netDialog;
}
