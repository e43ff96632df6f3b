#include "DbGridModel.h"

#include "KaoqinError.h"
#include "TimeOfDay.h"

#include <QScopedValueRollback>

#include <climits>

DbGridModel::DbGridModel(QObject *parent)
    : QAbstractTableModel(parent)
{
}

void DbGridModel::setTable(Table *table)
{
    if (table == m_table)
        return;
    if (m_table)
        m_table->disconnect(this);
    m_table = table;
    if (table) {
        // The Table has already changed when it signals; the model passes each change on
        // and keeps the row count it has announced, so views never see rows early.
        connect(table, &Table::rowsReset, this, &DbGridModel::resetRows);
        connect(table, &Table::rowInserted, this, [this](qint64 pos) {
            revealAllRows();
            QScopedValueRollback following(m_following, true);
            beginInsertRows({}, int(pos), int(pos));
            m_tableRows = ++m_rowCount;
            endInsertRows();
            moveIndicator();
        });
        connect(table, &Table::rowRemoved, this, [this](qint64 pos) {
            revealAllRows();
            QScopedValueRollback following(m_following, true);
            beginRemoveRows({}, int(pos), int(pos));
            m_tableRows = --m_rowCount;
            endRemoveRows();
            moveIndicator();
        });
        connect(table, &Table::rowChanged, this, [this](qint64 pos) {
            revealAllRows();
            if (pos >= 0 && pos < rowCount())
                Q_EMIT dataChanged(index(int(pos), 0), index(int(pos), columnCount() - 1));
        });
        connect(table, &Table::currentChanged, this, [this] {
            revealAllRows();
            moveIndicator();
        });
        connect(table, &QObject::destroyed, this, &DbGridModel::resetRows);
        connect(table, &Table::stateChanged, this, [this] {
            if (m_open != m_table->isOpen())
                return resetRows();
            revealAllRows();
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
    m_tableRows = m_open ? int(std::min<qint64>(m_table->rowCount(), INT_MAX)) : 0;
    m_rowCount = std::min(m_tableRows, firstRows);
    m_indicatorRow = -1;
    endResetModel();
    moveIndicator();
}

void DbGridModel::revealAllRows()
{
    if (m_rowCount >= m_tableRows)
        return;
    QScopedValueRollback following(m_following, true);
    beginInsertRows({}, m_rowCount, m_tableRows - 1);
    m_rowCount = m_tableRows;
    endInsertRows();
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
        try {
            return displayText(index.column(), m_table->value(index.row(), index.column()));
        } catch (const DatabaseError &) {
            return m_table->rawText(index.row(), index.column());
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
    if (role == Qt::DisplayRole && section == m_table->currentPosition())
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
    const QVariant value = parse(index.column(), text);
    if (m_table->currentPosition() != index.row())
        m_table->moveTo(index.row());
    if (m_table->state() == Table::State::Browse)
        m_table->edit();
    m_table->setFieldValue(index.column(), value);
    const QModelIndex written = this->index(int(m_table->currentPosition()), index.column());
    Q_EMIT dataChanged(written, written);
}

QString DbGridModel::displayText(int field, const QVariant &value) const
{
    if (!value.isValid() || value.isNull())
        return {};
    switch (m_table->fields()[field].kind) {
    case FieldKind::Date:
        return CalendarDate::formatShort(value.toDate(), m_locale);
    case FieldKind::Time:
        return TimeOfDay::formatLong(value.toTime(), m_locale);
    case FieldKind::String:
        break;
    }
    return value.toString();
}

QVariant DbGridModel::parse(int field, const QString &text) const
{
    if (text.isEmpty())
        return {};
    switch (m_table->fields()[field].kind) {
    case FieldKind::Date:
        if (const auto date = CalendarDate::parse(text, m_locale))
            return *date;
        throw InvalidValueError(QStringLiteral("'%1' is not a valid date").arg(text));
    case FieldKind::Time:
        if (const auto time = TimeOfDay::parse(text, m_locale))
            return *time;
        throw InvalidValueError(QStringLiteral("'%1' is not a valid time").arg(text));
    case FieldKind::String:
        break;
    }
    return text;
}

void DbGridModel::moveIndicator()
{
    const qint64 row = m_table && m_table->isOpen() ? m_table->currentPosition() : -1;
    const qint64 old = std::exchange(m_indicatorRow, row);
    updateIndicatorRow(old);
    if (row != old)
        updateIndicatorRow(row);
}

void DbGridModel::updateIndicatorRow(qint64 row)
{
    if (row >= 0 && row < rowCount())
        Q_EMIT headerDataChanged(Qt::Vertical, int(row), int(row));
}
