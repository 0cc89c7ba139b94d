// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QDialog>

class QButtonGroup;
class QFrame;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;

// The network settings dialog: the server's address, the two ports and the
// server's colour. Created once at start, hidden, shown modeless in the
// middle of the screen. It holds no settings of its own: the main window
// fills the fields, and applies them when OK is pressed. Cancel, Esc and
// the title bar's close button hide it and report cancelClicked; OK and
// Enter only report okClicked, since the window closes the dialog itself
// once the values are applied. Closing it from code reports nothing.
class TOKBottomDlg : public QDialog
{
    Q_OBJECT
public:
    TOKBottomDlg();

    QFrame* Bevel1 = nullptr;
    QLabel* Label1 = nullptr;
    QLabel* Label2 = nullptr;
    QLabel* Label3 = nullptr;
    QLabel* Label4 = nullptr;
    QLineEdit* Edit1 = nullptr; // server address
    QLineEdit* Edit2 = nullptr; // server port
    QLineEdit* Edit3 = nullptr; // client port
    QRadioButton* RadioButton1 = nullptr; // the server plays White
    QRadioButton* RadioButton2 = nullptr; // the server plays Black
    QButtonGroup* ServerSideGroup = nullptr;
    QPushButton* OKBtn = nullptr;
    QPushButton* CancelBtn = nullptr;

    void reject() override;

signals:
    void okClicked();
    void cancelClicked();

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
};
