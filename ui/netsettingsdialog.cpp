// SPDX-License-Identifier: GPL-3.0-or-later

#include "ui/netsettingsdialog.h"

#include "ui/labels.h"

#include "ui/programstyle.h"

#include <QButtonGroup>
#include <QCloseEvent>
#include <QFrame>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QShowEvent>

namespace
{

// The fields share one column and differ only in y: rows 32 pixels apart, the right edge at 112 +
// 113 = 225, inside the bevel's 241. The parent owns the field.
QLineEdit* makeEdit(QWidget* parent, const QString& name, int y)
{
    auto* edit = new QLineEdit(parent);
    edit->setObjectName(name);
    edit->setGeometry(112, y, 113, 21);
    return edit;
}

QRadioButton* makeRadio(QWidget* parent, const QString& name, const QString& text, int y)
{
    auto* radio = new QRadioButton(text, parent);
    radio->setObjectName(name);
    radio->setGeometry(112, y, 113, 17);
    return radio;
}

// Both buttons sit below the bevel, which ends at 8 + 169 = 177. With x at 39 and 135 they leave
// 39 pixels on the left and 40 on the right of the 250.
QPushButton* makeButton(QWidget* parent, const QString& name, const QString& text, int x)
{
    auto* button = new QPushButton(text, parent);
    button->setObjectName(name);
    button->setGeometry(x, 196, 75, 25);
    return button;
}

} // namespace

TOKBottomDlg::TOKBottomDlg()
    : QDialog(nullptr,
        Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint)
{
    setObjectName(QStringLiteral("OKBottomDlg"));
    setWindowTitle(QStringLiteral("Настройки сети..."));
    setFont(ProgramFont());
    // No layout manages the children; their positions are fixed pixels that fit this size, so a
    // changed row or width has to be matched here.
    setFixedSize(250, 232);
    setModal(false);

    // Made first, so that the rows drawn over it stay on top.
    Bevel1 = new QFrame(this);
    Bevel1->setObjectName(QStringLiteral("Bevel1"));
    Bevel1->setGeometry(8, 8, 233, 169);
    Bevel1->setFrameShape(QFrame::Box);
    Bevel1->setFrameShadow(QFrame::Sunken);

    Label1 = makeLabel(this, QStringLiteral("Label1"), QStringLiteral("IP-адрес сервера:"), 16, 24);
    Label2 = makeLabel(this, QStringLiteral("Label2"), QStringLiteral("Порт сервера:"), 16, 56);
    Label3 = makeLabel(this, QStringLiteral("Label3"), QStringLiteral("Порт клиента:"), 16, 88);
    Label4 = makeLabel(this, QStringLiteral("Label4"), QStringLiteral("Сервер играет:"), 16, 120);

    Edit1 = makeEdit(this, QStringLiteral("Edit1"), 24);
    Edit2 = makeEdit(this, QStringLiteral("Edit2"), 56);
    Edit3 = makeEdit(this, QStringLiteral("Edit3"), 88);

    RadioButton1 = makeRadio(this, QStringLiteral("RadioButton1"), QStringLiteral("Белыми"), 120);
    RadioButton2 = makeRadio(this, QStringLiteral("RadioButton2"), QStringLiteral("Черными"), 144);
    ServerSideGroup = new QButtonGroup(this);
    ServerSideGroup->setObjectName(QStringLiteral("ServerSideGroup"));
    ServerSideGroup->addButton(RadioButton1);
    ServerSideGroup->addButton(RadioButton2);
    // One side is checked from the start, and the exclusive group keeps it so. NetSettingsClick
    // changes the choice only for a ServerSide of 0 or 1; with another value the last choice
    // stays.
    RadioButton1->setChecked(true);

    OKBtn = makeButton(this, QStringLiteral("OKBtn"), QStringLiteral("OK"), 39);
    OKBtn->setDefault(true);
    CancelBtn = makeButton(this, QStringLiteral("CancelBtn"), QStringLiteral("Отмена"), 135);

    // Each call puts its second widget right after its first, so the chain has to be built in this
    // order.
    setTabOrder(OKBtn, CancelBtn);
    setTabOrder(CancelBtn, Edit1);
    setTabOrder(Edit1, Edit2);
    setTabOrder(Edit2, Edit3);
    setTabOrder(Edit3, RadioButton1);
    setTabOrder(RadioButton1, RadioButton2);
    // The keyboard starts where the tab order does, not at the first field.
    OKBtn->setFocus();

    // OK does not accept the dialog: OKBtnClick may refuse a value by throwing, and the dialog
    // must then still be open.
    connect(OKBtn, &QPushButton::clicked, this, &TOKBottomDlg::okClicked);
    connect(CancelBtn, &QPushButton::clicked, this, &TOKBottomDlg::reject);
}

// Esc comes here as well.
void TOKBottomDlg::reject()
{
    // Hides first, so a handler of cancelClicked finds the dialog already hidden.
    QDialog::reject();
    emit cancelClicked();
}

// The title bar's close button is a Cancel; the window's own close() after
// OK is not.
void TOKBottomDlg::closeEvent(QCloseEvent* event)
{
    // A spontaneous event comes from the window system. For it the base class calls reject() on a
    // visible dialog, which emits cancelClicked; accepting the event directly skips that.
    if (event->spontaneous())
        QDialog::closeEvent(event);
    else
        event->accept();
}

void TOKBottomDlg::showEvent(QShowEvent* event)
{
    // A spontaneous show, such as restoring a minimized window, leaves the dialog where the user
    // put it; a show from code centres it again.
    if (!event->spontaneous()) {
        // The frame is used, title bar included, because move() also places the frame's corner.
        // This runs before the window appears, so it is not seen to jump.
        QRect frame = frameGeometry();
        frame.moveCenter(screen()->availableGeometry().center());
        move(frame.topLeft());
    }
    QDialog::showEvent(event);
}
