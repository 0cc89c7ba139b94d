// SPDX-License-Identifier: GPL-3.0-or-later

#include "ui/gamepassworddialog.h"

#include "files/wordlist.h"
#include "net/guessbudget.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

// Builds the box that asks for a game password and judges how easily that password could be
// guessed. With `offerPhrase` the constructor also makes the `Invent` button and the `Strength`
// label; without it both stay null. Every text change, typed or invented, then reaches `judge`,
// which shows or hides the warning from `PasswordWarning`. Callers read the result through
// `password` once the box is accepted.
QString PasswordWarning(const QString& password)
{
    // An empty password gets no warning, nor does one whose guess count just equals the limit.
    if (password.isEmpty() || PasswordGuesses(password) >= double(kGuessesPerDayAtMost))
        return {};
    return QStringLiteral("Такой пароль можно подобрать меньше чем за сутки: возьмите длиннее или нажмите "
                          "«Придумать».");
}

TGamePasswordDialog::TGamePasswordDialog(QWidget* parent, const QString& line, const QString& password, bool offerPhrase)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("GamePasswordDialog"));
    setWindowTitle(QStringLiteral("Пароль партии"));
    // The box deletes itself once closed, so it must be created with `new` and read no later than
    // in the handler of `accepted`.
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

    auto* field = new QHBoxLayout;
    field->addWidget(Password, 1);
    if (offerPhrase) {
        Invent = new QPushButton(QStringLiteral("&Придумать"), this);
        Invent->setObjectName(QStringLiteral("Invent"));
        // Otherwise Enter would press this button while it has the focus, instead of OK.
        Invent->setAutoDefault(false);
        Invent->setToolTip(QStringLiteral("Четыре случайных слова: их легко продиктовать по телефону"));
        connect(Invent, &QPushButton::clicked, this, &TGamePasswordDialog::inventPhrase);
        field->addWidget(Invent);
        Strength = new QLabel(this);
        Strength->setObjectName(QStringLiteral("Strength"));
        Strength->setWordWrap(true);
        Strength->setVisible(false);
        connect(Password, &QLineEdit::textChanged, this, &TGamePasswordDialog::judge);
    }

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(OKBtn);
    buttons->addWidget(CancelBtn);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(Line);
    layout->addLayout(field);
    if (Strength)
        layout->addWidget(Strength);
    layout->addLayout(buttons);
    // The window keeps to its size hint, so it grows and shrinks as the warning comes and goes.
    layout->setSizeConstraint(QLayout::SetFixedSize);
    Password->setMinimumWidth(Password->fontMetrics().averageCharWidth() * 32);
    Password->setFocus();
    // The initial text was set before `textChanged` was connected, so it has to be judged here.
    if (Strength)
        judge();
}

QByteArray TGamePasswordDialog::password() const
{
    // Composing makes equal-looking input give equal bytes: "й" typed as "и" plus a combining
    // breve becomes U+0439, bytes D0 B9, either way.
    return Password->text().normalized(QString::NormalizationForm_C).toUtf8();
}

// A phrase is there to be read out: it is shown, and selected for copying.
void TGamePasswordDialog::inventPhrase()
{
    // The field stays readable from here on, also for anything typed over the phrase.
    Password->setEchoMode(QLineEdit::Normal);
    Password->setText(NewPassPhrase());
    Password->selectAll();
    Password->setFocus();
}

void TGamePasswordDialog::judge()
{
    const QString warning = PasswordWarning(Password->text());
    Strength->setText(warning);
    Strength->setVisible(!warning.isEmpty());
    Password->setAccessibleDescription(warning);
}
