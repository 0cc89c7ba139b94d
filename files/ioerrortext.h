// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "game/ioerror.h"

#include <QString>

// The user's words for a failed file step: which step failed and why, in
// Russian, e.g. "Ошибка ввода-вывода в файле /tmp/a.txt при записи: на диске
// нет места." The path is shown with the platform's separators.
QString IoErrorText(const QString& path, const TIoError& error);

// The reason alone, for a system error number: the reasons a user meets are
// named in Russian, any other by its number.
QString IoReasonText(int errnum);
