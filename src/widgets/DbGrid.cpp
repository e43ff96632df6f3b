#include "DbGrid.h"

#include "DbGridDelegate.h"
#include "DbGridModel.h"
#include "DeleteConfirmation.h"
#include "GridCount.h"
#include "GridMetrics.h"
#include "HandlerGuard.h"
#include "Table.h"

#include <QApplication>
#include <QHeaderView>
#include <QKeyEvent>
#include <QScopedValueRollback>
#include <QScrollBar>

#include <algorithm>

namespace {
constexpr QAbstractItemView::EditTriggers editableTriggers = QAbstractItemView::DoubleClicked
    | QAbstractItemView::SelectedClicked | QAbstractItemView::EditKeyPressed
    | QAbstractItemView::AnyKeyPressed;
}

DbGrid::DbGrid(QWidget *parent)
    : QTableView(parent)
    , m_model(new DbGridModel(this))
    , m_delegate(new DbGridDelegate(m_model, [this] { return atLastCell(); }, this))
{
    m_count = new GridCount(viewport());
    QTableView::setModel(m_model);
    setItemDelegate(m_delegate);
    // Tab on the last cell goes on into a new row.
    connect(m_delegate, &DbGridDelegate::tabbedPastLastCell, this,
            [this] { HandlerGuard::run([this] { appendRow(true); }); });
    setSelectionMode(SingleSelection);
    setSelectionBehavior(SelectItems);
    setEditTriggers(editableTriggers);
    setTabKeyNavigation(true);
    setCornerButtonEnabled(false);
    setWordWrap(false);
    setTextElideMode(Qt::ElideNone);

    horizontalHeader()->setSectionsMovable(true);
    horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
    horizontalHeader()->setHighlightSections(false);
    // Fixed, uniform rows: the header then never measures rows, whatever their number.
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    verticalHeader()->setSectionsClickable(false);
    verticalHeader()->setHighlightSections(false);
    GridMetrics::applyRowHeight(*this);
    connect(qApp, &QApplication::focusChanged, this, &DbGrid::abandonUntouchedInsertIfLeft);
}

Table *DbGrid::table() const
{
    return m_table;
}

void DbGrid::setTable(Table *table)
{
    if (m_table)
        m_table->disconnect(this);
    discardEditor();
    m_table = table;
    m_top = 0;
    m_column = -1;
    m_model->setTable(table);
    if (table) {
        // Connected after the model's own connections: the rows are up to date here.
        connect(table, &Table::currentChanged, this, &DbGrid::followTable);
        connect(table, &Table::rowsReset, this, &DbGrid::followTable);
        // The scroll bar spans the table, also where the window did not change.
        const auto rowsMoved = [this] {
            scheduleDelayedItemsLayout();
            followTable();
        };
        connect(table, &Table::rowInserted, this, rowsMoved);
        connect(table, &Table::rowRemoved, this, rowsMoved);
        connect(table, &Table::stateChanged, this, [this](Table::State state) {
            if (state != Table::State::Edit && state != Table::State::Insert)
                discardEditor();
            followTable();
        });
    }
    m_count->setTable(table);
    if (m_table)
        GridMetrics::sizeColumns(*this, m_table->fields(), m_model->locale());
    followTable();
}

void DbGrid::setReadOnly(bool readOnly)
{
    m_readOnly = readOnly;
    setEditTriggers(readOnly ? NoEditTriggers : editableTriggers);
    if (readOnly)
        discardEditor();
}

bool DbGrid::commitEdit()
{
    return m_delegate->commit();
}

void DbGrid::keyPressEvent(QKeyEvent *event)
{
    followTable(); // scrolled away, keys act from the current row again
    if (const auto action = rowKeyAction(*event)) {
        event->accept();
        HandlerGuard::run(action);
        return;
    }
    QTableView::keyPressEvent(event);
}

