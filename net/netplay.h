// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "net/netdriver.h"

#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

class QLibrary;

// Network play as the window holds it. The network part of the program
// (TNetDriver) lives in a module of its own, loaded the first time it is
// needed, so that a start loads none of the libraries that part takes;
// until then a window plays locally, and this object gives that window's
// answers. Either way the window reaches the driver as `NetPlay->state()`.
// Anything that changes the network loads the module first; a module that
// can't be loaded is the user's error (told by the Error event, or the
// result of serve()), and the window stays local.
class TNetPlay
{
public:
    TNetPlay();
    ~TNetPlay();
    TNetPlay(const TNetPlay&) = delete;
    TNetPlay& operator=(const TNetPlay&) = delete;

    // What the network part tells; given before it is loaded.
    void setEvents(TNetDriverEvents events) { m_events = std::move(events); }

    TNetDriver* operator->() { return m_driver ? m_driver.get() : m_local.get(); }
    const TNetDriver* operator->() const { return m_driver ? m_driver.get() : m_local.get(); }

    // Loads the network part if it is not yet: the user's words for why it
    // can't be, or nothing.
    std::optional<QString> load();
    // Whether the network part has been loaded.
    bool loaded() const { return m_driver != nullptr; }

private:
    class TLocal;

    TNetDriverEvents m_events;
    std::unique_ptr<QLibrary> m_module;
    std::unique_ptr<TNetDriver> m_driver;
    std::unique_ptr<TNetDriver> m_local;
};

// Where the network module is looked for, in order: beside an installed
// program, in its library folder only; beside a portable one, in its own
// folder and in the folder it was built in.
QStringList NetModuleCandidates(const QString& programFolder, bool installed);
