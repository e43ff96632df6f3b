/*
 * Describes one menu or menu bar entry to assistive technology, reading from the QAction and the
 * widget that shows it each time it is asked. factory() picks that widget; the geometry, the
 * window and the focus come from it, while the names, the shortcut and the checked state come from
 * the action. An entry with a submenu has that menu as its single child and offers to show it; an
 * entry without one offers a press. Both pointers are guarded, since the action or its menu may be
 * destroyed while the interface still exists.
 */
#include "MenuEntryAccessible.h"

#include "MnemonicText.h"

#include <QAction>
#include <QMenu>
#include <QMenuBar>
#include <QStyle>

MenuEntryAccessible::MenuEntryAccessible(QWidget *owner, QAction *action)
    : m_owner(owner)
    , m_action(action)
{
}

QAccessibleInterface *MenuEntryAccessible::factory(const QString &className, QObject *object)
{
    auto *action = className == u"QAction" ? qobject_cast<QAction *>(object) : nullptr;
    if (!action)
        return nullptr;
    // An action may also be shown in other widgets, such as tool buttons. The first menu or menu
    // bar found becomes the owner, and an action shown in neither is left to the other factories.
    for (QObject *shownIn : action->associatedObjects()) {
        if (qobject_cast<QMenu *>(shownIn) || qobject_cast<QMenuBar *>(shownIn))
            return new MenuEntryAccessible(static_cast<QWidget *>(shownIn), action);
    }
    return nullptr;
}

bool MenuEntryAccessible::isValid() const
{
    return m_owner && m_action;
}

QObject *MenuEntryAccessible::object() const
{
    return m_action;
}

QWindow *MenuEntryAccessible::window() const
{
    if (!m_owner)
        return nullptr;
    if (QWindow *own = m_owner->windowHandle())
        return own;
    // A widget without a native window of its own is drawn in that of its nearest native ancestor,
    // so that window is reported.
    const QWidget *nativeParent = m_owner->nativeParentWidget();
    return nativeParent ? nativeParent->windowHandle() : nullptr;
}

QAccessibleInterface *MenuEntryAccessible::parent() const
{
    return QAccessible::queryAccessibleInterface(m_owner.data());
}

QAccessibleInterface *MenuEntryAccessible::child(int index) const
{
    QMenu *menu = m_action ? m_action->menu<QMenu *>() : nullptr;
    return index == 0 && menu ? QAccessible::queryAccessibleInterface(menu) : nullptr;
}

int MenuEntryAccessible::childCount() const
{
    return m_action && m_action->menu<QMenu *>() ? 1 : 0;
}

int MenuEntryAccessible::indexOfChild(const QAccessibleInterface *child) const
{
    // Compares the objects behind the interfaces, which identify the submenu whichever interface
    // pointer the caller holds.
    return child && m_action && m_action->menu<QMenu *>() && child->object() == m_action->menu<QMenu *>() ? 0 : -1;
}

QAccessibleInterface *MenuEntryAccessible::childAt(int, int) const
{
    return nullptr;
}

QAccessibleInterface *MenuEntryAccessible::focusChild() const
{
    return nullptr;
}

QString MenuEntryAccessible::text(QAccessible::Text kind) const
{
    if (!m_action)
        return {};
    switch (kind) {
    case QAccessible::Name:
        return MnemonicText::without(m_action->text());
    case QAccessible::Accelerator: {
        // The mnemonic is said here, as the key it is (Alt+E), rather than in the name.
        const QKeySequence key = m_action->shortcut().isEmpty() ? QKeySequence::mnemonic(m_action->text())
                                                                : m_action->shortcut();
        return key.toString(QKeySequence::NativeText);
    }
    case QAccessible::Description:
        return m_action->statusTip();
    default:
        return {};
    }
}

// The text belongs to the action, so requests to change it are ignored.
void MenuEntryAccessible::setText(QAccessible::Text, const QString &)
{
}

QRect MenuEntryAccessible::rect() const
{
    if (!isValid())
        return {};
    QRect inOwner;
    if (auto *menu = qobject_cast<QMenu *>(m_owner))
        inOwner = menu->actionGeometry(m_action);
    else if (auto *bar = qobject_cast<QMenuBar *>(m_owner))
        inOwner = bar->actionGeometry(m_action);
    // actionGeometry() is relative to the menu or bar, while accessibility expects screen
    // coordinates. An entry without a valid geometry gets an empty rectangle.
    return inOwner.isValid() ? QRect(m_owner->mapToGlobal(inOwner.topLeft()), inOwner.size()) : QRect();
}

QAccessible::Role MenuEntryAccessible::role() const
{
    return m_action && m_action->isSeparator() ? QAccessible::Separator : QAccessible::MenuItem;
}

QAccessible::State MenuEntryAccessible::state() const
{
    QAccessible::State state;
    if (!isValid()) {
        // Returning here also protects the lines below, which use both pointers without checking
        // them again.
        state.invalid = true;
        return state;
    }
    QAction *active = nullptr;
    if (auto *menu = qobject_cast<QMenu *>(m_owner))
        active = menu->activeAction();
    else if (auto *bar = qobject_cast<QMenuBar *>(m_owner))
        active = bar->activeAction();
    state.invisible = !m_owner->isVisible() || !m_action->isVisible();
    state.focusable = !m_action->isSeparator();
    // Keyboard focus stays with the menu, so the entry that counts as focused is the menu's active
    // one.
    state.focused = active == m_action;
    state.hotTracked = m_owner->style()->styleHint(QStyle::SH_Menu_MouseTracking) != 0;
    state.disabled = m_action->isSeparator() || !m_action->isEnabled();
    state.checkable = m_action->isCheckable();
    state.checked = m_action->isChecked();
    state.hasPopup = m_action->menu<QMenu *>() != nullptr;
    return state;
}

void *MenuEntryAccessible::interface_cast(QAccessible::InterfaceType type)
{
    // The class has two bases, so the cast to the action interface is needed to adjust the address
    // before it becomes a void pointer; passing this directly would give the caller the wrong
    // base.
    return type == QAccessible::ActionInterface ? static_cast<QAccessibleActionInterface *>(this) : nullptr;
}

QStringList MenuEntryAccessible::actionNames() const
{
    if (!m_action || !m_action->isEnabled() || m_action->isSeparator())
        return {};
    // One action is offered at a time, and doAction() answers to the same two names.
    return {m_action->menu<QMenu *>() ? showMenuAction() : pressAction()};
}

void MenuEntryAccessible::doAction(const QString &actionName)
{
    if (!isValid() || !m_action->isEnabled())
        return;
    if (actionName == pressAction()) {
        m_action->trigger();
        return;
    }
    if (actionName != showMenuAction())
        return;
    // Showing the menu works as a toggle: when the submenu is already open, the same request
    // closes it.
    if (QMenu *opens = m_action->menu<QMenu *>(); opens && opens->isVisible()) {
        opens->hide();
        return;
    }
    if (auto *menu = qobject_cast<QMenu *>(m_owner))
        menu->setActiveAction(m_action);
    else if (auto *bar = qobject_cast<QMenuBar *>(m_owner))
        bar->setActiveAction(m_action);
}

QStringList MenuEntryAccessible::keyBindingsForAction(const QString &actionName) const
{
    if (!m_action || actionName != pressAction() || m_action->shortcut().isEmpty())
        return {};
    // Gives the shortcut alone; the mnemonic is reported by text() as the accelerator.
    return {m_action->shortcut().toString(QKeySequence::NativeText)};
}
