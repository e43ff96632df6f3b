/*
 * Holds what the readers share: the ordered select, one value slot per field and the error for a
 * value that does not fit. A reader must count m_row up before it checks a row's values, since
 * badValue takes the row number from it.
 */
#include "AttendanceRowReader.h"

#include "AttendanceStore.h"
#include "AttendanceTable.h"
#include "KaoqinError.h"

AttendanceRowReader::AttendanceRowReader(AttendanceStore &store)
    : m_store(store)
    , m_values(store.fields().size())
{
}

QString AttendanceRowReader::selectSql() const
{
    return QStringLiteral("SELECT %1 FROM %2 ORDER BY %3").arg(m_store.columnList(), m_store.table(), m_store.keyColumn());
}

QString AttendanceRowReader::kindText(FieldKind kind)
{
    switch (kind) {
    case FieldKind::String: return tr("text");
    case FieldKind::Date: return tr("date");
    case FieldKind::Time: return tr("time");
    }
    return {};
}

void AttendanceRowReader::badValue(qsizetype field, const QString &stored) const
{
    const FieldDef &declared = m_store.fields().at(field);
    // The texts go in by one arg call, so a sequence such as %5 inside the stored value is not
    // taken for a placeholder.
    throw DatabaseError(tr("Row %1 of the table %2: the field '%3' holds '%4', which is not a %5")
                            .arg(m_row)
                            .arg(AttendanceTable::tableName, declared.name, stored, kindText(declared.kind)));
}
