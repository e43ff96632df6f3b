/*
 * Gives the attendance table a key of its own where the engine reports none. missing() and apply()
 * put the same question to the engine, so apply() leaves a table that already has its key alone.
 */
#include "StableKeyUpgrade.h"

#include "AttendanceTable.h"
#include "Connection.h"
#include "Engine.h"
#include "HistorySchema.h"

QString StableKeyUpgrade::summary() const
{
    return tr("a key of its own for each record of the attendance table, which VACUUM keeps (SQLite)");
}

QStringList StableKeyUpgrade::missing(Connection &connection) const
{
    if (connection.engine().hasStableKey(connection, AttendanceTable::sqlTableName()))
        return {};
    return {tr("the table %1 has no key of its own: VACUUM may give its records new numbers, and the history's "
               "record numbers would then name other records")
                .arg(AttendanceTable::sqlTableName())};
}

void StableKeyUpgrade::apply(Connection &connection) const
{
    // The history table goes along because its record numbers refer to the records that get the
    // key.
    if (!connection.engine().hasStableKey(connection, AttendanceTable::sqlTableName()))
        connection.engine().addStableKey(connection, AttendanceTable::sqlTableName(),
                                         HistorySchema::historyTable(AttendanceTable::sqlTableName()));
}
