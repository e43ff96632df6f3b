/*
 * Holds the field list in one place and builds data sets from it, so that each one create() makes
 * has the same fields in the same order.
 */
#include "AttendanceTable.h"

#include "Table.h"


namespace AttendanceTable {

const FieldDefs &fields()
{
    // Built on the first call and kept until the program ends, so the returned reference stays
    // valid.
    static const FieldDefs declared{
        {name, FieldKind::String, 8},
        {major, FieldKind::String, 10},
        {teacher, FieldKind::String, 8},
        {date, FieldKind::Date, 0},
        {classStart, FieldKind::Time, 0},
        {classEnd, FieldKind::Time, 0},
        {classLength, FieldKind::Time, 0},
        {accumulated, FieldKind::Time, 0},
        {status, FieldKind::Time, 0},
    };
    return declared;
}

Table *create(QObject *parent)
{
    return new Table(dataSetName, fields(), databaseName, tableName, parent);
}

QString sqlTableName()
{
    return Table::sqlTableName(tableName);
}

} // namespace AttendanceTable
