/*
 * Answers a screen reader's questions about a combo box and leaves whatever it does not override
 * to QAccessibleWidget. Children keep fixed numbers: 0 is the list, 1 the line edit, present only
 * while the box is editable. childCount(), child() and indexOfChild() must agree on this
 * numbering.
 */
#include "ComboBoxAccessible.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QLineEdit>

ComboBoxAccessible::ComboBoxAccessible(QComboBox *box)
    : QAccessibleWidget(box, QAccessible::ComboBox)
{
}

QAccessibleInterface *ComboBoxAccessible::factory(const QString &className, QObject *object)
{
    // Qt asks the factories again with the names of the base classes, so a subclass of QComboBox
    // also arrives here unless its own name was answered first. Null leaves the object to other
    // factories.
    auto *box = className == u"QComboBox" ? qobject_cast<QComboBox *>(object) : nullptr;
    return box ? new ComboBoxAccessible(box) : nullptr;
}

QComboBox *ComboBoxAccessible::box() const
{
    // The cast holds because the constructor accepts nothing but a QComboBox.
    return static_cast<QComboBox *>(widget());
}

QString ComboBoxAccessible::text(QAccessible::Text kind) const
{
    const QString choice = box()->isEditable() ? box()->lineEdit()->text() : box()->currentText();
    if (kind == QAccessible::Value)
        return choice;
    // The choice stands in for the name only where none was set; otherwise the base class supplies
    // the name.
    if (kind == QAccessible::Name && box()->accessibleName().isEmpty())
        return choice;
    return QAccessibleWidget::text(kind);
}

int ComboBoxAccessible::childCount() const
{
    return box()->isEditable() && box()->lineEdit() ? 2 : 1;
}

QAccessibleInterface *ComboBoxAccessible::child(int index) const
{
    if (index == 0)
        return QAccessible::queryAccessibleInterface(box()->view());
    if (index == 1 && box()->isEditable())
        return QAccessible::queryAccessibleInterface(box()->lineEdit());
    return nullptr;
}

int ComboBoxAccessible::indexOfChild(const QAccessibleInterface *child) const
{
    if (!child)
        return -1;
    if (child->object() == box()->view())
        return 0;
    if (box()->isEditable() && child->object() == box()->lineEdit())
        return 1;
    return -1;
}

QAccessibleInterface *ComboBoxAccessible::childAt(int x, int y) const
{
    QLineEdit *edit = box()->isEditable() ? box()->lineEdit() : nullptr;
    // The point comes in screen coordinates, while rect() is the line edit's own, so it is mapped
    // first. Null means that no child lies there, the list included.
    if (edit && edit->rect().contains(edit->mapFromGlobal(QPoint(x, y))))
        return child(1);
    return nullptr;
}

QAccessibleInterface *ComboBoxAccessible::focusChild() const
{
    // An editable combo box keeps the focus for its line edit, which readers follow.
    return box()->isEditable() ? child(1) : nullptr;
}

QStringList ComboBoxAccessible::actionNames() const
{
    return QStringList{showMenuAction(), pressAction()} + QAccessibleWidget::actionNames();
}

void ComboBoxAccessible::doAction(const QString &actionName)
{
    if (actionName != showMenuAction() && actionName != pressAction()) {
        QAccessibleWidget::doAction(actionName);
        return;
    }
    // Both actions toggle, going by whether the list is visible now: the same action opens it and
    // closes it again.
    if (box()->view()->isVisible())
        box()->hidePopup();
    else
        box()->showPopup();
}
