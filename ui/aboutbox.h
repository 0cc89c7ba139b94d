// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QDialog>

class QLabel;
class QPlainTextEdit;
class QPushButton;

// The About box: shown modeless and kept on top; OK or its close button
// hides it, and it can be shown again unchanged.
class TAboutBox : public QDialog
{
    Q_OBJECT
public:
    TAboutBox();

    QLabel* ProgramIcon = nullptr;
    QLabel* ProductName = nullptr;
    QLabel* Version = nullptr;
    QLabel* Copyright = nullptr;
    QPlainTextEdit* Memo1 = nullptr;
    QPushButton* OKButton = nullptr;

    void OKButtonClick();
};
