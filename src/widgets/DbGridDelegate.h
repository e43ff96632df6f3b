#pragma once

#include <QPersistentModelIndex>
#include <QPointer>
#include <QStyledItemDelegate>

#include <functional>

class DbGridModel;
class Table;

// The grid's cell editing: the editor's text goes into the row when the operator leaves
// the cell (Tab, Return, another cell, another control of the window), and Tab on the
// last cell goes on into a new row. Text the row refuses (an unreadable date or time) is
// reported; the editor then stays open with that text and keeps the focus. A modal box
// (an error report, the delete question) does not end the edit. It knows the grid only
// through the model whose cells it writes and the question whether the cursor is on the
// last cell.
class DbGridDelegate : public QStyledItemDelegate
{
    Q_OBJECT

public:
    DbGridDelegate(DbGridModel *model, std::function<bool()> atLastCell, QObject *parent = nullptr);

    QWidget *openEditor() const { return m_editor; }
    // Writes the text of the open editor into its row; false when it was refused (the
    // error is reported, the editor keeps the text and takes the focus back).
    bool commit() const;

    QWidget *createEditor(QWidget *parent, const QStyleOptionViewItem &option,
                          const QModelIndex &index) const override;
    void destroyEditor(QWidget *editor, const QModelIndex &index) const override;
    void setModelData(QWidget *editor, QAbstractItemModel *model, const QModelIndex &index) const override;

Q_SIGNALS:
    // Tab on the last cell wrote the editor's text and closed it: a new row follows.
    void tabbedPastLastCell();

protected:
    bool eventFilter(QObject *object, QEvent *event) override;

private:
    bool leavesCell(QWidget *editor, QEvent *event) const;

    DbGridModel *m_model;
    std::function<bool()> m_atLastCell;
    mutable QPointer<QWidget> m_editor;
    mutable QPersistentModelIndex m_index;
    mutable QPointer<Table> m_holding; // the Table whose open editor this is
};
