/*
 * Shows a Table's rows to Qt views through a sliding window: m_first is the Table position of view
 * row 0, and positionOf and rowOf convert between the two. The Table's paired signals before and
 * after an insert or removal become the model's begin and end calls, and window moves are
 * announced the same way through addRows and dropRows. m_following is true while such an
 * announcement runs, so a view can tell these changes from the operator's. Typed text goes the
 * other way, from writeText through parse into the Table.
 */
#include "DbGridModel.h"

#include "FieldCodec.h"
#include "KaoqinError.h"

#include <QScopedValueRollback>

#include <algorithm>
#include <climits>
#include <cstdlib>

DbGridModel::DbGridModel(QObject *parent)
    : QAbstractTableModel(parent)
{
}

void DbGridModel::setTable(Table *table)
{
    if (table == m_table)
        return;
    // Signals of the former Table must stop here, since the handlers read m_table and would apply
    // its positions to the new one.
    if (m_table)
        m_table->disconnect(this);
    m_table = table;
    m_first = 0;
    if (table) {
        // A row comes or goes between the Table's two signals: the model announces it
        // around the change itself, and keeps the row count it has announced.
        connect(table, &Table::rowsReset, this, &DbGridModel::resetRows);
        connect(table, &Table::rowAboutToBeInserted, this, &DbGridModel::beginInsertPosition);
        connect(table, &Table::rowInserted, this, &DbGridModel::insertPosition);
        connect(table, &Table::rowAboutToBeRemoved, this, &DbGridModel::beginRemovePosition);
        connect(table, &Table::rowRemoved, this, &DbGridModel::removePosition);
        connect(table, &Table::rowChanged, this, [this](qint64 pos) {
            if (const int row = rowOf(pos); row >= 0)
                Q_EMIT dataChanged(index(row, 0), index(row, columnCount() - 1));
        });
        connect(table, &Table::currentChanged, this, &DbGridModel::moveIndicator);
        // The QPointer already reads null when destroyed is emitted, so this reset leaves the
        // views with zero rows.
        connect(table, &QObject::destroyed, this, &DbGridModel::resetRows);
        // Opening or closing changes the whole set of rows and needs a reset; a move between
        // browse, edit and insert alters just the indicator's glyph.
        connect(table, &Table::stateChanged, this, [this] {
            if (m_open != m_table->isOpen())
                return resetRows();
            moveIndicator();
        });
    }
    resetRows();
}

void DbGridModel::resetRows()
{
    QScopedValueRollback following(m_following, true);
    beginResetModel();
    m_open = m_table && m_table->isOpen();
    // Qt counts rows in int, so a larger Table is capped at INT_MAX before the window is cut from
    // it.
    m_tableRows = m_open ? std::min<qint64>(m_table->rowCount(), INT_MAX) : 0;
    m_rowCount = int(std::min<qint64>(m_tableRows, windowRows));
    // Keeps the window where it was as far as the new row count allows. With 100000 rows the
    // window holds 65536, so m_first can be 34464 at most.
    m_first = std::clamp<qint64>(m_first, 0, m_tableRows - m_rowCount);
    m_indicatorPosition = -1;
    endResetModel();
    moveIndicator();
}

int DbGridModel::rowOf(qint64 pos) const
{
    return pos >= m_first && pos < m_first + m_rowCount ? int(pos - m_first) : -1;
}

bool DbGridModel::holds(qint64 from, qint64 to) const
{
    return rowOf(from) >= 0 && rowOf(to) >= 0;
}

void DbGridModel::showPositions(qint64 from, qint64 to)
{
    if (holds(from, to) || m_rowCount == 0)
        return;
    // Half of the spare rows go before the range. For positions 70000 to 70099 in a window of
    // 65536, (65536 - 100) / 2 = 32718 rows precede it, so the window starts at 37282 unless the
    // clamp moves it to stay inside the Table.
    const qint64 first = from - (m_rowCount - (to - from + 1)) / 2;
    moveWindow(std::clamp<qint64>(first, 0, m_tableRows - m_rowCount));
}

