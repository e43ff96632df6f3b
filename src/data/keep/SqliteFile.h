#pragma once

#include <QString>

#include <memory>

class Connection;

// A SQLite file opened on a connection of its own: a backup being written or read.
namespace SqliteFile {

enum class Mode { ReadOnly, ReadWrite };

// Throws BackupError when the file cannot be opened.
std::unique_ptr<Connection> open(const QString &path, Mode mode);

// Runs one statement that returns nothing; throws BackupError with what and the reason.
void run(Connection &connection, const QString &sql, const QString &what);

// Flushes the file, or a folder's entries, to the disk; false with errno set on failure.
bool sync(const QString &path);

} // namespace SqliteFile
