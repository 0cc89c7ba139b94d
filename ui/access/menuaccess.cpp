// SPDX-License-Identifier: GPL-3.0-or-later

#include "ui/access/menuaccess.h"

#include <QAccessible>
#include <QAction>
#include <QActionGroup>
#include <QMenu>
#include <QPointer>

namespace
{

// A caption as it reads: "&&" stands for "&", a single "&" marks the
// mnemonic and is left out.
QString withoutMnemonic(const QString& caption)
{
    QString text;
    for (qsizetype i = 0; i < caption.size(); ++i) {
        // "Save && E&xit" becomes "Save & Exit": the first of a pair looks ahead, adds one "&" and
        // steps over the second.
        if (caption[i] == QLatin1Char('&')) {
            if (i + 1 < caption.size() && caption[i + 1] == QLatin1Char('&'))
                text += caption[++i];
            // A single mark adds nothing, and neither does one that ends the caption.
            continue;
        }
        text += caption[i];
    }
    return text;
}

// One menu entry with a check mark, whose state is spoken as part of its name. It needs both the
// menu, for place and visibility, and the action, for caption, state and pressing; either may be
// destroyed first, so the methods that read them test isValid() before they do.
class TCheckEntryAccessible : public QAccessibleInterface, public QAccessibleActionInterface
{
public:
    TCheckEntryAccessible(QMenu* menu, QAction* action)
        : m_menu(menu)
        , m_action(action)
    {
    }

    bool isValid() const override { return m_menu && m_action; }
    QObject* object() const override { return m_action; }
    QWindow* window() const override { return m_menu ? m_menu->windowHandle() : nullptr; }
    QAccessibleInterface* parent() const override { return QAccessible::queryAccessibleInterface(m_menu); }
    QAccessibleInterface* child(int) const override { return nullptr; }
    QAccessibleInterface* childAt(int, int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface*) const override { return -1; }

    QString text(QAccessible::Text t) const override
    {
        if (!isValid())
            return {};
        // A checked "&Sound" outside an exclusive group reads "Sound: включено". The state is read
        // at each call, so the name follows the check mark.
        if (t == QAccessible::Name)
            return withoutMnemonic(m_action->text()) + QStringLiteral(": ") + stateWords();
        if (t == QAccessible::Accelerator)
            return m_action->shortcut().toString(QKeySequence::NativeText);
        return {};
    }
    void setText(QAccessible::Text, const QString&) override { }

    QRect rect() const override
    {
        if (!isValid())
            return {};
        // The geometry is in the menu's own coordinates; only the corner needs moving to the
        // screen.
        const QRect r = m_menu->actionGeometry(m_action);
        return {m_menu->mapToGlobal(r.topLeft()), r.size()};
    }
    QAccessible::Role role() const override { return QAccessible::MenuItem; }
    // Not "checked": the name says it, and a screen reader that saw the flag
    // too would say it twice.
    QAccessible::State state() const override
    {
        QAccessible::State s;
        if (!isValid())
            return s;
        s.checkable = true;
        s.disabled = !m_action->isEnabled();
        s.focusable = m_action->isEnabled();
        // A closed menu may still have an active action, so visibility is asked as well.
        s.focused = m_menu->isVisible() && m_menu->activeAction() == m_action;
        s.invisible = !m_menu->isVisible() || !m_action->isVisible();
        return s;
    }

    void* interface_cast(QAccessible::InterfaceType t) override
    {
        return t == QAccessible::ActionInterface ? static_cast<QAccessibleActionInterface*>(this) : nullptr;
    }

    QStringList actionNames() const override { return {pressAction()}; }
    void doAction(const QString& name) override
    {
        // Triggering goes the way of a user's click: the action changes its own check mark and
        // tells its listeners. Other action names and disabled entries do nothing.
        if (name == pressAction() && isValid() && m_action->isEnabled())
            m_action->trigger();
    }
    QStringList keyBindingsForAction(const QString&) const override
    {
        if (!isValid() || m_action->shortcut().isEmpty())
            return {};
        return {m_action->shortcut().toString(QKeySequence::NativeText)};
    }

private:
    QString stateWords() const
    {
        // In an exclusive group an entry is one choice among several, so it reads as chosen or not
        // chosen; any other entry is a switch, on or off. Callers have checked m_action already.
        const QActionGroup* group = m_action->actionGroup();
        if (group && group->isExclusive())
            return m_action->isChecked() ? QStringLiteral("выбрано") : QStringLiteral("не выбрано");
        return m_action->isChecked() ? QStringLiteral("включено") : QStringLiteral("выключено");
    }

    QPointer<QMenu> m_menu;
    QPointer<QAction> m_action;
};

} // namespace

QAccessibleInterface* MenuEntryInterface(QObject* object)
{
    auto* action = qobject_cast<QAction*>(object);
    // Null here leaves the object to Qt: plain entries and those that open a submenu get no
    // interface of this kind.
    if (!action || !action->isCheckable() || action->menu())
        return nullptr;
    auto* menu = qobject_cast<QMenu*>(action->parent());
    // Being the action's parent is not enough: the menu must also list the action, or it would
    // have no geometry to give for it.
    if (!menu || !menu->actions().contains(action))
        return nullptr;
    return new TCheckEntryAccessible(menu, action);
}