void DbGridModel::moveWindow(qint64 first)
{
    const qint64 shift = first - m_first;
    const int n = m_rowCount;
    if (shift == 0)
        return;
    // Rows that stay keep their place in the view (and its current cell and editor).
    if (std::abs(shift) >= n) {
        // No row is in both windows, so all of them go and a full set comes in.
        dropRows(0, n - 1, m_first);
        addRows(0, n - 1, first);
    } else if (shift > 0) {
        // A shift of 100 removes view rows 0 to 99 and raises m_first in the same step, so the
        // remaining rows still map to their own positions. The 100 new rows then go in at the end.
        dropRows(0, int(shift) - 1, first);
        addRows(n - int(shift), n - 1, first);
    } else {
        // Moving up, the rows at the end go first while m_first stays; it drops to the new start
        // when the rows in front are added.
        dropRows(n + int(shift), n - 1, m_first);
        addRows(0, int(-shift) - 1, first);
    }
}

void DbGridModel::addRows(int first, int last, qint64 newFirst)
{
    QScopedValueRollback following(m_following, true);
    // Qt expects the row count to change between the begin and end calls, so m_first and
    // m_rowCount are updated there, together.
    beginInsertRows({}, first, last);
    m_first = newFirst;
    m_rowCount += last - first + 1;
    endInsertRows();
}

void DbGridModel::dropRows(int first, int last, qint64 newFirst)
{
    QScopedValueRollback following(m_following, true);
    beginRemoveRows({}, first, last);
    m_first = newFirst;
    m_rowCount -= last - first + 1;
    endRemoveRows();
}

void DbGridModel::beginInsertPosition(qint64 pos)
{
    // The position just past the window counts too, otherwise a row appended to the Table would
    // not appear. Removal uses the stricter rowOf, as the row must exist in the window.
    m_changing = pos >= m_first && pos <= m_first + m_rowCount;
    if (m_changing) {
        // Set by hand and not by a scoped guard, because the announcement spans two signals:
        // insertPosition clears it after endInsertRows.
        m_following = true;
        beginInsertRows({}, int(pos - m_first), int(pos - m_first));
    }
}

void DbGridModel::insertPosition(qint64 pos)
{
    ++m_tableRows;
    if (pos < m_first) {
        ++m_first; // the rows shown keep their places
    } else if (std::exchange(m_changing, false)) {
        // In a full window a new row 10 pushes out the last row. A row appended at 65536 pushes
        // out row 0 instead, and m_first goes up by one.
        const int row = int(pos - m_first);
        ++m_rowCount;
        endInsertRows();
        m_following = false;
        // A full window gives up the row at its far end from the new one.
        if (m_rowCount > windowRows) {
            if (row < m_rowCount - 1)
                dropRows(m_rowCount - 1, m_rowCount - 1, m_first);
            else
                dropRows(0, 0, m_first + 1);
        }
    }
    moveIndicator();
}

void DbGridModel::beginRemovePosition(qint64 pos)
{
    m_changing = rowOf(pos) >= 0;
    if (m_changing) {
        m_following = true;
        beginRemoveRows({}, rowOf(pos), rowOf(pos));
    }
}

void DbGridModel::removePosition(qint64 pos)
{
    --m_tableRows;
    if (pos < m_first) {
        --m_first;
    } else if (std::exchange(m_changing, false)) {
        // With 100000 rows and the window at the end (m_first 34464), a removal leaves 65535 rows
        // shown and none after them, so position 34463 comes in at the top.
        --m_rowCount;
        endRemoveRows();
        m_following = false;
        // A window over part of the table takes in the next row, or the one before it.
        if (m_first + m_rowCount < m_tableRows)
            addRows(m_rowCount, m_rowCount, m_first);
        else if (m_first > 0)
            addRows(0, 0, m_first - 1);
    }
    moveIndicator();
}

void DbGridModel::setLocale(const QLocale &locale)
{
    m_locale = locale;
    if (rowCount() > 0)
        Q_EMIT dataChanged(index(0, 0), index(rowCount() - 1, columnCount() - 1), {Qt::DisplayRole});
}

