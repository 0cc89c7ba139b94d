// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QByteArray>
#include <QString>

// Text is Unicode inside the program and Windows-1251 wherever it leaves it:
// on the wire, in saved files and in the settings file.

// Encodes text as Windows-1251. A character the code page cannot hold makes
// *ok false (when given) and is written as '?'.
QByteArray toCp1251(const QString& text, bool* ok = nullptr);

QString fromCp1251(const QByteArray& bytes);
