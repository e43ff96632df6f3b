#pragma once

#include <QPointer>
#include <QTableView>

#include <functional>

class DbGridDelegate;
class DbGridModel;
class GridCount;
class QKeyEvent;
class Table;

// A data-aware grid over a Table: the row under the cursor is the Table's current row,
// cells edit in place and a row is posted when the cursor leaves it. Insert inserts a
// row, Down on the last row and Tab on the last cell append one, Ctrl+Delete deletes
// after "Delete record?", Escape abandons the row being edited. An inserted row still
// untouched is abandoned when the focus leaves the grid for another control. Read-only,
// it only moves the cursor (and Escape still abandons). The view holds a bounded window
// of rows (see DbGridModel), and its scroll bar spans the whole table: rows of one fixed
// height, counted in Table positions.
class DbGrid : public QTableView
{
    Q_OBJECT
    Q_PROPERTY(bool readOnly READ isReadOnly WRITE setReadOnly)

public:
    explicit DbGrid(QWidget *parent = nullptr);

    void setTable(Table *table);
    Table *table() const;
    DbGridModel *gridModel() const { return m_model; }

    void setReadOnly(bool readOnly);
    bool isReadOnly() const { return m_readOnly; }

    // Whether the cursor is on the last cell of the last row.
    bool atLastCell() const;

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void currentChanged(const QModelIndex &current, const QModelIndex &previous) override;
    bool edit(const QModelIndex &index, EditTrigger trigger, QEvent *event) override;
    void keyboardSearch(const QString &search) override;
    QModelIndex moveCursor(CursorAction action, Qt::KeyboardModifiers modifiers) override;
    void scrollTo(const QModelIndex &index, ScrollHint hint = EnsureVisible) override;
    void scrollContentsBy(int dx, int dy) override;
    void updateGeometries() override;
    void changeEvent(QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    using QTableView::setModel;

    // Writes the text of an open cell editor into the row; false when the text was
    // refused (the error is reported and the editor keeps the text).
    bool commitEdit();
    std::function<void()> rowKeyAction(const QKeyEvent &event);
    // Puts the cursor on the Table's current row, bringing the window there.
    void followTable();
    // As followTable; without bringIntoView, a row outside the window leaves no current cell.
    void placeCursor(bool bringIntoView);
    // Rows shown at once, as the scroll bar pages.
    int pageRows() const;
    // Shows the Table's rows from position top at the top of the viewport.
    void scrollToPosition(qint64 top);
    // Puts the viewport, the row header and the scroll bar at the top row, within the window.
    void placeRows();
    // Brings positions from..to into the window; false when an open editor's text was refused.
    bool showPositions(qint64 from, qint64 to);
    void discardEditor();
    bool opensEditor(const QModelIndex &index, EditTrigger trigger) const;
    bool canModify() const;
    bool atLastRow() const;
    void appendRow(bool toFirstColumn);
    void abandonUntouchedInsertIfLeft(QWidget *from, QWidget *to);
    void deleteCurrentRow();

    DbGridModel *m_model;
    DbGridDelegate *m_delegate;
    GridCount *m_count;
    QPointer<Table> m_table;
    bool m_readOnly = false;
    bool m_following = false;    // moving the cursor to where the Table is
    bool m_placing = false;      // rows placed here: Qt's own vertical scrolling is ignored

    qint64 m_top = 0;            // the Table position of the top row in the viewport
    int m_column = -1;           // the cursor's column, also while it is scrolled away
};
