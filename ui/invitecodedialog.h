// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QDialog>

class QLabel;
class QLineEdit;
class QPushButton;

// The invitation code: shown to the host, to be read out to the partner,
// selectable and already on the clipboard; or asked of the guest. Enter is
// OK, Esc is Отмена.
class TInviteCodeDialog : public QDialog
{
    Q_OBJECT
public:
    // The host's code, or, when `code` is empty, a field for the guest's.
    TInviteCodeDialog(QWidget* parent, const QString& code);

    QLabel* Line = nullptr;
    QLineEdit* Code = nullptr;
    QPushButton* OKBtn = nullptr;
    QPushButton* CancelBtn = nullptr;
};
