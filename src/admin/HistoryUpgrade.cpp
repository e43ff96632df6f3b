/*
 * Hands the work to HistorySchema: missing() and apply() build it from the same connection, table
 * name and field list, so what is looked for is also what gets installed.
 */
#include "HistoryUpgrade.h"

#include "AttendanceTable.h"
#include "HistorySchema.h"

#include <QCoreApplication>

QString HistoryUpgrade::summary() const
{
    return QCoreApplication::translate("HistoryUpgrade", "every change to the attendance table recorded: when, from which desk, fields before and after");
}

QStringList HistoryUpgrade::missing(Connection &connection) const
{
    return HistorySchema(connection, AttendanceTable::sqlTableName(), AttendanceTable::fields()).missing();
}

void HistoryUpgrade::apply(Connection &connection) const
{
    HistorySchema(connection, AttendanceTable::sqlTableName(), AttendanceTable::fields()).install();
}
