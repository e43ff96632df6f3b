/*
 * Derives the names of a history's tables and triggers from the table's name, and asks the
 * catalogue whether a table or column is there, in the SQL of the connection's engine.
 */
#include "HistoryTables.h"

#include "Connection.h"
#include "Engine.h"
#include "HistoryDialect.h"
#include "KaoqinError.h"

#include <QCoreApplication>
#include <QSqlError>
#include <QSqlQuery>

QString HistoryTables::historyTable(const QString &table)
{
    return table + QStringLiteral("_history");
}

QString HistoryTables::deskTable(const QString &table)
{
    return table + QStringLiteral("_history_desk");
}

QString HistoryTables::headTable(const QString &table)
{
    return table + QStringLiteral("_history_head");
}

// For the table staff and the word insert this gives staff_history_insert. PostgreSQL's trigger
// function is named this way too, with the word record.
QString HistoryTables::triggerName(const QString &table, const QString &what)
{
    return table + QStringLiteral("_history_") + what;
}

QString HistoryTables::catalogueFailure()
{
    return QCoreApplication::translate("HistorySchema", "Cannot read the catalogue");
}

bool HistoryTables::exists(Connection &connection, const QString &table)
{
    QSqlQuery query(connection.database());
    query.setForwardOnly(true);
    // A catalogue query that gives no row is a failure as well, so false means that the catalogue
    // answered and the table is not there.
    if (!connection.execute(query, connection.engine().tableExistsSql(table)) || !query.next())
        throw DatabaseError(connection.failure(catalogueFailure(), query.lastError()));
    return query.value(0).toBool();
}

bool HistoryTables::hasColumn(Connection &connection, const QString &table, const QString &column)
{
    QSqlQuery query(connection.database());
    query.setForwardOnly(true);
    if (!connection.execute(query, connection.engine().history().columnCountSql(table, column)) || !query.next())
        throw DatabaseError(connection.failure(catalogueFailure(), query.lastError()));
    // The query counts matching columns, so an absent one is a row holding 0, not an empty result.
    return query.value(0).toLongLong() > 0;
}

bool HistoryTables::keepsReverts(Connection &connection, const QString &table)
{
    return hasColumn(connection, historyTable(table), QString::fromLatin1(revertsColumn));
}
