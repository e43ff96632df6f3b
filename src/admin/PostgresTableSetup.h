#pragma once

#include "FieldDef.h"

#include <QCoreApplication>
#include <QString>

class Connection;

// Creates a table with its key column on a PostgreSQL server. A table that exists is
// left as it is.
class PostgresTableSetup
{
    Q_DECLARE_TR_FUNCTIONS(PostgresTableSetup)

public:
    enum class Result { CreatedTable, TableExists };

    explicit PostgresTableSetup(Connection &connection);

    // Throws DatabaseError when the table cannot be created.
    Result ensureTable(const QString &table, const FieldDefs &fields) const;

private:
    Connection &m_connection;
};