// The keys that act on rows rather than move the cursor. Keys the cell editor passes on
// come here with the editor still open.
std::function<void()> DbGrid::rowKeyAction(const QKeyEvent &event)
{
    if (!m_table || !m_table->isOpen())
        return {};
    const Qt::KeyboardModifiers modifiers = event.modifiers() & ~Qt::KeypadModifier;
    const bool pending = m_table->state() == Table::State::Edit || m_table->state() == Table::State::Insert;
    switch (QKeyCombination(modifiers, Qt::Key(event.key())).toCombined()) {
    case Qt::Key_Escape:
        if (pending)
            return [this] { m_table->cancel(); };
        break;
    case Qt::Key_Insert:
        return [this] {
            if (canModify() && commitEdit())
                m_table->insert();
        };
    case (Qt::ControlModifier | Qt::Key_Delete).toCombined():
        return [this] {
            if (canModify())
                deleteCurrentRow();
        };
    case Qt::Key_Down:
        if (atLastRow())
            return [this] { appendRow(false); };
        break;
    case Qt::Key_Tab:
        // Tab on the last cell goes on into a new row; it never wraps to the top.
        if (atLastCell())
            return [this] { appendRow(true); };
        break;
    default:
        break;
    }
    return {};
}

void DbGrid::mousePressEvent(QMouseEvent *event)
{
    QTableView::mousePressEvent(event);
    // An editor still open here kept refused text: the selection stays with it.
    if (state() == EditingState)
        selectionModel()->select(currentIndex(), QItemSelectionModel::ClearAndSelect);
}

void DbGrid::currentChanged(const QModelIndex &current, const QModelIndex &previous)
{
    const bool byOperator = m_table && !m_following && !m_model->isFollowingTable();
    if (byOperator && !commitEdit()) {
        // The text was refused: the cursor stays in the cell being edited.
        QScopedValueRollback following(m_following, true);
        selectionModel()->setCurrentIndex(previous, QItemSelectionModel::ClearAndSelect);
        return;
    }
    if (current.isValid())
        m_column = current.column();
    QTableView::currentChanged(current, previous);
    if (!byOperator || !current.isValid())
        return;
    if (const qint64 pos = m_model->positionOf(current.row()); pos != m_table->currentPosition()) {
        // Leaving the row posts it; when that fails the cursor goes back to the Table's row.
        HandlerGuard::run([&] { m_table->moveTo(pos); });
        followTable();
    }
}

bool DbGrid::edit(const QModelIndex &index, EditTrigger trigger, QEvent *event)
{
    if (!canModify())
        return false;
    if (opensEditor(index, trigger)) {
        const bool ready = HandlerGuard::run([&] {
            if (const qint64 pos = m_model->positionOf(index.row()); m_table->currentPosition() != pos)
                m_table->moveTo(pos);
            if (m_table->state() == Table::State::Browse)
                m_table->edit();
        });
        if (!ready)
            return false;
    }
    return QTableView::edit(index, trigger, event);
}

void DbGrid::keyboardSearch(const QString &)
{
    // Typed text never searches: that would read rows all over the table.
}

void DbGrid::changeEvent(QEvent *event)
{
    QTableView::changeEvent(event);
    if (event->type() == QEvent::FontChange) {
        GridMetrics::applyRowHeight(*this);
        if (m_table)
            GridMetrics::sizeColumns(*this, m_table->fields(), m_model->locale());
    }
}

void DbGrid::paintEvent(QPaintEvent *event)
{
    QTableView::paintEvent(event);
    m_count->painted();
}

void DbGrid::followTable()
{
    placeCursor(true);
}

