#include "DbGrid.h"

#include "DbGridModel.h"
#include "DeleteConfirmation.h"
#include "HandlerGuard.h"
#include "Table.h"
#include "TimeOfDay.h"

#include <QApplication>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMetaProperty>
#include <QScopedValueRollback>
#include <QTimer>

namespace {
constexpr QAbstractItemView::EditTriggers editableTriggers = QAbstractItemView::DoubleClicked
    | QAbstractItemView::SelectedClicked | QAbstractItemView::EditKeyPressed
    | QAbstractItemView::AnyKeyPressed;
}

DbGrid::DbGrid(QWidget *parent)
    : QTableView(parent)
    , m_model(new DbGridModel(this))
{
    QTableView::setModel(m_model);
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
    applyRowHeight();
}

void DbGrid::setTable(Table *table)
{
    if (m_table)
        m_table->disconnect(this);
    discardEditor();
    m_table = table;
    m_model->setTable(table);
    if (table) {
        // Connected after the model's own connections: the rows are up to date here.
        connect(table, &Table::currentChanged, this, &DbGrid::followTable);
        connect(table, &Table::rowsReset, this, [this] {
            m_countPending = !m_table->isCountExact();
            followTable();
        });
        connect(table, &Table::rowInserted, this, &DbGrid::followTable);
        connect(table, &Table::rowRemoved, this, &DbGrid::followTable);
        connect(table, &Table::stateChanged, this, [this](Table::State state) {
            if (state != Table::State::Edit && state != Table::State::Insert)
                discardEditor();
            followTable();
        });
    }
    m_countPending = table && !table->isCountExact();
    sizeColumns();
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
    QWidget *editor = openEditor();
    if (!editor || writeEditor(editor))
        return true;
    editor->setFocus();
    return false;
}

void DbGrid::keyPressEvent(QKeyEvent *event)
{
    m_model->revealAllRows(); // Ctrl+End goes to the very end
    if (m_table && m_table->isOpen()) {
        const Qt::KeyboardModifiers modifiers = event->modifiers() & ~Qt::KeypadModifier;
        const Table::State state = m_table->state();
        switch (event->key()) {
        case Qt::Key_Escape:
            if (modifiers == Qt::NoModifier && (state == Table::State::Edit || state == Table::State::Insert)) {
                HandlerGuard::run([this] { m_table->cancel(); });
                event->accept();
                return;
            }
            break;
        case Qt::Key_Insert:
            // Keys the cell editor passes on come here with the editor still open.
            if (modifiers == Qt::NoModifier) {
                if (canModify() && commitEdit())
                    HandlerGuard::run([this] { m_table->insert(); });
                event->accept();
                return;
            }
            break;
        case Qt::Key_Delete:
            if (modifiers == Qt::ControlModifier) {
                if (canModify())
                    deleteCurrentRow();
                event->accept();
                return;
            }
            break;
        case Qt::Key_Down:
            if (modifiers == Qt::NoModifier && atLastRow()) {
                appendRow(false);
                event->accept();
                return;
            }
            break;
        case Qt::Key_Tab:
            // Tab on the last cell goes on into a new row; it never wraps to the top.
            if (modifiers == Qt::NoModifier && atLastCell()) {
                appendRow(true);
                event->accept();
                return;
            }
            break;
        default:
            break;
        }
    }
    QTableView::keyPressEvent(event);
}

void DbGrid::mousePressEvent(QMouseEvent *event)
{
    QTableView::mousePressEvent(event);
    if (m_refusedText)
        selectionModel()->select(currentIndex(), QItemSelectionModel::ClearAndSelect);
}

void DbGrid::focusOutEvent(QFocusEvent *event)
{
    QTableView::focusOutEvent(event);
    abandonUntouchedInsertIfLeft();
}

void DbGrid::currentChanged(const QModelIndex &current, const QModelIndex &previous)
{
    const bool byOperator = m_table && !m_following && !m_model->isFollowingTable();
    if (byOperator) {
        if (QWidget *editor = openEditor(); editor && !writeEditor(editor)) {
            // The text was refused: the cursor stays in the cell being edited.
            QScopedValueRollback following(m_following, true);
            selectionModel()->setCurrentIndex(previous, QItemSelectionModel::ClearAndSelect);
            editor->setFocus();
            return;
        }
    }
    QTableView::currentChanged(current, previous);
    if (byOperator && current.isValid() && current.row() != m_table->currentPosition()) {
        // Leaving the row posts it; when that fails the cursor goes back to the Table's row.
        HandlerGuard::run([&] { m_table->moveTo(current.row()); });
        followTable();
    }
}

