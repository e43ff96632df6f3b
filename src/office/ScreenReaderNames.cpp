#include "ScreenReaderNames.h"

#include "ComboBoxAccessible.h"
#include "MenuEntryAccessible.h"
#include "MnemonicText.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QApplication>
#include <QEvent>
#include <QGroupBox>
#include <QLabel>
#include <QTabBar>

namespace {

// Where a widget keeps the name it was given here: a name that differs was given by hand.
constexpr char derivedName[] = "kaoqinDerivedAccessibleName";

void nameAfter(QWidget *widget, const QString &text)
{
    const QString name = MnemonicText::without(text).trimmed();
    const QString current = widget->accessibleName();
    if (name.isEmpty() || current == name || (!current.isEmpty() && current != widget->property(derivedName).toString()))
        return;
    widget->setAccessibleName(name);
    widget->setProperty(derivedName, name);
}

} // namespace

void ScreenReaderNames::install()
{
    static const bool installed = [] {
        QAccessible::installFactory(MenuEntryAccessible::factory);
        QAccessible::installFactory(ComboBoxAccessible::factory);
        qApp->installEventFilter(new ScreenReaderNames(qApp));
        return true;
    }();
    Q_UNUSED(installed);
}

bool ScreenReaderNames::eventFilter(QObject *watched, QEvent *event)
{
    // Polish comes once before a widget is first shown, Show each time: a text changed
    // meanwhile is read again.
    const QEvent::Type type = event->type();
    if ((type == QEvent::Polish || type == QEvent::Show) && watched->isWidgetType())
        name(static_cast<QWidget *>(watched));
    return false;
}

void ScreenReaderNames::nameWithin(QWidget *root)
{
    name(root);
    for (QWidget *widget : root->findChildren<QWidget *>())
        name(widget);
}

void ScreenReaderNames::name(QWidget *widget)
{
    if (auto *label = qobject_cast<QLabel *>(widget)) {
        // A field is named by its label, never by its value (a combo box's current text).
        if (QWidget *buddy = label->buddy()) {
            nameAfter(label, label->text());
            nameAfter(buddy, label->text());
        }
    } else if (auto *button = qobject_cast<QAbstractButton *>(widget)) {
        nameAfter(button, button->text());
    } else if (auto *box = qobject_cast<QGroupBox *>(widget)) {
        nameAfter(box, box->title());
    } else if (auto *tabs = qobject_cast<QTabBar *>(widget)) {
        for (int i = 0; i < tabs->count(); ++i) {
            if (tabs->accessibleTabName(i).isEmpty())
                tabs->setAccessibleTabName(i, MnemonicText::without(tabs->tabText(i)));
        }
    }
}
