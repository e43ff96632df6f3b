#pragma once

#include <QAccessibleWidget>

class QComboBox;

// A combo box as a screen reader finds it, named by its label (分组) and valued by its
// choice (学生). Qt's own names a combo box by its current text on Linux, so that the
// grouping box was read as 学生, 专业 or 授课老师. Unnamed combo boxes (Qt's file dialog's)
// are still named by their choice. The rest as Qt's: the list it opens, the line edit of
// an editable one, the press that opens and closes the list.
class ComboBoxAccessible : public QAccessibleWidget
{
public:
    explicit ComboBoxAccessible(QComboBox *box);

    // For QAccessible::installFactory.
    static QAccessibleInterface *factory(const QString &className, QObject *object);

    QString text(QAccessible::Text kind) const override;
    int childCount() const override;
    QAccessibleInterface *child(int index) const override;
    int indexOfChild(const QAccessibleInterface *child) const override;
    QAccessibleInterface *childAt(int x, int y) const override;
    QAccessibleInterface *focusChild() const override;
    QStringList actionNames() const override;
    void doAction(const QString &actionName) override;

private:
    QComboBox *box() const;
};
