// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QString>

#include <memory>

class QApplication;
class QCoreApplication;
class QWidget;
class TAboutBox;
class TForm1;
class THandbook;
class TOKBottomDlg;
struct TStartSettings;

// Qt's own texts in Russian (dialogs, messages, the command line's help).
void installQtTranslations(QCoreApplication& app);

// Style, font, colours and Qt's own Russian texts, set once before any
// window is made.
void configureApplication(QApplication& app);

// The windows of the program. The main one is made first; each dialog and
// the handbook is made the first time it is asked for, which for most games
// is never. They are destroyed in the reverse order: the main window's
// shut-down runs while the others are already gone.
class TWindows
{
public:
    // `start`: what the program's start read of the settings (see TForm1).
    explicit TWindows(const QString& programFolder = {}, const TStartSettings* start = nullptr);
    ~TWindows();
    TWindows(const TWindows&) = delete;
    TWindows& operator=(const TWindows&) = delete;

private:
    std::unique_ptr<TForm1> m_form;

public:
    TForm1& Form1;
    // The main window as a window, for what needs no more of it.
    QWidget& mainWindow();
    TAboutBox& AboutBox();
    TOKBottomDlg& OKBottomDlg();
    THandbook& Handbook();
    bool hasHandbook() const { return m_handbook != nullptr; }
    // Opens a saved record once the event loop runs, over the first game,
    // as one chosen with "Открыть историю ходов..." is opened, so that a
    // box that refuses it stands over the window.
    void openRecordWhenRunning(const QString& path);
    // Once the event loop runs: serve by an invitation code, its code
    // printed on standard output; or join by a code.
    void inviteWhenRunning();
    void joinWhenRunning(const QString& code);

private:
    // Declared after the main window, so destroyed before it.
    std::unique_ptr<TAboutBox> m_aboutBox;
    std::unique_ptr<TOKBottomDlg> m_netDialog;
    std::unique_ptr<THandbook> m_handbook;
};
