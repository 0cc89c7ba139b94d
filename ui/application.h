#pragma once

#include "ui/aboutbox.h"
#include "ui/mainwindow.h"
#include "ui/netsettingsdialog.h"

class QApplication;
class QCoreApplication;

// The program's name and version, as the caption and --version give them.
inline constexpr const char* kProgramVersion = "0.67";

// Qt's own texts in Russian (dialogs, messages, the command line's help).
void installQtTranslations(QCoreApplication& app);

// Style, font, colours and Qt's own Russian texts, set once before any
// window is made.
void configureApplication(QApplication& app);

// The three windows of the program, created in this order and destroyed in
// the reverse one: the main window's shut-down runs while the two dialogs
// are already gone.
struct TWindows {
    TForm1 Form1;
    TAboutBox AboutBox;
    TOKBottomDlg OKBottomDlg;

    explicit TWindows(const QString& programFolder = {})
        : Form1(programFolder)
    {
        Form1.attachDialogs(&AboutBox, &OKBottomDlg);
    }
};
