#pragma once

#include "FieldDef.h"

#include <QCoreApplication>
#include <QList>
#include <QVariant>


class AttendanceStore;

// Every row of the attendance table in key order, read forward only so that memory
// stays bounded whatever the table's size. Values are QString, QDate, QTime or an
// invalid QVariant (empty), in the nine fields' order. AttendanceRowReaders::open
// chooses the reader.
class AttendanceRowReader
{
    Q_DECLARE_TR_FUNCTIONS(AttendanceRowReader)

public:
    virtual ~AttendanceRowReader() = default;

    // False after the last row. Throws DatabaseError for a stored value that is not of
    // its field's kind, naming the row and the field.
    virtual bool next() = 0;
    const QList<QVariant> &values() const { return m_values; }
    qint64 rowNumber() const { return m_row; }

protected:
    explicit AttendanceRowReader(AttendanceStore &store);

    QString selectSql() const;
    [[noreturn]] void badValue(qsizetype field, const QString &stored) const;
    // The kind of a field in the words of the messages ("date").
    static QString kindText(FieldKind kind);

    AttendanceStore &m_store;
    QList<QVariant> m_values;
    qint64 m_row = 0;
};
