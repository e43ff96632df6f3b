#pragma once

#include <QAccessibleInterface>
#include <QPointer>

class QAction;
class QWidget;

// A menu's or menu bar's entry as a screen reader finds it, named without the mnemonic
// (导出报表… rather than 导出报表(E)…); otherwise as Qt's own: its role, states, place, the
// menu it opens and the press that triggers it. Qt's menus ask for an action's interface
// first, so the factory's entries take the place of Qt's.
class MenuEntryAccessible : public QAccessibleInterface, public QAccessibleActionInterface
{
public:
    MenuEntryAccessible(QWidget *owner, QAction *action);

    // For QAccessible::installFactory: an entry for an action shown in a menu or menu bar.
    static QAccessibleInterface *factory(const QString &className, QObject *object);

    bool isValid() const override;
    QObject *object() const override;
    QWindow *window() const override;
    QAccessibleInterface *parent() const override;
    QAccessibleInterface *child(int index) const override;
    int childCount() const override;
    int indexOfChild(const QAccessibleInterface *child) const override;
    QAccessibleInterface *childAt(int x, int y) const override;
    QAccessibleInterface *focusChild() const override;
    QString text(QAccessible::Text kind) const override;
    void setText(QAccessible::Text kind, const QString &text) override;
    QRect rect() const override;
    QAccessible::Role role() const override;
    QAccessible::State state() const override;
    void *interface_cast(QAccessible::InterfaceType type) override;

    QStringList actionNames() const override;
    void doAction(const QString &actionName) override;
    QStringList keyBindingsForAction(const QString &actionName) const override;

private:
    QPointer<QWidget> m_owner;
    QPointer<QAction> m_action;
};
