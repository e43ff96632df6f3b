#pragma once

class QSqlDatabase;
struct sqlite3;

namespace SqliteHandle {

// The SQLite handle of a connection of Qt's SQLite driver, for SQLite's own interface:
// null unless the driver calls the very SQLite library linked here (a driver with a copy
// of SQLite of its own must not have its handles passed to ours).
sqlite3 *of(const QSqlDatabase &database);
// The handle the driver holds, whatever SQLite library it calls; nullptr for a
// connection of any other driver.
sqlite3 *ofDriver(const QSqlDatabase &database);

} // namespace SqliteHandle
