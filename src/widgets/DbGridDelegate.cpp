#include "DbGridDelegate.h"

#include "DbGridModel.h"
#include "HandlerGuard.h"
#include "Table.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMetaProperty>

DbGridDelegate::DbGridDelegate(DbGridModel *model, std::function<bool()> atLastCell, QObject *parent)
    : QStyledItemDelegate(parent)
    , m_model(model)
    , m_atLastCell(std::move(atLastCell))
{
}

bool DbGridDelegate::commit() const
{
    if (!m_editor || !m_index.isValid())
        return true;
    const QString text = m_editor->metaObject()->userProperty().read(m_editor).toString();
    if (text == m_index.data(Qt::EditRole).toString())
        return true;
    // Once written, the cell tells the view, which shows the value in the editor as the cell does.
    const QModelIndex index = m_index;
    if (HandlerGuard::run([&] { m_model->writeText(index, text); }))
        return true;
    m_editor->setFocus();
    return false;
}

QWidget *DbGridDelegate::createEditor(QWidget *parent, const QStyleOptionViewItem &option,
                                      const QModelIndex &index) const
{
    m_editor = QStyledItemDelegate::createEditor(parent, option, index);
    m_index = index;
    // Other desks' changes wait until the editor closes: they would reset its row. The
    // Table's commands write the editor's text first.
    if (Table *table = m_model->table()) {
        if (m_holding && m_holding != table)
            std::exchange(m_holding, nullptr)->closeEditor();
        m_holding = table;
        m_holding->openEditor([this] { return commit(); });
    }
    return m_editor;
}

void DbGridDelegate::destroyEditor(QWidget *editor, const QModelIndex &index) const
{
    if (editor == m_editor) {
        m_editor = nullptr;
        m_index = QPersistentModelIndex();
        if (m_holding)
            std::exchange(m_holding, nullptr)->closeEditor();
    }
    QStyledItemDelegate::destroyEditor(editor, index);
}

void DbGridDelegate::setModelData(QWidget *editor, QAbstractItemModel *, const QModelIndex &) const
{
    if (editor == m_editor)
        commit();
}

bool DbGridDelegate::eventFilter(QObject *object, QEvent *event)
{
    auto *editor = qobject_cast<QWidget *>(object);
    if (editor && editor == m_editor && leavesCell(editor, event)) {
        // A modal box leaves the edit as it is; the focus comes back when it closes.
        if (event->type() == QEvent::FocusOut && QApplication::activeModalWidget())
            return false;
        if (!commit())
            return event->type() != QEvent::FocusOut; // refused: the editor stays
        if (event->type() == QEvent::KeyPress && static_cast<QKeyEvent *>(event)->key() == Qt::Key_Tab
            && m_atLastCell()) {
            Q_EMIT closeEditor(editor);
            Q_EMIT tabbedPastLastCell();
            return true;
        }
    }
    return QStyledItemDelegate::eventFilter(object, event);
}

bool DbGridDelegate::leavesCell(QWidget *editor, QEvent *event) const
{
    if (event->type() == QEvent::FocusOut)
        return QApplication::focusWidget() != editor || !editor->isActiveWindow(); // not for a popup menu
    if (event->type() != QEvent::KeyPress)
        return false;
    switch (static_cast<QKeyEvent *>(event)->key()) {
    case Qt::Key_Tab:
    case Qt::Key_Backtab:
    case Qt::Key_Return:
    case Qt::Key_Enter:
        return true;
    default:
        return false;
    }
}
