#pragma once

#include <QPointer>
#include <QWidget>

#include <array>

class DbGrid;
class QToolButton;
class Table;

// The ten record buttons over a Table: first, prior, next, last, insert, delete, edit,
// post, cancel, refresh, each enabled as the Table's state allows. Delete asks "Delete
// record?" first. The buttons take no focus, so a cell being edited in the grid given
// by setGrid stays open; its text goes into the row before any button but cancel and
// delete acts.
class DbNavigator : public QWidget
{
    Q_OBJECT

public:
    enum class Button { First, Prior, Next, Last, Insert, Delete, Edit, Post, Cancel, Refresh };
    static constexpr int buttonCount = 10;

    explicit DbNavigator(QWidget *parent = nullptr);

    void setTable(Table *table);
    Table *table() const;
    // The grid over the same table whose open cell editor is written before a button acts.
    void setGrid(DbGrid *grid);

    QToolButton *button(Button which) const { return m_buttons[std::size_t(which)]; }

private:
    void act(Button which);
    void updateButtons();

    QPointer<Table> m_table;
    QPointer<DbGrid> m_grid;
    std::array<QToolButton *, buttonCount> m_buttons{};
};
