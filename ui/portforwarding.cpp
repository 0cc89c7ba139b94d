// SPDX-License-Identifier: GPL-3.0-or-later

// The router option: while the window serves with it on, the router is asked
// to forward the server's port, and the chat tells the address to give a
// player outside, or why there is none. The LAN game never depends on it.
#include "ui/mainwindow.h"

#include "ui/failure.h"

#include <QAction>
#include <QMenu>

void TForm1::createRouterPortOption()
{
    OpenRouterPort = new QAction(QStringLiteral("О&ткрывать порт на роутере (UPnP)"), Options);
    OpenRouterPort->setObjectName(QStringLiteral("OpenRouterPort"));
    OpenRouterPort->setCheckable(true);
    Options->insertAction(NetSettings, OpenRouterPort);
    connect(OpenRouterPort, &QAction::triggered, this,
        [this] { runHandler([this] { followRouterPortOption(); }); });

}

void TForm1::routerPortOpened(const QString& address)
{
    chatNotice(QStringLiteral("] Адрес в интернете: ") + address);
}

void TForm1::routerPortFailed(const QString& reason)
{
    chatNotice(QStringLiteral("] ") + reason);
}

void TForm1::followRouterPortOption()
{
    if (!NetPlay->serving() || !OpenRouterPort->isChecked())
        NetPlay->closeRouterPort();
    else if (!NetPlay->routerPortOpen())
        NetPlay->openRouterPort(NetPlay->listeningPort());
}
