#pragma once

#include <QString>

class QSqlDatabase;

// Makes every commit on a SQLite database survive a crash or a power cut: the
// write-ahead log with a full sync at each commit. Where the log cannot be set up (a
// file system without shared memory), a rollback journal with a full sync that the
// database already uses serves instead, which is as durable. Any other outcome is an
// error, never a silent fallback; a folder SQLite cannot write in is one.
namespace SqliteDurability {

// Throws DatabaseError naming the file when the database cannot be made durable.
void apply(QSqlDatabase &database, const QString &path);

} // namespace SqliteDurability
