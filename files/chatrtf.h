// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

// One line of the chat log as the window shows it. Colour is laid out as
// QRgb (0xAARRGGBB); the alpha is ignored.
struct TChatLogLine {
    QString Text;
    quint32 Colour = 0xff000000;
    bool Bold = false;
};

// The log as an RTF document that word processors open: one paragraph per
// line in its colour and weight, in the given font. Text goes out as
// Windows-1251 and any character outside that code page as Unicode, so
// nothing typed is lost. A size of zero or less (a font set in pixels)
// gives 10 points.
QByteArray ChatLogRtf(const QList<TChatLogLine>& lines, const QString& fontFamily, int pointSize);