void DbGrid::placeCursor(bool bringIntoView)
{
    if (!m_table || !m_table->isOpen())
        return;
    const qint64 pos = m_table->currentPosition();
    if (pos < 0 || pos >= m_model->tableRows())
        return;
    const QModelIndex current = currentIndex();
    if (current.isValid() && m_model->positionOf(current.row()) == pos)
        return;
    discardEditor();
    if (bringIntoView)
        m_model->showPositions(pos, pos);
    QScopedValueRollback following(m_following, true);
    QScopedValueRollback placing(m_placing, m_placing || !bringIntoView); // no scrolling back to it
    const int row = m_model->rowOf(pos);
    if (row < 0) {
        selectionModel()->clear(); // the current row is scrolled out of the window
        return;
    }
    const int column = m_column >= 0 ? m_column : horizontalHeader()->logicalIndex(0);
    selectionModel()->setCurrentIndex(m_model->index(row, column), QItemSelectionModel::ClearAndSelect);
}

int DbGrid::pageRows() const
{
    return std::max(1, verticalScrollBar()->pageStep());
}

void DbGrid::scrollToPosition(qint64 top)
{
    const qint64 rows = m_model->tableRows();
    top = std::clamp<qint64>(top, 0, std::max<qint64>(0, rows - pageRows()));
    if (rows == 0 || showPositions(top, std::min(rows, top + pageRows() + 1) - 1))
        m_top = top;
    placeRows();
}

void DbGrid::placeRows()
{
    // A page of rows within the window; the window itself moves only by scrolling.
    const qint64 first = m_model->firstPosition();
    m_top = std::clamp<qint64>(m_top, first, std::max<qint64>(first, first + m_model->rowCount() - pageRows()));
    QScopedValueRollback placing(m_placing, true);
    verticalScrollBar()->setValue(int(m_top));
    verticalHeader()->setOffsetToSectionPosition(int(m_top - first));
    viewport()->update();
    updateEditorGeometries();
}

bool DbGrid::showPositions(qint64 from, qint64 to)
{
    if (m_model->holds(from, to))
        return true;
    // The window moves on: an open editor's text goes into its row first, as when the
    // cursor leaves it.
    if (!commitEdit())
        return false;
    m_model->showPositions(from, to);
    placeCursor(false);
    return true;
}

void DbGrid::scrollContentsBy(int dx, int dy)
{
    QTableView::scrollContentsBy(dx, 0);
    if (dy != 0 && !m_placing)
        scrollToPosition(verticalScrollBar()->value());
}

void DbGrid::updateGeometries()
{
    {
        QScopedValueRollback placing(m_placing, true);
        QTableView::updateGeometries();
        // The scroll bar spans the table, not the window.
        verticalScrollBar()->setRange(0, int(std::max<qint64>(0, m_model->tableRows() - pageRows())));
    }
    placeRows();
}

void DbGrid::scrollTo(const QModelIndex &index, ScrollHint hint)
{
    if (m_placing || m_model->isFollowingTable() || !index.isValid())
        return;
    {
        // The columns scroll as Qt does; the rows are placed here, over the whole table.
        QScopedValueRollback placing(m_placing, true);
        QTableView::scrollTo(index, hint);
    }
    const qint64 pos = m_model->positionOf(index.row());
    const int page = pageRows();
    qint64 top = m_top;
    switch (hint) {
    case EnsureVisible:
        if (pos < top)
            top = pos;
        else if (pos >= top + page)
            top = pos - page + 1;
        break;
    case PositionAtTop:
        top = pos;
        break;
    case PositionAtBottom:
        top = pos - page + 1;
        break;
    case PositionAtCenter:
        top = pos - page / 2;
        break;
    }
    scrollToPosition(top);
}

void DbGrid::discardEditor()
{
    if (QWidget *editor = m_delegate->openEditor())
        QTableView::closeEditor(editor, QAbstractItemDelegate::RevertModelCache);
}

bool DbGrid::opensEditor(const QModelIndex &index, EditTrigger trigger) const
{
    if (!index.isValid() || state() == EditingState || indexWidget(index))
        return false;
    if (trigger == AllEditTriggers)
        return true;
    // A click on the selected cell opens the editor later, through AllEditTriggers.
    if (trigger == SelectedClicked)
        return false;
    return editTriggers().testFlag(trigger);
}

