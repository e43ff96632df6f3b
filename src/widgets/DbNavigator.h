#pragma once

#include <QPointer>
#include <QWidget>

#include <array>

class QToolButton;
class Table;

// The ten record buttons over a Table: first, prior, next, last, insert, delete, edit,
// post, cancel, refresh, each enabled as the Table's state allows. Delete asks "Delete
// record?" first. The buttons take no focus, so a cell being edited in a grid over the
// Table stays open; its text goes into the row (Table::commitOpenEditor) before any
// button but cancel and delete acts.
class DbNavigator : public QWidget
{
    Q_OBJECT

public:
    enum class Button { First, Prior, Next, Last, Insert, Delete, Edit, Post, Cancel, Refresh };
    static constexpr int buttonCount = 10;

    explicit DbNavigator(QWidget *parent = nullptr);

    void setTable(Table *table);
    Table *table() const;

    QToolButton *button(Button which) const { return m_buttons[std::size_t(which)]; }

private:
    void act(Button which);
    void updateButtons();

    QPointer<Table> m_table;
    std::array<QToolButton *, buttonCount> m_buttons{};
};
