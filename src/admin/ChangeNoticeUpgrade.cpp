#include "ChangeNoticeUpgrade.h"

#include "AttendanceTable.h"
#include "Connection.h"
#include "PostgresChangeTrigger.h"

#include <QCoreApplication>

namespace {

bool isPostgres(Connection &connection)
{
    return connection.database().driverName() == u"QPSQL";
}

} // namespace

QString ChangeNoticeUpgrade::summary() const
{
    return tr("notices by which the desks of a PostgreSQL server show each other's changes at once");
}

QStringList ChangeNoticeUpgrade::missing(Connection &connection) const
{
    if (!isPostgres(connection))
        return {};
    const PostgresChangeTrigger trigger(connection, AttendanceTable::sqlTableName());
    if (!trigger.isInstalled())
        return {tr("the table %1 sends no change notices; the desks poll for each other's changes every 2 s")
                    .arg(AttendanceTable::sqlTableName())};
    if (!trigger.namesBulkInserts())
        return {tr("the change notices of the table %1 name no rows of an import, so that every desk reads "
                   "and counts the table anew at once")
                    .arg(AttendanceTable::sqlTableName())};
    return {};
}

void ChangeNoticeUpgrade::apply(Connection &connection) const
{
    if (isPostgres(connection))
        PostgresChangeTrigger(connection, AttendanceTable::sqlTableName()).install();
}
