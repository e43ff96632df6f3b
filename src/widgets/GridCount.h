#pragma once

#include <QObject>
#include <QPointer>

#include <functional>

class QWidget;
class Table;

// The exact count of a grid's Table: started in the background once the view has painted
// the first screen of a table opened on an estimate, and again after the rows were read
// anew. A failed count is reported (once, the Table tries again). A move to the end asked
// for before the count is in is made as soon as it is.
class GridCount : public QObject
{
    Q_OBJECT

public:
    // viewport: repainted when the count is in (rows from the end can be read then);
    // toEnd: makes the move to the end.
    GridCount(QWidget *viewport, std::function<void()> toEnd);

    void setTable(Table *table);
    // The view painted: counts when the rows are estimated.
    void painted();
    // Asks for the move to the end; false when it waits for the count.
    bool endReady();
    // Another move came after: the end is no longer wanted.
    void forgetEnd() { m_endWanted = false; }

private:
    void start();

    QWidget *m_viewport;
    std::function<void()> m_toEnd;
    QPointer<Table> m_table;
    bool m_pending = false;   // rows estimated, counted after the next paint
    bool m_endWanted = false; // the move to the end waits for the count
};
