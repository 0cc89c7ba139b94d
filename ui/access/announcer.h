// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QWidget>

#include <vector>

class QAccessibleInterface;

// One thing said to screen readers: an object of the notification role
// whose name is the text. It is a hidden child of the window: it draws
// nothing and takes no input.
class TSpokenNote : public QWidget
{
    Q_OBJECT
public:
    explicit TSpokenNote(QWidget* parent);
    QString text;
};

// Words for screen readers to say at once, each once: a half-move made here
// or by the peer, a pick, a refusal, a chat line or a notice. Qt 6.4 has no
// announcement of its own, and the changed name or description of an object
// reaches a screen reader without its text; what screen readers do speak at
// once is a notification that shows, by its name. Each text gets a note of
// its own from a small ring, so that a screen reader that reads the name a
// moment after the event still reads that text, not a later one. The notes
// are made when the first text is said.
class TAnnouncer
{
public:
    explicit TAnnouncer(QWidget* host);
    void say(const QString& text);

private:
    QWidget* m_host;
    std::vector<TSpokenNote*> m_notes;
    std::size_t m_next = 0;
};

// The screen-reader interface of a note; null for any other object.
QAccessibleInterface* SpokenNoteInterface(QObject* object);
