#pragma once

#include <QObject>
#include <QPointer>

class QWidget;
class Table;

// The exact count of a grid's Table: started in the background once the view has painted
// the first screen of a table opened on an estimate, and again after the rows were read
// anew. A failed count is reported (once, the Table tries again). The count settles the
// scroll bar and the row numbers; the rows themselves show before it is in.
class GridCount : public QObject
{
    Q_OBJECT

public:
    // viewport: repainted when the count is in.
    explicit GridCount(QWidget *viewport);

    void setTable(Table *table);
    // The view painted: counts when the rows are estimated.
    void painted();

private:
    void start();

    QWidget *m_viewport;
    QPointer<Table> m_table;
    bool m_pending = false; // rows estimated, counted after the next paint
};
