// SPDX-License-Identifier: GPL-3.0-or-later

#include "ui/aboutbox.h"

#include "resources/artwork.h"
#include "ui/labels.h"

#include "ui/programstyle.h"

#include <QFrame>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTextDocument>

namespace
{

// The rules' pages are not ours to name; these addresses stand in for them.
const QStringList kAboutLines = {
    QStringLiteral("Программа представляет из себя электронную "),
    QStringLiteral("версию доски для игры в бурмоны."),
    QStringLiteral("С правилами игры можно ознакомиться по "),
    QStringLiteral("адресам:"),
    QStringLiteral("http://burmony.example.org/pravila.html"),
    QStringLiteral("http://burmony.example.net/rules.html"),
};

} // namespace

// Passes no parent, so Qt does not delete the dialog through a parent; its creator must. The child
// widgets hang from the dialog or its panel and are destroyed with it, so the member pointers need
// no delete.
TAboutBox::TAboutBox()
    : QDialog(nullptr,
        Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowStaysOnTopHint | Qt::WindowTitleHint
            | Qt::WindowCloseButtonHint)
{
    setObjectName(QStringLiteral("AboutBox"));
    setWindowTitle(QStringLiteral("О программе..."));
    setFont(ProgramFont());
    // There is no layout, so sizes must be changed together: the panel ends at x 8 + 281 = 289 and
    // the button at y 220 + 25 = 245, each leaving 9 pixels to the edge.
    setFixedSize(298, 254);
    setModal(false);

    auto* panel = new QFrame(this);
    panel->setObjectName(QStringLiteral("Panel1"));
    panel->setGeometry(8, 8, 281, 201);
    // Lowered outside, raised inside.
    panel->setFrameShape(QFrame::Box);
    panel->setFrameShadow(QFrame::Sunken);

    ProgramIcon = new QLabel(panel);
    ProgramIcon->setObjectName(QStringLiteral("ProgramIcon"));
    ProgramIcon->setGeometry(8, 8, 64, 64);
    // Fits the pixmap to the 64 by 64 label whatever its pixel size. The screen's ratio is read
    // once, here.
    ProgramIcon->setScaledContents(true);
    ProgramIcon->setPixmap(QPixmap::fromImage(makeProgramIcon(64, ProgramIcon->devicePixelRatioF())));

    ProductName = makeLabel(panel, QStringLiteral("ProductName"), QStringLiteral("Бурмоны"), 88, 16);
    Version = makeLabel(panel, QStringLiteral("Version"), QStringLiteral("Версия: 0.6"), 88, 40);
    Copyright = makeLabel(
        panel, QStringLiteral("Copyright"), QStringLiteral("Авторы: разработчики программы"), 32, 80);

    Memo1 = new QPlainTextEdit(panel);
    Memo1->setObjectName(QStringLiteral("Memo1"));
    Memo1->setGeometry(8, 104, 265, 89);
    Memo1->setReadOnly(true);
    // Long lines still show whole, because a plain text edit wraps at its width by default.
    Memo1->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    Memo1->document()->setDocumentMargin(2);
    Memo1->setPlainText(kAboutLines.join(QLatin1Char('\n')));

    OKButton = new QPushButton(QStringLiteral("OK"), this);
    OKButton->setObjectName(QStringLiteral("OKButton"));
    OKButton->setGeometry(111, 220, 75, 25);
    // Lets Enter press the button when the focused widget does not take the key.
    OKButton->setDefault(true);
    connect(OKButton, &QPushButton::clicked, this, &TAboutBox::OKButtonClick);
}

// Takes the same path as the title bar's close button. Closing only hides the dialog, since the
// constructor does not set WA_DeleteOnClose, so the same object can be shown again.
void TAboutBox::OKButtonClick()
{
    close();
}
