#include "PostgresTableSetup.h"

#include "Connection.h"
#include "KaoqinError.h"
#include "SqlDialect.h"

#include <QSqlError>
#include <QSqlQuery>

PostgresTableSetup::PostgresTableSetup(Connection &connection)
    : m_connection(connection)
{
}

PostgresTableSetup::Result PostgresTableSetup::ensureTable(const QString &table, const FieldDefs &fields) const
{
    auto &dialect = m_connection.dialect();
    if (dialect.describe(m_connection, table))
        return Result::TableExists;
    // Not prepared: PostgreSQL prepares no CREATE statements.
    QSqlQuery create(m_connection.database());
    if (!create.exec(dialect.createTableSql(table, fields)))
        throw DatabaseError(tr("Cannot create the table '%1' in %2: %3")
                                .arg(table, m_connection.description(), create.lastError().text()));
    return Result::CreatedTable;
}
