#pragma once

#include "AttendanceRowReader.h"

class QSqlDatabase;
struct sqlite3;
struct sqlite3_stmt;

// Rows through SQLite's own interface on the connection's handle. Qt's SQLite driver
// turns every value into UTF-16 and a new string; reading the stored UTF-8 text and
// parsing dates and times in place keeps an export near the speed of sqlite3 itself.
// Values are read as SqliteEngine reads them.
class SqliteRowReader : public AttendanceRowReader
{
public:
    // Whether the connection is Qt's SQLite driver on the SQLite library linked here.
    static bool canRead(const QSqlDatabase &database);
    // The connection's SQLite handle; only for a connection canRead() accepts.
    static sqlite3 *handleOf(const QSqlDatabase &database);

    explicit SqliteRowReader(AttendanceStore &store);
    ~SqliteRowReader() override;

    bool next() override;

private:
    [[noreturn]] void fail(const QString &what) const;
    QVariant value(qsizetype field, int column) const;

    sqlite3 *m_db = nullptr;
    sqlite3_stmt *m_statement = nullptr;
};
