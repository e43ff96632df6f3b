#pragma once

#include "FieldDef.h"

#include <QCoreApplication>
#include <QString>

#include <functional>

class QSqlQuery;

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
    // Runs read (bound to the last key read, 0 first) batch after batch until one comes
    // back short; each takes the current row and returns its key.
    void inBatches(QSqlQuery &read, const QString &what, const std::function<qint64()> &each);

    Connection &m_source;
    QString m_table;
    FieldDefs m_fields;
};
