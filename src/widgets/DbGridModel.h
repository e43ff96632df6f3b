#pragma once

#include "Table.h"

#include <QAbstractTableModel>
#include <QLocale>
#include <QPointer>

// The rows of a Table for a view: one column per field in field order, titled with the
// field names. Reads each cell through the Table, which fetches pages on demand. The
// view's rows are a window of at most windowRows rows of the Table, which the view moves
// with showPositions; so a view over a table of any size holds the same few rows and
// its memory does not grow with the table. The vertical header is the row indicator of
// the current row.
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

    static constexpr int windowRows = 1 << 16;
    // The Table's rows as far as announced, and the position of the view's row 0.
    qint64 tableRows() const { return m_tableRows; }
    qint64 firstPosition() const { return m_first; }
    qint64 positionOf(int row) const { return m_first + row; }
    // The view's row of a Table position; -1 outside the window.
    int rowOf(qint64 pos) const;
    bool holds(qint64 from, qint64 to) const;
    // Moves the window so that it holds positions from..to (with from..to in its middle),
    // as rows removed at one end and added at the other.
    void showPositions(qint64 from, qint64 to);

    // True while the model passes a change of the Table on to its views.
    bool isFollowingTable() const { return m_following; }

private:
    void resetRows();
    void beginInsertPosition(qint64 pos);
    void insertPosition(qint64 pos);
    void beginRemovePosition(qint64 pos);
    void removePosition(qint64 pos);
    void moveWindow(qint64 first);
    void addRows(int first, int last, qint64 newFirst);
    void dropRows(int first, int last, qint64 newFirst);
    QString displayText(int field, const QVariant &value) const;
    QVariant parse(int field, const QString &text) const;
    void moveIndicator();
    void updateIndicator(qint64 pos);

    QPointer<Table> m_table;
    QLocale m_locale = QLocale::system();
    qint64 m_indicatorPosition = -1;
    bool m_open = false;
    qint64 m_tableRows = 0; // the Table's, as far as announced changes go
    qint64 m_first = 0;     // the window: positions m_first .. m_first + m_rowCount - 1
    int m_rowCount = 0;     // announced to views
    bool m_following = false;
    bool m_changing = false; // rows announced as coming or going, until the Table's change is done
};
