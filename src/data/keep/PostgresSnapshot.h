#pragma once

#include "FieldDef.h"

#include <QCoreApplication>
#include <QString>

class Connection;

// A table on a PostgreSQL server and its history, read in one REPEATABLE READ snapshot
// into a new SQLite database with kaoqin's own table, history and triggers: the rows with
// their keys, the entries as the server chained them.
class PostgresSnapshot
{
    Q_DECLARE_TR_FUNCTIONS(PostgresSnapshot)

public:
    PostgresSnapshot(Connection &source, QString table, FieldDefs fields);
    // Throws BackupError or DatabaseError; target is then incomplete.
    void copyTo(const QString &target);

private:
    static constexpr int batch = 10'000;

    void copyRows(Connection &target);
    void copyEntries(Connection &target);

    Connection &m_source;
    QString m_table;
    FieldDefs m_fields;
};
