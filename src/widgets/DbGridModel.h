#pragma once

#include "Table.h"

#include <QAbstractTableModel>
#include <QLocale>
#include <QPointer>

// The rows of a Table for a view: one column per field in field order, titled with the
// field names. Reads each cell through the Table, which fetches pages on demand, so a
// view shows a table of any size without reading all of it. The vertical header is the
// row indicator of the current row.
class DbGridModel : public QAbstractTableModel
{
    Q_OBJECT

public:
    explicit DbGridModel(QObject *parent = nullptr);

    void setTable(Table *table);
    Table *table() const { return m_table; }

    // Dates show in the locale's short format, times in the long time format.
    void setLocale(const QLocale &locale);
    const QLocale &locale() const { return m_locale; }

    // Text of the row indicator: current row in browse, edit and insert state.
    static QString indicator(Table::State state);

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;

    // Writes typed text into a cell: makes its row current and puts it into Edit first.
    // Empty text empties the field; unreadable dates and times throw InvalidValueError.
    void writeText(const QModelIndex &index, const QString &text);

    // A view is given the first rows at first and the rest with revealAllRows(), which
    // the grid calls once it has painted: sizing a view for a million rows takes longer
    // than everything else before the first paint. Any change of the Table reveals them too.
    static constexpr int firstRows = 256;
    bool hasHiddenRows() const { return m_rowCount < m_tableRows; }
    void revealAllRows();

    // True while the model passes a change of the Table on to its views.
    bool isFollowingTable() const { return m_following; }

private:
    void resetRows();
    QString displayText(int field, const QVariant &value) const;
    QVariant parse(int field, const QString &text) const;
    void moveIndicator();
    void updateIndicatorRow(qint64 row);

    QPointer<Table> m_table;
    QLocale m_locale = QLocale::system();
    qint64 m_indicatorRow = -1;
    bool m_open = false;
    int m_rowCount = 0;  // announced to views
    int m_tableRows = 0; // the Table's, as far as announced changes go
    bool m_following = false;
};
