#pragma once

#include <QList>
#include <QSqlQuery>
#include <QVariant>

class AttendanceStore;

// Every row of the attendance table in key order, read forward only so that memory
// stays bounded whatever the table's size. Values are QString, QDate, QTime or an
// invalid QVariant (empty), in the nine fields' order.
class AttendanceRowReader
{
public:
    // Throws DatabaseError when the table cannot be read.
    explicit AttendanceRowReader(AttendanceStore &store);

    // False after the last row. Throws DatabaseError for a stored value that is not of
    // its field's kind, naming the row and the field.
    bool next();
    const QList<QVariant> &values() const { return m_values; }
    qint64 rowNumber() const { return m_row; }

private:
    AttendanceStore &m_store;
    QSqlQuery m_query;
    QList<QVariant> m_values;
    qint64 m_row = 0;
};
