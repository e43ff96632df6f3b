/*
 * Presents a list of change rows as a flat, read-only table with one column for each enumerator of
 * Column before ColumnCount. setRows() replaces the whole list within a model reset, and data()
 * and headerData() switch over the same enumerators, so a new column needs a case in both.
 */
#include "HistoryModel.h"

HistoryModel::HistoryModel(QObject *parent)
    : QAbstractTableModel(parent)
{
}

void HistoryModel::setRows(QList<HistoryRow> rows)
{
    beginResetModel();
    m_rows = std::move(rows);
    endResetModel();
}

int HistoryModel::rowCount(const QModelIndex &parent) const
{
    // A cell has no children, so a valid parent gets 0; otherwise views that ask for nested rows
    // would see the table repeated under each cell.
    return parent.isValid() ? 0 : int(m_rows.size());
}

int HistoryModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : ColumnCount;
}

QVariant HistoryModel::data(const QModelIndex &index, int role) const
{
    if (!checkIndex(index, CheckIndexOption::IndexIsValid) || role != Qt::DisplayRole)
        return {};
    // The kind and the class date belong to the row itself; the other columns come from the
    // history line inside it.
    const HistoryRow &row = m_rows.at(index.row());
    const HistoryLine &line = row.line;
    switch (index.column()) {
    case When: return line.when;
    case Desk: return line.desk;
    case Kind: return row.kind;
    case Record: return line.record;
    case ClassDate: return row.classDate;
    case Field: return line.field;
    case Before: return line.before;
    case After: return line.after;
    default: return {};
    }
}

QVariant HistoryModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return {};
    switch (section) {
    case When: return tr("When");
    case Desk: return tr("Desk");
    case Kind: return tr("Change");
    case Record: return tr("Record");
    case ClassDate: return tr("Class date");
    case Field: return tr("Field");
    case Before: return tr("Before");
    case After: return tr("After");
    default: return {};
    }
}
