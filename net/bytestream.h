// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>

// One connection to the peer, whatever carries it (TCP, an ICE stream):
// its bytes in order, both ways.
class TByteStream : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    // The peer as the user reads it ("10.0.0.7").
    virtual const QString& peerAddress() const = 0;
    // Hands the bytes over in order and pushes them out; does nothing once ended. A failure is reported from the event loop, never inside this call.
    virtual void send(const QByteArray& bytes) = 0;
    // False once the stream has ended or a send found it broken.
    virtual bool isOpen() const = 0;
signals:
    void bytesRead(const QByteArray& bytes);   // never empty
    void broken(const QString& text);          // ended() follows
    void ended();                              // not for a close asked for by the owner
};
