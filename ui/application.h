// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "ui/aboutbox.h"
#include "ui/handbook.h"
#include "ui/mainwindow.h"
#include "ui/netsettingsdialog.h"

#include <memory>

class QApplication;
class QCoreApplication;

// The program's name and version, as the caption and --version give them.
inline constexpr const char* kProgramVersion = "0.67";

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
    explicit TWindows(const QString& programFolder = {});

    TForm1 Form1;
    TAboutBox& AboutBox();
    TOKBottomDlg& OKBottomDlg();
    THandbook& Handbook();
    bool hasHandbook() const { return m_handbook != nullptr; }

private:
    // Declared after Form1, so destroyed before it.
    std::unique_ptr<TAboutBox> m_aboutBox;
    std::unique_ptr<TOKBottomDlg> m_netDialog;
    std::unique_ptr<THandbook> m_handbook;
};