bool DbGrid::edit(const QModelIndex &index, EditTrigger trigger, QEvent *event)
{
    if (!canModify())
        return false;
    if (opensEditor(index, trigger)) {
        const bool ready = HandlerGuard::run([&] {
            if (m_table->currentPosition() != index.row())
                m_table->moveTo(index.row());
            if (m_table->state() == Table::State::Browse)
                m_table->edit();
        });
        if (!ready)
            return false;
    }
    if (!QTableView::edit(index, trigger, event))
        return false;
    if (state() == EditingState && indexWidget(index)) {
        m_editIndex = index;
        m_editStartText = m_model->data(index, Qt::EditRole).toString();
    }
    return true;
}

void DbGrid::commitData(QWidget *editor)
{
    if (m_writing)
        return; // the error box took the focus from the editor
    m_keepEditor = !writeEditor(editor);
}

void DbGrid::closeEditor(QWidget *editor, QAbstractItemDelegate::EndEditHint hint)
{
    if (m_writing)
        return;
    if (std::exchange(m_keepEditor, false)) {
        editor->setFocus();
        return;
    }
    const bool tabFromLastCell = hint == QAbstractItemDelegate::EditNextItem && atLastCell();
    QTableView::closeEditor(editor, tabFromLastCell ? QAbstractItemDelegate::NoHint : hint);
    if (tabFromLastCell)
        appendRow(true);
    if (state() != EditingState)
        m_editIndex = QPersistentModelIndex();
    abandonUntouchedInsertIfLeft();
}

void DbGrid::keyboardSearch(const QString &)
{
    // Typed text never searches: that would read rows all over the table.
}

void DbGrid::changeEvent(QEvent *event)
{
    QTableView::changeEvent(event);
    if (event->type() == QEvent::FontChange) {
        applyRowHeight();
        sizeColumns();
    }
}

void DbGrid::paintEvent(QPaintEvent *event)
{
    QTableView::paintEvent(event);
    // The first screen is up: the rest of the rows next, and after the paint that
    // follows, the exact count of a large table (opened on an estimate). Two short
    // holds of the event loop rather than one long one.
    if (m_model->hasHiddenRows()) {
        QTimer::singleShot(0, this, [this] {
            m_model->revealAllRows();
            viewport()->update();
        });
    } else if (std::exchange(m_countPending, false)) {
        QTimer::singleShot(0, this, [this] {
            if (!m_table || !m_table->isOpen() || m_table->isCountExact())
                return;
            if (m_table->state() != Table::State::Browse)
                m_countPending = true; // not under a row being edited
            else
                HandlerGuard::run([this] { m_table->countExactly(); });
        });
    }
}

void DbGrid::followTable()
{
    if (!m_table || !m_table->isOpen())
        return;
    const qint64 pos = m_table->currentPosition();
    if (pos < 0 || pos >= m_model->rowCount())
        return;
    const QModelIndex current = currentIndex();
    if (current.isValid() && current.row() == pos)
        return;
    discardEditor();
    const int column = current.isValid() ? current.column() : horizontalHeader()->logicalIndex(0);
    QScopedValueRollback following(m_following, true);
    selectionModel()->setCurrentIndex(m_model->index(int(pos), column), QItemSelectionModel::ClearAndSelect);
}

void DbGrid::discardEditor()
{
    if (m_writing)
        return;
    m_keepEditor = false;
    if (QWidget *editor = openEditor())
        QTableView::closeEditor(editor, QAbstractItemDelegate::RevertModelCache);
    m_editIndex = QPersistentModelIndex();
}

void DbGrid::applyRowHeight()
{
    // Every section of the vertical header is visited when these change: only on a
    // new font, never per table.
    const QFontMetrics metrics(font());
    const int rowHeight = metrics.height() + 4;
    if (verticalHeader()->defaultSectionSize() != rowHeight) {
        verticalHeader()->setMinimumSectionSize(rowHeight);
        verticalHeader()->setDefaultSectionSize(rowHeight);
    }
    const int headerMargin = style()->pixelMetric(QStyle::PM_HeaderMargin, nullptr, verticalHeader());
    verticalHeader()->setMinimumWidth(metrics.horizontalAdvance(DbGridModel::indicator(Table::State::Browse))
                                      + 4 * headerMargin);
}

