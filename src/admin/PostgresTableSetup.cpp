/*
 * Creates the table over an open connection unless the engine can already describe one of that
 * name; the fields of an existing table are not compared with the given ones. The connection is
 * only referenced, so it must outlive this object.
 */
#include "PostgresTableSetup.h"

#include "Connection.h"
#include "KaoqinError.h"
#include "Engine.h"

#include <QSqlError>
#include <QSqlQuery>

PostgresTableSetup::PostgresTableSetup(Connection &connection)
    : m_connection(connection)
{
}

PostgresTableSetup::Result PostgresTableSetup::ensureTable(const QString &table, const FieldDefs &fields) const
{
    auto &engine = m_connection.engine();
    if (engine.describe(m_connection, table))
        return Result::TableExists;
    // Not prepared: PostgreSQL prepares no CREATE statements.
    QSqlQuery create(m_connection.database());
    if (!create.exec(engine.createTableSql(table, fields)))
        throw DatabaseError(tr("Cannot create the table '%1' in %2: %3")
                                .arg(table, m_connection.description(), create.lastError().text()));
    return Result::CreatedTable;
}
