#pragma once

#include <QString>
#include <QStringList>

class Connection;

// A SQLite table's own key: an INTEGER PRIMARY KEY column "id" that is its row id. Without
// one, VACUUM may give the rows new row ids, and the history's record keys and the open
// desks' positions would then name other records. add() rebuilds the table with that key,
// every row keeping its row id, and puts back its triggers and indexes; AUTOINCREMENT,
// started above every key the history names, so that a removed record's key is never
// given to another.
class SqliteStableKey
{
public:
    SqliteStableKey(Connection &connection, QString table);

    static inline const QString column = QStringLiteral("id");
    static inline const QString definition = QStringLiteral("\"id\" INTEGER PRIMARY KEY AUTOINCREMENT");

    // Whether the table's row id is a column of its own. Throws DatabaseError.
    bool isStable() const;
    // Rebuilds the table in one transaction; nothing changes when it fails. New keys start
    // above those that keysNamedIn's row_key names, when that table exists. Throws DatabaseError.
    void add(const QString &keysNamedIn) const;

private:
    QString tableSql() const;
    QStringList dependentSql() const;
    QStringList columnNames() const;
    void run(const QString &sql) const;

    Connection &m_connection;
    QString m_table;
};
