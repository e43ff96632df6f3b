#pragma once

#include "ChangeRows.h"

#include <QAbstractTableModel>

// The change history of a person's records as a read-only table, newest first: when,
// the desk, the kind of change, the record and its class date, the field and its value
// before and after.
class HistoryModel : public QAbstractTableModel
{
    Q_OBJECT

public:
    enum Column { When, Desk, Kind, Record, ClassDate, Field, Before, After, ColumnCount };

    explicit HistoryModel(QObject *parent = nullptr);

    void setRows(QList<HistoryRow> rows);
    const QList<HistoryRow> &rows() const { return m_rows; }

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

private:
    QList<HistoryRow> m_rows;
};
