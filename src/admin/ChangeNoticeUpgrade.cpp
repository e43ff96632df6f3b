/*
 * Checks for and installs the trigger through which a PostgreSQL server tells the desks of changes
 * to the attendance table. missing() gives at most one text, and an empty list when there is
 * nothing to do. Both it and apply() ask the engine first, so that the trigger is neither looked
 * for nor installed where the server sends no notices.
 */
#include "ChangeNoticeUpgrade.h"

#include "AttendanceTable.h"
#include "Connection.h"
#include "Engine.h"
#include "PostgresChangeTrigger.h"

#include <QCoreApplication>

namespace {

// Desks hear each other through the server only where its triggers send notices.
bool hearsServerNotices(Connection &connection)
{
    return connection.engine().changeWatchKind() == Engine::ChangeWatchKind::ServerNotices;
}

} // namespace

QString ChangeNoticeUpgrade::summary() const
{
    return tr("notices by which the desks of a PostgreSQL server show each other's changes at once");
}

QStringList ChangeNoticeUpgrade::missing(Connection &connection) const
{
    if (!hearsServerNotices(connection))
        return {};
    const PostgresChangeTrigger trigger(connection, AttendanceTable::sqlTableName());
    if (!trigger.isInstalled())
        return {tr("the table %1 sends no change notices; the desks poll for each other's changes every 2 s")
                    .arg(AttendanceTable::sqlTableName())};
    // Asked only of an installed trigger. One that is there but does not name bulk inserts is
    // reported too, so it counts as something to upgrade.
    if (!trigger.namesBulkInserts())
        return {tr("the change notices of the table %1 name no rows of an import, so that every desk reads "
                   "and counts the table anew at once")
                    .arg(AttendanceTable::sqlTableName())};
    return {};
}

void ChangeNoticeUpgrade::apply(Connection &connection) const
{
    // Does not ask missing() again: install() is called whether the trigger is absent, names no
    // bulk inserts or is complete.
    if (hearsServerNotices(connection))
        PostgresChangeTrigger(connection, AttendanceTable::sqlTableName()).install();
}
