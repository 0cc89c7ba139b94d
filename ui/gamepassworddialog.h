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
//
// For the server's own password it also offers a pass phrase of random
// words ("Придумать"), shown in the clear to be read out or copied, and
// says when a password could be guessed within a day at the rate the
// server lets guesses through.
class TGamePasswordDialog : public QDialog
{
    Q_OBJECT
public:
    // `line` says why the password is asked for.
    TGamePasswordDialog(QWidget* parent, const QString& line, const QString& password, bool offerPhrase = false);

    QLabel* Line = nullptr;
    QLineEdit* Password = nullptr;
    QPushButton* Invent = nullptr;
    QLabel* Strength = nullptr;
    QPushButton* OKBtn = nullptr;
    QPushButton* CancelBtn = nullptr;

    // The password as it goes into the key exchange: UTF-8, composed.
    QByteArray password() const;

private:
    void inventPhrase();
    void judge();
};

// The words that say a password could be found within a day, or nothing.
QString PasswordWarning(const QString& password);
