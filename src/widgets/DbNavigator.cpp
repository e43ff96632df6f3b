/*
 * Builds a row of tool buttons and turns each click into a call on the Table. Button values, the
 * looks table and the enabled list share one order, so an index stands for the same button in all
 * three. Clicks go through HandlerGuard to act, which settles an open cell editor first where
 * needed. The Table's signals lead back to updateButtons, which works out all the enabled states
 * afresh from the Table.
 */
#include "DbNavigator.h"

#include "DbGrid.h"
#include "DeleteConfirmation.h"
#include "HandlerGuard.h"
#include "Table.h"

#include <QHBoxLayout>
#include <QToolButton>

namespace {

struct ButtonLook
{
    const char *objectName;
    const char16_t *glyph;
    const char *toolTip;
};

// Must stay in the order of DbNavigator::Button, since the constructor casts the index into this
// array to a Button. A new button needs an entry here, in the enum, in buttonCount and in
// updateButtons.
constexpr std::array<ButtonLook, DbNavigator::buttonCount> looks{{
    {"firstButton", u"|\u25C0", "First record"},
    {"priorButton", u"\u25C0", "Prior record"},
    {"nextButton", u"\u25B6", "Next record"},
    {"lastButton", u"\u25B6|", "Last record"},
    {"insertButton", u"+", "Insert record"},
    {"deleteButton", u"\u2212", "Delete record"},
    {"editButton", u"\u25B2", "Edit record"},
    {"postButton", u"\u2714", "Post edit"},
    {"cancelButton", u"\u2716", "Cancel edit"},
    {"refreshButton", u"\u21BB", "Refresh data"},
}};

} // namespace

DbNavigator::DbNavigator(QWidget *parent)
    : QWidget(parent)
{
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    for (int i = 0; i < buttonCount; ++i) {
        auto *button = new QToolButton(this);
        button->setObjectName(QLatin1String(looks[i].objectName));
        button->setText(QString::fromUtf16(looks[i].glyph));
        button->setToolTip(QLatin1String(looks[i].toolTip));
        // A screen reader says what the button does, not its glyph.
        button->setAccessibleName(button->toolTip());
        button->setFocusPolicy(Qt::NoFocus);
        button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
        layout->addWidget(button);
        // Table calls may throw; the guard reports the error instead of letting it unwind through
        // Qt's signal code.
        HandlerGuard::connect(button, &QToolButton::clicked, this, [this, i] { act(Button(i)); });
        m_buttons[i] = button;
    }
    updateButtons();
}

Table *DbNavigator::table() const
{
    return m_table;
}

void DbNavigator::setTable(Table *table)
{
    if (m_table)
        m_table->disconnect(this);
    m_table = table;
    if (table) {
        connect(table, &Table::stateChanged, this, &DbNavigator::updateButtons);
        connect(table, &Table::currentChanged, this, &DbNavigator::updateButtons);
        connect(table, &Table::rowsReset, this, &DbNavigator::updateButtons);
        connect(table, &Table::rowInserted, this, &DbNavigator::updateButtons);
        connect(table, &Table::rowRemoved, this, &DbNavigator::updateButtons);
    }
    updateButtons();
}

void DbNavigator::act(Button which)
{
    if (!m_table)
        return;
    // Handled before the editor is committed: refused text in a row about to be deleted must not
    // block the deletion.
    if (which == Button::Delete) {
        if (DeleteConfirmation::ask(this))
            m_table->remove();
        return;
    }
    // A false result means the text was refused and the editor is still open, so the button's
    // action is dropped. Cancel skips this, as it discards the text anyway.
    if (which != Button::Cancel && !m_table->commitOpenEditor())
        return;
    switch (which) {
    case Button::First: m_table->first(); break;
    case Button::Prior: m_table->prior(); break;
    case Button::Next: m_table->next(); break;
    case Button::Last: m_table->last(); break;
    case Button::Insert: m_table->insert(); break;
    case Button::Edit: m_table->edit(); break;
    case Button::Post: m_table->post(); break;
    case Button::Cancel: m_table->cancel(); break;
    case Button::Refresh: m_table->refresh(); break;
    // Already dealt with above; listed so that the switch names each Button value.
    case Button::Delete: break;
    }
}

void DbNavigator::updateButtons()
{
    const bool open = m_table && m_table->isOpen();
    const qint64 rows = open ? m_table->rowCount() : 0;
    const qint64 pos = open ? m_table->currentPosition() : -1;
    const bool editing = open && (m_table->state() == Table::State::Edit || m_table->state() == Table::State::Insert);
    const bool canModify = open && !m_table->isReadOnly();
    // With five rows, position 0 disables first and prior, and position 4 disables next and last.
    // Without an open Table, rows is 0 and both directions are off.
    const bool up = rows > 0 && pos > 0;
    const bool down = rows > 0 && pos < rows - 1;

    // In Button order: first, prior, next, last, insert, delete, edit, post, cancel, refresh.
    const std::array<bool, buttonCount> enabled{
        up, up, down, down,
        canModify,
        canModify && rows > 0,
        canModify && !editing,
        canModify && editing,
        canModify && editing,
        open,
    };
    for (int i = 0; i < buttonCount; ++i)
        m_buttons[i]->setEnabled(enabled[i]);
}
