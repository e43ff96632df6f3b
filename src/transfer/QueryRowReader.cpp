/*
 * Reads the attendance table through one forward-only query, started in the constructor, and hands
 * out a row per call to next(). Each call overwrites m_values with the converted columns, which
 * are taken by position in the order of the store's fields.
 */
#include "QueryRowReader.h"

#include "AttendanceStore.h"
#include "AttendanceTable.h"
#include "SqlDialect.h"

#include <QSqlError>

QueryRowReader::QueryRowReader(AttendanceStore &store)
    : AttendanceRowReader(store)
    , m_query(store.database())
{
    m_query.setForwardOnly(true);
    if (!m_query.exec(selectSql()))
        store.fail(QStringLiteral("Cannot read the table %1").arg(AttendanceTable::tableName), m_query.lastError());
}

bool QueryRowReader::next()
{
    // The query returns false both at the end and on an error; only lastError() tells them apart.
    // The row that failed is not counted yet, hence m_row + 1.
    if (!m_query.next()) {
        if (m_query.lastError().isValid())
            m_store.fail(QStringLiteral("Cannot read row %1 of the table %2").arg(m_row + 1).arg(AttendanceTable::tableName),
                         m_query.lastError());
        return false;
    }
    ++m_row;
    const FieldDefs &fields = m_store.fields();
    const SqlDialect &dialect = m_store.dialect();
    for (qsizetype i = 0; i < fields.size(); ++i) {
        const QVariant stored = m_query.value(int(i));
        const auto value = dialect.fromStorage(fields.at(i).kind, stored);
        if (!value)
            badValue(i, stored.toString());
        m_values[i] = *value;
    }
    return true;
}
