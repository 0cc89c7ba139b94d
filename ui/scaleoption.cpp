// SPDX-License-Identifier: GPL-3.0-or-later

// "Настройки → Масштаб": the scale of the windows and their texts, kept in
// the settings file and applied as the program starts (startscale.h).
#include "ui/mainwindow.h"

#include "files/settingsfile.h"
#include "ui/failure.h"
#include "ui/startscale.h"

#include <QAction>
#include <QActionGroup>
#include <QMenu>

void TForm1::createScaleOption()
{
    ScaleMenu = new QMenu(QStringLiteral("&Масштаб"), Options);
    ScaleMenu->setObjectName(QStringLiteral("ScaleMenu"));
    ScaleMenu->menuAction()->setObjectName(QStringLiteral("Scale"));
    ScaleMenu->setAccessibleName(QStringLiteral("Масштаб"));
    auto* group = new QActionGroup(ScaleMenu);
    group->setExclusive(true);
    for (int percent : kScales) {
        auto* entry = new QAction(QStringLiteral("%1 %").arg(percent), ScaleMenu);
        entry->setObjectName(QStringLiteral("Scale%1").arg(percent));
        entry->setCheckable(true);
        entry->setChecked(percent == 100);
        entry->setData(percent);
        group->addAction(entry);
        ScaleMenu->addAction(entry);
        onSignal(entry, [this, percent] { ScaleClick(percent); });
    }
    Options->insertAction(NetSettings, ScaleMenu->menuAction());
}

int TForm1::chosenScale() const
{
    for (QAction* entry : ScaleMenu->actions())
        if (entry->isChecked())
            return entry->data().toInt();
    return 100;
}

void TForm1::showScale(int percent)
{
    for (QAction* entry : ScaleMenu->actions())
        entry->setChecked(entry->data().toInt() == percent);
}

void TForm1::takeStartScale(const TStartScaleChoice& scale)
{
    m_startScale = scale.Percent;
    m_loadedScale = scale.Chosen ? scale.Wanted : scale.Percent;
    showScale(m_loadedScale);
    if (scale.Percent >= scale.Wanted)
        return;
    const QString why = scale.Chosen ? QString() : QStringLiteral(" (по крупному шрифту рабочего стола)");
    chatNotice(QStringLiteral("] Окно в масштабе %1 %").arg(scale.Wanted) + why
        + QStringLiteral(" не помещается на экране; оно открыто в масштабе %1 %.").arg(scale.Percent));
}

// Qt takes the scale only as the program starts; the window says so, since
// nothing on the screen changes now.
void TForm1::ScaleClick(int percent)
{
    showScale(percent);
    if (percent != m_startScale)
        showMessageBox(MessageKind::Info,
            QStringLiteral("Масштаб %1 % будет применён при следующем запуске программы.").arg(percent));
}
