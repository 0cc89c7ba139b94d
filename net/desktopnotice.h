// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QObject>
#include <QString>
#include <QStringList>

#include <optional>
#include <utility>

struct ca_context;

// Tells the user of what the peer did while the window is in the
// background: a notification of the desktop's (org.freedesktop.Notifications
// on the session bus), each one taking the place of the one before, and when
// asked the sound theme's event of a new message (libcanberra). Nothing here
// waits on the bus: a desktop without the service, or without sound, just
// goes without.
class TDesktopNotice : public QObject
{
    Q_OBJECT
public:
    explicit TDesktopNotice(QObject* parent = nullptr);
    ~TDesktopNotice() override;

    // `body` is plain text; it is escaped for a service that reads markup.
    void tell(const QString& summary, const QString& body, bool sound);

    // For inspection: the sounds asked for so far.
    int soundsPlayed() const { return m_sounds; }

private:
    // Sends what waits, unless a call is under way.
    void next();
    void playSound();

    // The service's capabilities, once it has given them.
    std::optional<QStringList> m_capabilities;
    // What is to be told next, and whether a call is under way.
    std::optional<std::pair<QString, QString>> m_waiting;
    bool m_busy = false;
    // The notification the next one replaces; 0: none yet.
    quint32 m_shown = 0;
    ca_context* m_sound = nullptr;
    int m_sounds = 0;
};
