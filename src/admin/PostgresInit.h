#pragma once

#include <QCoreApplication>
#include <QString>
#include <QStringList>

class Connection;

// init --postgresql key=value...: creates the attendance table on a PostgreSQL server
// and then defines the database name kq with those keys. Never changes what exists;
// never writes a password.
class PostgresInit
{
    Q_DECLARE_TR_FUNCTIONS(PostgresInit)

public:
    explicit PostgresInit(QString table);

    // Throws UsageError for arguments that are not connection keys, KaoqinError when the
    // server cannot be reached or the table not created (databases.ini is then untouched).
    int run(const QStringList &arguments) const;

    static QString usage();

private:
    void ensureTable(Connection &connection) const;

    QString m_table;
};
