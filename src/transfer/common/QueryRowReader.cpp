/*
 * Reads the table batch by batch, each starting after the last key of the one before. next() moves
 * within the current batch and calls nextBatch() at its end. This needs unique keys: of rows
 * sharing a key across a batch's edge, the later ones would be skipped.
 */
#include "QueryRowReader.h"

#include "AttendanceStore.h"
#include "AttendanceTable.h"
#include "Engine.h"

QueryRowReader::QueryRowReader(AttendanceStore &store)
    : AttendanceRowReader(store)
{
    const QString what = AttendanceRowReader::tr("Cannot read the table %1").arg(AttendanceTable::tableName);
    // The key is selected after the fields, so its index in a row is fields.size().
    const QString select = QStringLiteral("SELECT %1, %2 FROM %3").arg(store.columnList(), store.keyColumn(), store.table());
    const QString order = QStringLiteral(" ORDER BY %1 LIMIT %2").arg(store.keyColumn()).arg(batchRows);
    m_first = store.prepare(what, select + order);
    m_following = store.prepare(what, select + QStringLiteral(" WHERE %1 > ?").arg(store.keyColumn()) + order);
    store.execute(what, m_first);
    m_batch = &m_first;
}

bool QueryRowReader::nextBatch()
{
    // A short batch was the last: 25,000 rows come as 10,000, 10,000 and 5,000 without a fourth
    // query. With 20,000 a third query runs and returns nothing.
    if (m_batchRows < batchRows)
        return false;
    m_store.execute(AttendanceRowReader::tr("Cannot read row %1 of the table %2").arg(m_row + 1).arg(AttendanceTable::tableName),
                    m_following, {m_lastKey});
    m_first.finish();
    m_batch = &m_following;
    m_batchRows = 0;
    return m_batch->next();
}

bool QueryRowReader::next()
{
    if (!m_batch->next() && !nextBatch())
        return false;
    ++m_row;
    ++m_batchRows;
    const FieldDefs &fields = m_store.fields();
    const Engine &engine = m_store.engine();
    for (qsizetype i = 0; i < fields.size(); ++i) {
        const QVariant stored = m_batch->value(int(i));
        const auto value = engine.fromStorage(fields.at(i).kind, stored);
        if (!value)
            badValue(i, stored.toString());
        m_values[i] = *value;
    }
    m_lastKey = m_batch->value(int(fields.size()));
    return true;
}
