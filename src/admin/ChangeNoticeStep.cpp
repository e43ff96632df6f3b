/*
 * Installs the change trigger for one table and puts the outcome into words. apply() asks for the
 * driver first, so other databases are never queried for triggers, then installs only when none is
 * found, which makes a second run harmless. describe() takes the Result that apply() returned for
 * the same connection.
 */
#include "ChangeNoticeStep.h"

#include "Connection.h"
#include "PostgresChangeTrigger.h"

ChangeNoticeStep::ChangeNoticeStep(QString table)
    : m_table(std::move(table))
{
}

ChangeNoticeStep::Result ChangeNoticeStep::apply(Connection &connection) const
{
    if (connection.database().driverName() != u"QPSQL")
        return Result::NotNeeded;
    const PostgresChangeTrigger trigger(connection, m_table);
    if (trigger.isInstalled())
        return Result::AlreadyThere;
    trigger.install();
    return Result::Added;
}

QString ChangeNoticeStep::describe(Result result, const Connection &connection) const
{
    switch (result) {
    case Result::Added:
        return QStringLiteral("Added the change notices of the table %1 in %2: the desks show each other's changes "
                              "at once.").arg(m_table, connection.description());
    case Result::AlreadyThere:
        return QStringLiteral("The table %1 in %2 already sends change notices.").arg(m_table, connection.description());
    case Result::NotNeeded:
        // Leaves the switch for the return below it.
        break;
    }
    return QStringLiteral("The table %1 in %2 needs no change notices (SQLite).").arg(m_table, connection.description());
}
