#pragma once

#include <QString>
#include <QVariantList>

struct HistoryEntry;
struct sqlite3;
struct sqlite3_stmt;

// One INSERT prepared on a SQLite handle, for many rows: faster than a query per row.
class SqliteRows
{
public:
    // Throws BackupError with what.
    SqliteRows(sqlite3 *db, const QString &sql, QString what);
    ~SqliteRows();
    SqliteRows(const SqliteRows &) = delete;
    SqliteRows &operator=(const SqliteRows &) = delete;

    // Values as text (or null when empty), whole numbers as integers. Throws BackupError.
    void add(const QVariantList &values);

    // A history entry as the values of (id, at, host, os_user, db_role, action, row_key,
    // before, after, hash, reverts); empty texts and no reverted entry as null.
    static QVariantList ofEntry(const HistoryEntry &entry);

    // Runs a statement on the handle; throws BackupError with what.
    static void run(sqlite3 *db, const char *sql, const QString &what);

private:
    [[noreturn]] void fail() const;

    sqlite3 *m_db;
    sqlite3_stmt *m_statement = nullptr;
    QString m_what;
};
