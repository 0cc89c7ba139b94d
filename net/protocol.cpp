#include "net/protocol.h"

QByteArray MoveMessage(TSquare from, TSquare to, int taken)
{
    QByteArray message("1");
    for (int digit : {from.file, from.rank, to.file, to.rank})
        message += QByteArray::number(digit);
    if (taken < 10)
        message += '0';
    message += QByteArray::number(taken);
    return message;
}
