// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QTest>

// Stops the test when a helper's own check has failed.
#define CHECKED(call)                                                                                        \
    do {                                                                                                     \
        call;                                                                                                \
        if (QTest::currentTestFailed())                                                                      \
            return;                                                                                          \
    } while (false)
