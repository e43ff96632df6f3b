#include "HistoryUpgrade.h"

#include "AttendanceTable.h"
#include "HistorySchema.h"

QString HistoryUpgrade::summary() const
{
    return QStringLiteral("a history of every change to the attendance table (who, where, when, before and after)");
}

QStringList HistoryUpgrade::missing(Connection &connection) const
{
    return HistorySchema(connection, AttendanceTable::sqlTableName(), AttendanceTable::fields()).missing();
}

void HistoryUpgrade::apply(Connection &connection) const
{
    HistorySchema(connection, AttendanceTable::sqlTableName(), AttendanceTable::fields()).install();
}
