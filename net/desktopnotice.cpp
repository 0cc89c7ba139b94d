// SPDX-License-Identifier: GPL-3.0-or-later

#include "net/desktopnotice.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QVariantMap>

#include <canberra.h>

namespace
{

// Shows notifications through asynchronous calls on the session bus and can play a sound through
// libcanberra. tell() fills a one-place slot that next() empties; m_busy keeps a second call from
// starting, and each reply handler clears it and runs next() again. The first notification
// therefore takes two passes: one to learn the capabilities, one to send.
const QString kService = QStringLiteral("org.freedesktop.Notifications");
const QString kPath = QStringLiteral("/org/freedesktop/Notifications");
const QString kInterface = QStringLiteral("org.freedesktop.Notifications");

QDBusMessage call(const QString& method)
{
    return QDBusMessage::createMethodCall(kService, kPath, kInterface, method);
}

} // namespace

TDesktopNotice::TDesktopNotice(QObject* parent)
    : QObject(parent)
{
}

TDesktopNotice::~TDesktopNotice()
{
    // Null unless playSound() has created a context, which it does on the first request.
    if (m_sound)
        ca_context_destroy(m_sound);
}

void TDesktopNotice::tell(const QString& summary, const QString& body, bool sound)
{
    if (sound)
        playSound();
    // One call on the bus at a time: the next notification replaces the
    // one the service has named, and only the latest waits its turn.
    m_waiting.emplace(summary, body);
    if (!m_busy)
        next();
}

void TDesktopNotice::next()
{
    const auto waiting = std::exchange(m_waiting, std::nullopt);
    if (!waiting)
        return;
    QDBusConnection bus = QDBusConnection::sessionBus();
    // Without a bus the notification just taken is dropped; m_busy stays false, so a later tell()
    // tries afresh.
    if (!bus.isConnected())
        return;
    m_busy = true;
    // The body is shown as the service reads it, which it says first.
    if (!m_capabilities) {
        // The exchange above emptied the slot, so the notification goes back; a tell() during the
        // query overwrites it.
        m_waiting = waiting;
        auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(call(QStringLiteral("GetCapabilities"))), this);
        connect(watcher, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher* done) {
            done->deleteLater();
            const QDBusPendingReply<QStringList> reply = *done;
            // An error is stored as an empty list, not left unset, or next() would repeat the
            // query after every failure.
            m_capabilities = reply.isError() ? QStringList() : reply.value();
            m_busy = false;
            next();
        });
        return;
    }
    // The peer's words never become markup.
    const QString& body = waiting->second;
    // With "body-markup" a body of "a<b" goes out as "a&lt;b"; otherwise it goes unchanged.
    const QString shown = m_capabilities->contains(QStringLiteral("body-markup")) ? body.toHtmlEscaped() : body;
    QVariantMap hints;
    hints.insert(QStringLiteral("desktop-entry"), QStringLiteral("org.example.Burmony"));
    hints.insert(QStringLiteral("category"), QStringLiteral("im.received"));
    QDBusMessage message = call(QStringLiteral("Notify"));
    message << QStringLiteral("Бурмоны") << m_shown << QStringLiteral("org.example.Burmony") << waiting->first
            << shown << QStringList() << hints << qint32(-1);
    auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(message), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher* done) {
        done->deleteLater();
        const QDBusPendingReply<quint32> reply = *done;
        // After an error the former id stays, so the next call still names that notification for
        // replacement.
        if (!reply.isError())
            m_shown = reply.value();
        m_busy = false;
        next();
    });
}

void TDesktopNotice::playSound()
{
    ++m_sounds;
    if (!m_sound) {
        if (ca_context_create(&m_sound) != CA_SUCCESS) {
            // Null lets the next request try again and keeps the destructor off a context that was
            // never made.
            m_sound = nullptr;
            return;
        }
        ca_context_change_props(m_sound, CA_PROP_APPLICATION_NAME, "Бурмоны", CA_PROP_APPLICATION_ID,
            "org.example.Burmony", CA_PROP_APPLICATION_ICON_NAME, "org.example.Burmony", nullptr);
    }
    // The theme's sound of a new message; a desktop without sound plays none.
    ca_context_play(m_sound, 0, CA_PROP_EVENT_ID, "message-new-instant", CA_PROP_EVENT_DESCRIPTION,
        "Ход противника", nullptr);
}
