// SPDX-License-Identifier: GPL-3.0-or-later

#include "ui/gamepassworddialog.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

// Builds a small modal-style form whose field starts with the caller's password and shows it
// masked. The buttons only lead to QDialog's accept and reject; nothing is checked or stored here,
// so an empty password is accepted too. The caller reads the result through password().
TGamePasswordDialog::TGamePasswordDialog(QWidget* parent, const QString& line, const QString& password)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("GamePasswordDialog"));
    setWindowTitle(QStringLiteral("Пароль партии"));
    // Closing deletes the dialog, so password() must be read no later than in the handler of its
    // accepted signal.
    setAttribute(Qt::WA_DeleteOnClose);
    if (parent)
        setFont(parent->font());

    Line = new QLabel(line, this);
    Line->setObjectName(QStringLiteral("Line"));
    Line->setWordWrap(true);
    Password = new QLineEdit(password, this);
    Password->setObjectName(QStringLiteral("Password"));
    Password->setEchoMode(QLineEdit::Password);
    Password->setAccessibleName(QStringLiteral("Пароль партии"));
    Line->setBuddy(Password);
    OKBtn = new QPushButton(QStringLiteral("OK"), this);
    OKBtn->setObjectName(QStringLiteral("OKBtn"));
    OKBtn->setDefault(true);
    CancelBtn = new QPushButton(QStringLiteral("Отмена"), this);
    CancelBtn->setObjectName(QStringLiteral("CancelBtn"));
    connect(OKBtn, &QPushButton::clicked, this, &QDialog::accept);
    connect(CancelBtn, &QPushButton::clicked, this, &QDialog::reject);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(OKBtn);
    buttons->addWidget(CancelBtn);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(Line);
    layout->addWidget(Password);
    layout->addLayout(buttons);
    layout->setSizeConstraint(QLayout::SetFixedSize);
    // The layout holds the dialog at its size hint, so this minimum also sets its width.
    Password->setMinimumWidth(Password->fontMetrics().averageCharWidth() * 32);
    Password->setFocus();
}

QByteArray TGamePasswordDialog::password() const
{
    // Composing first gives "й" the same bytes whether it was entered as one character or as "и"
    // plus a breve.
    return Password->text().normalized(QString::NormalizationForm_C).toUtf8();
}
