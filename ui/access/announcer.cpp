// SPDX-License-Identifier: GPL-3.0-or-later

#include "ui/access/announcer.h"

#include "ui/access/screenreaders.h"

#include <QAccessible>

namespace
{

// Enough for every text one handler says, read by a screen reader after
// the handler is done.
constexpr std::size_t kRing = 8;

} // namespace

TSpokenNote::TSpokenNote(QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("SpokenNote"));
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFocusPolicy(Qt::NoFocus);
    hide();
}

TAnnouncer::TAnnouncer(QWidget* host)
    : m_host(host)
{
}

void TAnnouncer::say(const QString& text)
{
    if (text.isEmpty())
        return;
    if (m_notes.empty()) {
        for (std::size_t i = 0; i < kRing; ++i) {
            // Never shown as a widget: a note is said only when it is told
            // to show, never empty when Qt shows it.
            auto* note = new TSpokenNote(m_host);
            // A screen reader that listens while the note is made may have
            // had it described as a plain widget, before it was a note.
            QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(note);
            if (iface && iface->role() != QAccessible::Notification)
                QAccessible::deleteAccessibleInterface(QAccessible::uniqueId(iface));
            m_notes.push_back(note);
        }
    }
    TSpokenNote* note = m_notes[m_next];
    m_next = (m_next + 1) % kRing;
    note->text = text;
    QAccessibleEvent shown(note, QAccessible::ObjectShow);
    TellScreenReaders(shown);
}

QAccessibleInterface* SpokenNoteInterface(QObject* object)
{
    if (auto* note = qobject_cast<TSpokenNote*>(object))
        return NamedWidgetInterface(note, QAccessible::Notification, [note] { return note->text; });
    return nullptr;
}
