#pragma once

#include <QCoreApplication>
#include <QString>

class Connection;

// A SQLite database copied page by page through SQLite's online backup, in one read
// transaction: the copy is the database as it stood at one moment, while the desks go on
// writing (the write-ahead log lets them). It goes to the disk in parts, each flushed while
// the next is copied. The copy keeps a rollback journal, one file.
class SqliteSnapshot
{
    Q_DECLARE_TR_FUNCTIONS(SqliteSnapshot)

public:
    // Throws BackupError; target is then incomplete.
    static void copy(Connection &source, const QString &target);
};
