#pragma once

#include "HistoryDigest.h"

#include <QByteArray>
#include <QString>

class Connection;
struct sqlite3;
struct sqlite3_stmt;

// History entries written into SQLite already chained and sealed, one after the other,
// all with one time. The chain goes on from the newest entry, which must be sealed.
class SqliteSealedEntries
{
public:
    // history: the quoted table name. failure: what a DatabaseError says first. Reads
    // the time and the newest entry's hash; throws DatabaseError.
    SqliteSealedEntries(Connection &connection, sqlite3 *db, const QString &history, QString failure);
    ~SqliteSealedEntries();
    SqliteSealedEntries(const SqliteSealedEntries &) = delete;
    SqliteSealedEntries &operator=(const SqliteSealedEntries &) = delete;

    // The entry's host, user, kind, key, before and after; a null view is stored as NULL.
    // Its time and hash are this writer's. Throws DatabaseError.
    void write(const HistoryEntryBytes &entry);

private:
    [[noreturn]] void fail() const;

    Connection &m_connection;
    sqlite3 *m_db;
    QString m_failure;
    sqlite3_stmt *m_insert = nullptr;
    QByteArray m_at;
    QByteArray m_previous;
    HistoryEntryBytes m_entry;
    HistoryDigest m_digest;
};
