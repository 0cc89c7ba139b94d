// SPDX-License-Identifier: GPL-3.0-or-later
#include "files/refusaltext.h"

QString RefusalText(TRefusal refusal)
{
    switch (refusal) {
    case TRefusal::NotYourTurn:
        return QStringLiteral("Сейчас не ваш ход.");
    case TRefusal::NoClientYet:
        return QStringLiteral("К вам еще никто не подключился.");
    case TRefusal::WhiteToMove:
        return QStringLiteral("Сейчас ход белых.");
    case TRefusal::BlackToMove:
        return QStringLiteral("Сейчас ход черных.");
    case TRefusal::OntoVolkhv:
        return QStringLiteral("На волхва не может ставиться ни одна бурмона.");
    case TRefusal::PeerOutOfTurn:
        return QStringLiteral("Сейчас ваш ход.");
    case TRefusal::Malformed:
        // The window drops such a move without a word (only the peer can
        // send one); this is for a caller that has to say something.
        return QStringLiteral("Такой ход на этой доске невозможен.");
    case TRefusal::None:
        break;
    }
    return {};
}
