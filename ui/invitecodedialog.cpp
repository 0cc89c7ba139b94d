// SPDX-License-Identifier: GPL-3.0-or-later

#include "ui/invitecodedialog.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

// Builds one dialog for both ends of an invitation, with the emptiness of `code` choosing the
// title, the explanation, whether the field can be edited and whether there is a cancel button.
TInviteCodeDialog::TInviteCodeDialog(QWidget* parent, const QString& code)
    : QDialog(parent)
{
    const bool host = !code.isEmpty();
    setObjectName(QStringLiteral("InviteCodeDialog"));
    setWindowTitle(host ? QStringLiteral("Приглашение по коду") : QStringLiteral("Подключение по коду"));
    // Accepting or rejecting also deletes the dialog, so it must be created with new, and the
    // guest's text read while the accepted signal is handled.
    setAttribute(Qt::WA_DeleteOnClose);
    // A dialog is a window, and Qt does not pass a parent's font on to windows by itself.
    if (parent)
        setFont(parent->font());

    Line = new QLabel(host ? QStringLiteral("Продиктуйте этот код партнёру: он выберет «Файл → Подключиться по "
                                            "коду...» и введёт его. Код уже скопирован в буфер обмена и "
                                            "действует 10 минут, для одной встречи.")
                           : QStringLiteral("Код приглашения, который назвал партнёр (число и два слова):"),
        this);
    Line->setObjectName(QStringLiteral("Line"));
    Line->setWordWrap(true);
    Code = new QLineEdit(code, this);
    Code->setObjectName(QStringLiteral("Code"));
    Code->setAccessibleName(QStringLiteral("Код приглашения"));
    Code->setReadOnly(host);
    Line->setBuddy(Code);
    OKBtn = new QPushButton(QStringLiteral("OK"), this);
    OKBtn->setObjectName(QStringLiteral("OKBtn"));
    OKBtn->setDefault(true);
    // The text is not checked here: an empty field is accepted too.
    connect(OKBtn, &QPushButton::clicked, this, &QDialog::accept);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(OKBtn);
    // For the host CancelBtn stays null; Esc still rejects through QDialog.
    if (!host) {
        CancelBtn = new QPushButton(QStringLiteral("Отмена"), this);
        CancelBtn->setObjectName(QStringLiteral("CancelBtn"));
        connect(CancelBtn, &QPushButton::clicked, this, &QDialog::reject);
        buttons->addWidget(CancelBtn);
    }
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(Line);
    layout->addWidget(Code);
    layout->addLayout(buttons);
    // The dialog keeps to its size hint, so the field's minimum width below sets its width.
    layout->setSizeConstraint(QLayout::SetFixedSize);
    // Wide enough for the title bar to show the whole title, and the
    // explanation in a few lines rather than many.
    Code->setMinimumWidth(Code->fontMetrics().averageCharWidth() * 52);
    Code->setFocus();
    if (host)
        Code->selectAll();
}
