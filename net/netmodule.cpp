// SPDX-License-Identifier: GPL-3.0-or-later

// The network module's entry point: the driver the program loads on first
// use.
#include "net/netdriver.h"
#include "net/netengine.h"

extern "C" Q_DECL_EXPORT TNetDriver* BurmonyMakeNetDriver(const TNetDriverEvents* events)
{
    return new TNetEngine(events ? *events : TNetDriverEvents {});
}