void DbGrid::sizeColumns()
{
    if (!m_table)
        return;
    // Widths from the fields' declarations, never from the rows.
    const QFontMetrics metrics(font());
    const QFontMetrics titleMetrics(horizontalHeader()->font());
    const QLocale &locale = m_model->locale();
    const int headerMargin = style()->pixelMetric(QStyle::PM_HeaderMargin, nullptr, horizontalHeader());
    const int cellMargin = 2 * style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, this) + 6;
    const auto &fields = m_table->fields();
    for (int i = 0; i < fields.size(); ++i) {
        int content = 0;
        switch (fields[i].kind) {
        case FieldKind::String:
            content = metrics.horizontalAdvance(u'0') * fields[i].size;
            break;
        case FieldKind::Date:
            content = metrics.horizontalAdvance(CalendarDate::formatShort(QDate(2000, 12, 28), locale));
            break;
        case FieldKind::Time:
            content = std::max(metrics.horizontalAdvance(TimeOfDay::formatLong(QTime(10, 58, 58), locale)),
                               metrics.horizontalAdvance(TimeOfDay::formatLong(QTime(22, 58, 58), locale)));
            break;
        }
        const int title = titleMetrics.horizontalAdvance(fields[i].name) + 2 * headerMargin;
        setColumnWidth(i, std::max(content + cellMargin, title));
    }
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

QWidget *DbGrid::openEditor() const
{
    if (state() != EditingState || !m_editIndex.isValid())
        return nullptr;
    return indexWidget(m_editIndex);
}

bool DbGrid::writeEditor(QWidget *editor)
{
    if (!m_editIndex.isValid())
        return true;
    const QByteArray property = editor->metaObject()->userProperty().name();
    const QString text = editor->property(property).toString();
    if (text == m_editStartText)
        return true;
    // One input event can try twice (a click in the grid: focus out, then the cursor
    // moves); the operator hears of a refusal once.
    if (text == m_refusedText)
        return false;
    QScopedValueRollback writing(m_writing, true);
    if (!HandlerGuard::run([&] { m_model->writeText(m_editIndex, text); })) {
        m_refusedText = text;
        QTimer::singleShot(0, this, [this] { m_refusedText.reset(); });
        return false;
    }
    // The editor now shows the value as the cell does.
    m_editStartText = editor->property(property).toString();
    return true;
}

bool DbGrid::canModify() const
{
    return !m_readOnly && m_table && m_table->isOpen() && !m_table->isReadOnly();
}

QModelIndex DbGrid::moveCursor(CursorAction action, Qt::KeyboardModifiers modifiers)
{
    const QModelIndex current = currentIndex();
    if ((action == MoveNext && atLastCell()) || (action == MovePrevious && current.isValid() && current.row() == 0
                                                  && horizontalHeader()->visualIndex(current.column()) == 0))
        return current;
    return QTableView::moveCursor(action, modifiers);
}

void DbGrid::appendRow(bool toFirstColumn)
{
    // An appended row still untouched is not appended to again.
    if (!canModify() || !commitEdit()
        || (m_table->state() == Table::State::Insert && !m_table->isModified()))
        return;
    if (!HandlerGuard::run([this] { m_table->append(); }))
        return;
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
    const int rows = m_model->rowCount();
    return rows == 0 || currentIndex().row() == rows - 1;
}

void DbGrid::abandonUntouchedInsertIfLeft()
{
    if (!m_table || m_table->state() != Table::State::Insert || m_table->isModified())
        return;
    // Only a move to another control of this window leaves the grid; a box does not.
    QWidget *focus = QApplication::focusWidget();
    if (!focus || focus == this || isAncestorOf(focus) || focus->window() != window())
        return;
    HandlerGuard::run([this] { m_table->cancel(); });
}

void DbGrid::deleteCurrentRow()
{
    if (m_table->isEmpty() || !DeleteConfirmation::ask(this))
        return;
    HandlerGuard::run([this] { m_table->remove(); });
}
