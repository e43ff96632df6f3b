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
    // The number of the entry that a revert undid, in the history and (SQLite) the desk
    // table; not there in a history made before it was kept, until upgrade adds it.
    static constexpr char revertsColumn[] = "reverts";

    // Whether the table is there. Throws DatabaseError.
    static bool exists(Connection &connection, const QString &table);
    // Whether the table has the column. Throws DatabaseError.
    static bool hasColumn(Connection &connection, const QString &table, const QString &column);
    // Whether the history of table keeps the number a revert undid. Throws DatabaseError.
    static bool keepsReverts(Connection &connection, const QString &table);

protected:
    static QString catalogueFailure();
};
