#pragma once

#include <QString>

class Connection;

// The names of the tables and triggers that keep a table's history beside it, whatever the
// store: <table>_history and what writes it.
class HistoryTables
{
public:
    static QString historyTable(const QString &table);
    // The desk's row on SQLite, read by the triggers.
    static QString deskTable(const QString &table);
    // The newest entry's number and hash on PostgreSQL, where writers queue.
    static QString headTable(const QString &table);
    static QString triggerName(const QString &table, const QString &what);

    // The columns of an entry that its writer gives, in the order of an import's query
    // of entries (the rest the store fills in).
    static constexpr char entryColumns[] = "host, os_user, action, row_key, before, after";

    // Whether the table is there. Throws DatabaseError.
    static bool exists(Connection &connection, const QString &table);

protected:
    static QString catalogueFailure();
};
