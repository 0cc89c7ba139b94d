// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QDialog>

class QLabel;
class QLineEdit;
class QPushButton;

// The game password: asked for from the Настройки menu, where an empty one
// lets anyone in, and when a server asks for one. One field that shows
// dots, OK on Enter, Отмена on Esc. It keeps nothing: whoever opens it
// takes the password when it is accepted.
class TGamePasswordDialog : public QDialog
{
    Q_OBJECT
public:
    // `line` says why the password is asked for.
    TGamePasswordDialog(QWidget* parent, const QString& line, const QString& password);

    QLabel* Line = nullptr;
    QLineEdit* Password = nullptr;
    QPushButton* OKBtn = nullptr;
    QPushButton* CancelBtn = nullptr;

    // The password as it goes into the key exchange: UTF-8, composed.
    QByteArray password() const;
};
