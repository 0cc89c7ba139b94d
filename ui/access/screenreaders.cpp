// SPDX-License-Identifier: GPL-3.0-or-later

#include "ui/access/screenreaders.h"

#include <QAccessibleWidget>

namespace
{

// A widget whose name is given by the window: the tower view, a note.
class TNamedAccessible : public QAccessibleWidget
{
public:
    TNamedAccessible(QWidget* widget, QAccessible::Role role, std::function<QString()> name)
        : QAccessibleWidget(widget, role)
        , m_name(std::move(name))
    {
    }
    QString text(QAccessible::Text t) const override
    {
        return t == QAccessible::Name ? m_name() : QAccessibleWidget::text(t);
    }

private:
    // Called each time the name is asked for, so the answer follows the window's present state. It
    // must hold a function, as calling an empty one throws.
    std::function<QString()> m_name;
};

// Built on first use, so it is ready whichever code calls first; empty until a listener is set.
TAccessListener& listener()
{
    static TAccessListener l;
    return l;
}

} // namespace

QAccessibleInterface* NamedWidgetInterface(QWidget* widget, QAccessible::Role role, std::function<QString()> name)
{
    return new TNamedAccessible(widget, role, std::move(name));
}

void TellScreenReaders(QAccessibleEvent& event)
{
    if (listener())
        listener()(event);
    QAccessible::updateAccessibility(&event);
}

TAccessListener setAccessListener(TAccessListener l)
{
    // Moved out before it is replaced, so the caller can put it back later.
    TAccessListener old = std::move(listener());
    listener() = std::move(l);
    return old;
}
