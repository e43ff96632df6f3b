/*
 * Runs one forward-only query over the table and converts each row's stored values to their
 * fields' kinds. Each call of next() overwrites the same list, so a caller that needs a row later
 * must copy its values first.
 */
#include "AttendanceRowReader.h"

#include "AttendanceStore.h"
#include "AttendanceTable.h"
#include "KaoqinError.h"
#include "SqlDialect.h"

#include <QSqlError>

AttendanceRowReader::AttendanceRowReader(AttendanceStore &store)
    : m_store(store)
    , m_query(store.database())
{
    m_query.setForwardOnly(true);
    if (!m_query.exec(QStringLiteral("SELECT %1 FROM %2 ORDER BY %3")
                          .arg(store.columnList(), store.table(), store.keyColumn())))
        store.fail(QStringLiteral("Cannot read the table %1").arg(AttendanceTable::tableName), m_query.lastError());
    m_values.resize(store.fields().size());
}

bool AttendanceRowReader::next()
{
    // False means either the end of the rows or a failed read; only the query's last error tells
    // them apart. The failed row is not counted yet, hence m_row + 1 in the message.
    if (!m_query.next()) {
        if (m_query.lastError().isValid())
            m_store.fail(QStringLiteral("Cannot read row %1 of the table %2").arg(m_row + 1).arg(AttendanceTable::tableName),
                         m_query.lastError());
        return false;
    }
    ++m_row;
    const FieldDefs &fields = m_store.fields();
    const SqlDialect &dialect = m_store.dialect();
    // Columns are matched to fields by position alone, so the store's columnList() must keep the
    // order of fields().
    for (qsizetype i = 0; i < fields.size(); ++i) {
        const QVariant stored = m_query.value(int(i));
        const auto value = dialect.fromStorage(fields.at(i).kind, stored);
        if (!value)
            throw DatabaseError(QStringLiteral("Row %1 of the table %2: the field '%3' holds '%4', which is not a %5")
                                    .arg(m_row)
                                    .arg(AttendanceTable::tableName, fields.at(i).name, stored.toString(),
                                         kindName(fields.at(i).kind).toLower()));
        m_values[i] = *value;
    }
    return true;
}