bool DbGrid::canModify() const
{
    return !m_readOnly && m_table && m_table->isOpen() && !m_table->isReadOnly();
}

// Moves between rows over the whole table, taking the window along; across columns as Qt does.
QModelIndex DbGrid::moveCursor(CursorAction action, Qt::KeyboardModifiers modifiers)
{
    followTable();
    const QModelIndex current = currentIndex();
    if (!current.isValid())
        return QTableView::moveCursor(action, modifiers);
    const qint64 pos = m_model->positionOf(current.row());
    const int firstColumn = horizontalHeader()->logicalIndex(0);
    const int lastColumn = horizontalHeader()->logicalIndex(m_model->columnCount() - 1);
    const bool toEnds = modifiers.testFlag(Qt::ControlModifier);
    qint64 target = pos;
    int column = current.column();
    switch (action) {
    case MoveUp: target = pos - 1; break;
    case MoveDown: target = pos + 1; break;
    case MovePageUp: target = pos - pageRows(); break;
    case MovePageDown: target = pos + pageRows(); break;
    case MoveHome:
    case MoveEnd:
        if (!toEnds)
            return QTableView::moveCursor(action, modifiers);
        // At once under an estimated count too: the last position holds the last row.
        target = action == MoveHome ? 0 : m_model->tableRows() - 1;
        column = action == MoveHome ? firstColumn : lastColumn;
        break;
    case MoveNext:
    case MovePrevious:
        // From a row's last cell to the next row's first and back; never round from the
        // last cell to the top.
        if (current.column() != (action == MoveNext ? lastColumn : firstColumn))
            return QTableView::moveCursor(action, modifiers);
        target = action == MoveNext ? pos + 1 : pos - 1;
        column = action == MoveNext ? firstColumn : lastColumn;
        if (target < 0 || target >= m_model->tableRows())
            return current;
        break;
    default:
        return QTableView::moveCursor(action, modifiers);
    }
    target = std::clamp<qint64>(target, 0, m_model->tableRows() - 1);
    if (!showPositions(target, target))
        return current;
    return m_model->index(m_model->rowOf(target), column);
}

void DbGrid::appendRow(bool toFirstColumn)
{
    // An appended row still untouched is not appended to again.
    if (!canModify() || !commitEdit()
        || (m_table->state() == Table::State::Insert && !m_table->isModified()))
        return;
    m_table->append();
    const QModelIndex current = currentIndex();
    if (toFirstColumn && current.isValid())
        setCurrentIndex(current.siblingAtColumn(horizontalHeader()->logicalIndex(0)));
}

bool DbGrid::atLastCell() const
{
    const QModelIndex current = currentIndex();
    return current.isValid() && atLastRow()
        && horizontalHeader()->visualIndex(current.column()) == m_model->columnCount() - 1;
}

bool DbGrid::atLastRow() const
{
    const qint64 rows = m_model->tableRows();
    return rows == 0 || (currentIndex().isValid() && m_model->positionOf(currentIndex().row()) == rows - 1);
}

void DbGrid::abandonUntouchedInsertIfLeft(QWidget *from, QWidget *to)
{
    if (!m_table || m_table->state() != Table::State::Insert || m_table->isModified())
        return;
    // Only a move to another control of this window leaves the grid; a box does not.
    const auto inGrid = [this](QWidget *widget) { return widget == this || isAncestorOf(widget); };
    if (!from || !inGrid(from) || !to || inGrid(to) || to->window() != window())
        return;
    HandlerGuard::run([this] { m_table->cancel(); });
}

void DbGrid::deleteCurrentRow()
{
    if (m_table->isEmpty() || !DeleteConfirmation::ask(this))
        return;
    m_table->remove();
}
