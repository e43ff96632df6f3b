#pragma once

#include <QString>

class Connection;

// The triggers on a PostgreSQL table that tell listening desks, at each commit, which
// rows changed: NOTIFY on channel() with a payload "I 1,2", "U 7" or "D 9" (inserted,
// updated, deleted keys), "I+ 100000 1001 101000" for more inserted rows than a payload
// lists (how many, smallest and largest key), or "*" when a statement changed or deleted
// that many rows or the table was emptied. Statement-level, so a bulk import sends one
// notice.
class PostgresChangeTrigger
{
public:
    // table: a name from the program's own fixed list.
    PostgresChangeTrigger(Connection &connection, QString table);

    // The channel desks LISTEN on for the table.
    static QString channel(const QString &table);
    // Rows a payload lists at most; more make "*".
    static constexpr int keysPerNotice = 64;

    // Whether all the triggers are in place. Throws DatabaseError when the catalogue
    // cannot be read.
    bool isInstalled() const;
    // Whether the notice function names a bulk insert's rows ("I+"), as this version's does.
    bool namesBulkInserts() const;
    // Creates or replaces the function and the triggers, in one transaction; throws
    // DatabaseError when they cannot be created (and leaves the table as it was).
    void install() const;

private:
    Connection &m_connection;
    QString m_table;
};
