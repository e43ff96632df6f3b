#pragma once

#include "FieldDef.h"

#include <QCoreApplication>
#include <QString>

// Creates a table in a SQLite database file, creating the file (readable by its owner
// only) when it does not exist. A table that exists is left as it is.
class SqliteTableSetup
{
    Q_DECLARE_TR_FUNCTIONS(SqliteTableSetup)

public:
    enum class Result { CreatedDatabase, CreatedTable, TableExists };

    explicit SqliteTableSetup(QString databasePath);

    // Throws DatabaseError when the file cannot be created or is not a database.
    Result ensureTable(const QString &table, const FieldDefs &fields) const;

private:
    // False when the table exists.
    bool createTable(const QString &table, const FieldDefs &fields) const;

    QString m_path;
};
