// SPDX-License-Identifier: GPL-3.0-or-later

// Told when away: a half-move or a chat line of the peer's that comes while
// the main window is not the active one goes to the desktop's notifications
// as well, and a half-move may sound. Both are the network part's, which is
// loaded whenever there is a peer.
#include "ui/mainwindow.h"

#include <QAction>
#include <QMenu>

void TForm1::createPeerMoveSoundOption()
{
    PeerMoveSound = new QAction(QStringLiteral("Зв&ук хода противника"), Options);
    PeerMoveSound->setObjectName(QStringLiteral("PeerMoveSound"));
    PeerMoveSound->setCheckable(true);
    Options->insertAction(OpenRouterPort, PeerMoveSound);
}

void TForm1::tellWhenAway(const QString& summary, const QString& body, bool sound)
{
    if (isActiveWindow())
        return;
    NetPlay->tellAway(summary, body, sound);
}
