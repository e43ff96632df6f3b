#pragma once

#include <QString>

class QSqlDatabase;

// Makes every commit on a SQLite database survive a crash or a power cut: the
// write-ahead log with a full sync at each commit. Where the log cannot be set up (a
// folder the program may not write, a file system without shared memory), the rollback
// journal with a full sync serves instead, which is as durable; kaoqin-admin check names
// the mode in use. Any other outcome is an error, never a silent fallback.
namespace SqliteDurability {

// Throws DatabaseError naming the file when the database cannot be made durable.
void apply(QSqlDatabase &database, const QString &path);

// The journal mode in use ("wal", "delete", ...).
QString journalMode(QSqlDatabase &database);

} // namespace SqliteDurability
