// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

// Ends a start-up measurement the moment the window's first frame is on the
// screen: the first expose of its native window is painted and flushed while
// the event is handled, so a call queued as it arrives runs right after. The
// process leaves at once; what it would spend tearing down is not start-up.

#include <QCoreApplication>
#include <QEvent>
#include <QMetaObject>
#include <QObject>
#include <QTimer>
#include <QWidget>
#include <QWindow>

#include <cstdio>
#include <cstdlib>

class TFirstFrame : public QObject
{
public:
    explicit TFirstFrame(QWidget& window)
    {
        window.winId();
        window.windowHandle()->installEventFilter(this);
        // A display that never shows the window must not hang the script.
        QTimer::singleShot(10000, this, [] {
            std::fputs("no frame within 10 s\n", stderr);
            std::_Exit(2);
        });
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Expose && static_cast<QWindow*>(watched)->isExposed())
            QMetaObject::invokeMethod(
                this, [] { std::_Exit(0); }, Qt::QueuedConnection);
        return false;
    }
};