QString DbGridModel::indicator(Table::State state)
{
    switch (state) {
    case Table::State::Browse:
        return QStringLiteral("\u25B6");
    case Table::State::Edit:
        return QStringLiteral("I");
    case Table::State::Insert:
        return QStringLiteral("*");
    case Table::State::Inactive:
        break;
    }
    return {};
}

int DbGridModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : m_rowCount;
}

int DbGridModel::columnCount(const QModelIndex &parent) const
{
    if (parent.isValid() || !m_table)
        return 0;
    return int(m_table->fields().size());
}

QVariant DbGridModel::data(const QModelIndex &index, int role) const
{
    if (!m_table || !index.isValid() || (role != Qt::DisplayRole && role != Qt::EditRole))
        return {};
    try {
        // A value that raises DatabaseError is shown as its raw text. That fallback can fail as
        // well, which is why it sits inside the outer try. The edit role gets the same text as the
        // display role, formatted with the locale that parse reads it back with.
        try {
            return displayText(index.column(), m_table->value(positionOf(index.row()), index.column()));
        } catch (const DatabaseError &) {
            return m_table->rawText(positionOf(index.row()), index.column());
        }
    } catch (const KaoqinError &) {
        // A cell that cannot be read shows empty; painting is no place for a box.
        return {};
    }
}

QVariant DbGridModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (!m_table)
        return {};
    if (orientation == Qt::Horizontal) {
        if (role == Qt::DisplayRole && section >= 0 && section < columnCount())
            return m_table->fields()[section].name;
        return {};
    }
    if (role == Qt::TextAlignmentRole)
        return int(Qt::AlignCenter);
    if (role == Qt::DisplayRole && positionOf(section) == m_table->currentPosition())
        return indicator(m_table->state());
    return {};
}

Qt::ItemFlags DbGridModel::flags(const QModelIndex &index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    return Qt::ItemIsSelectable | Qt::ItemIsEnabled | Qt::ItemIsEditable | Qt::ItemNeverHasChildren;
}

void DbGridModel::writeText(const QModelIndex &index, const QString &text)
{
    if (!m_table || !index.isValid())
        return;
    // Parsed before anything else, so refused text throws while the cursor, the state and the
    // field are still untouched.
    const QVariant value = parse(index.column(), text);
    if (m_table->currentPosition() != positionOf(index.row()))
        m_table->moveTo(positionOf(index.row()));
    // Edit and Insert already take field values; calling edit is needed from Browse alone.
    if (m_table->state() == Table::State::Browse)
        m_table->edit();
    m_table->setFieldValue(index.column(), value);
    if (const int row = rowOf(m_table->currentPosition()); row >= 0)
        Q_EMIT dataChanged(this->index(row, index.column()), this->index(row, index.column()));
}

QString DbGridModel::displayText(int field, const QVariant &value) const
{
    if (!value.isValid() || value.isNull())
        return {};
    return FieldCodec::of(m_table->fields()[field].kind).format(value, m_locale);
}

QVariant DbGridModel::parse(int field, const QString &text) const
{
    // Empty text becomes an invalid QVariant without asking the codec, so clearing a cell works
    // for each kind of field.
    if (text.isEmpty())
        return {};
    const FieldCodec &codec = FieldCodec::of(m_table->fields()[field].kind);
    if (const auto value = codec.parse(text, m_locale))
        return *value;
    throw InvalidValueError(codec.refusal(text));
}

void DbGridModel::moveIndicator()
{
    const qint64 pos = m_table && m_table->isOpen() ? m_table->currentPosition() : -1;
    const qint64 old = std::exchange(m_indicatorPosition, pos);
    // The old position is refreshed even when it equals the new one, because the glyph also
    // depends on the Table's state. A position of -1 maps to no row and emits nothing.
    updateIndicator(old);
    if (pos != old)
        updateIndicator(pos);
}

void DbGridModel::updateIndicator(qint64 pos)
{
    if (const int row = rowOf(pos); row >= 0)
        Q_EMIT headerDataChanged(Qt::Vertical, row, row);
}
