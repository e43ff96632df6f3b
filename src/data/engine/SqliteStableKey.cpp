/*
 * Tests whether a SQLite table has a row id column of its own, and rebuilds the table when asked
 * to give it one. add() first reads the column names, the definition and the dependent statements
 * from the catalogue, all inside its transaction, then makes a second table, copies the rows,
 * drops the old table and renames the new one. The readers and run() turn a failed statement into
 * a DatabaseError, and add() relies on that to undo its work. The connection is only referred to,
 * so it must outlive this object.
 */
#include "SqliteStableKey.h"

#include "Connection.h"
#include "KaoqinError.h"
#include "Engine.h"

#include <QCoreApplication>
#include <QSqlError>
#include <QSqlQuery>

SqliteStableKey::SqliteStableKey(Connection &connection, QString table)
    : m_connection(connection)
    , m_table(std::move(table))
{
}

namespace {

QString catalogueError()
{
    return QCoreApplication::translate("SqliteStableKey", "Cannot read the catalogue");
}

} // namespace

// Both conditions are needed: a key over two columns fails the count, and a single key declared
// INT fails the type. With no key at all the count is 0 and the result is false. The aggregate
// gives a row in every case, so a missing row is an error.
bool SqliteStableKey::isStable() const
{
    // One INTEGER PRIMARY KEY column is the row id itself (a declared type of exactly INTEGER).
    QSqlQuery query(m_connection.database());
    query.setForwardOnly(true);
    const QString sql = QStringLiteral("SELECT count(*) = 1 AND sum(upper(type) = 'INTEGER') = 1 "
                                       "FROM pragma_table_info(%1) WHERE pk > 0")
                            .arg(Engine::quoteName(m_table));
    if (!m_connection.execute(query, sql) || !query.next())
        throw DatabaseError(m_connection.failure(catalogueError(), query.lastError()));
    return query.value(0).toBool();
}

QString SqliteStableKey::tableSql() const
{
    QSqlQuery query(m_connection.database());
    query.setForwardOnly(true);
    if (!m_connection.execute(query, QStringLiteral("SELECT sql FROM sqlite_master WHERE type = 'table' AND name = %1")
                                         .arg(Engine::quoteName(m_table)))
        || !query.next())
        throw DatabaseError(m_connection.failure(catalogueError(), query.lastError()));
    return query.value(0).toString();
}

// Indexes that SQLite makes for UNIQUE constraints have no SQL text; the new table's definition
// creates them again by itself.
QStringList SqliteStableKey::dependentSql() const
{
    QSqlQuery query(m_connection.database());
    query.setForwardOnly(true);
    if (!m_connection.execute(query, QStringLiteral("SELECT sql FROM sqlite_master WHERE type IN ('index', 'trigger') "
                                                    "AND tbl_name = %1 AND sql IS NOT NULL ORDER BY rowid")
                                         .arg(Engine::quoteName(m_table))))
        throw DatabaseError(m_connection.failure(catalogueError(), query.lastError()));
    QStringList statements;
    while (query.next())
        statements << query.value(0).toString();
    return statements;
}

// Gives the names already quoted, ready for a column list. It also refuses tables that cannot be
// rebuilt: a second primary key or a second "id" would make the new definition invalid, and SQLite
// compares column names without case, so "ID" clashes as well.
QStringList SqliteStableKey::columnNames() const
{
    QSqlQuery query(m_connection.database());
    query.setForwardOnly(true);
    if (!m_connection.execute(query, QStringLiteral("SELECT name, pk FROM pragma_table_info(%1)").arg(Engine::quoteName(m_table))))
        throw DatabaseError(m_connection.failure(catalogueError(), query.lastError()));
    QStringList names;
    while (query.next()) {
        const QString name = query.value(0).toString();
        if (name.compare(column, Qt::CaseInsensitive) == 0 || query.value(1).toInt() > 0)
            throw DatabaseError(QCoreApplication::translate("SqliteStableKey",
                                                            "The table %1 in %2 has a key or a column %3 of its own; "
                                                            "kaoqin cannot give it a stable key")
                                    .arg(m_table, m_connection.description(), name));
        names << Engine::quoteIdentifier(name);
    }
    return names;
}

// The query ends with this function, so no statement is left open when the next one changes the
// schema.
void SqliteStableKey::run(const QString &sql) const
{
    QSqlQuery query(m_connection.database());
    if (!m_connection.execute(query, sql))
        throw DatabaseError(m_connection.failure(QCoreApplication::translate("SqliteStableKey", "Cannot give the table %1 a stable key").arg(m_table),
                                                 query.lastError(), Connection::Statement::Write));
}

void SqliteStableKey::add(const QString &keysNamedIn) const
{
    const QString rebuilt = m_table + QStringLiteral("_stable_key");
    const QString &history = keysNamedIn;
    // The renaming below leaves the other tables' triggers and views as they are: they
    // name the table, which is there again under its own name at the end.
    run(QStringLiteral("PRAGMA legacy_alter_table = ON"));
    try {
        // Takes the write lock at once, so no other connection can change the definition or the
        // rows between reading and copying them.
        run(QStringLiteral("BEGIN IMMEDIATE"));
        try {
            const QStringList columns = columnNames();
            const QString create = tableSql();
            const qsizetype open = create.indexOf(u'(');
            if (open < 0)
                throw DatabaseError(QCoreApplication::translate("SqliteStableKey", "Cannot read the definition of the table %1").arg(m_table));
            // Has to be read before DROP TABLE, which removes the table's indexes and triggers
            // with it.
            const QStringList dependents = dependentSql();
            // Puts the key in front of the first column and keeps the rest of the text,
            // constraints and closing parenthesis included: (name TEXT, day TEXT) becomes ("id"
            // INTEGER PRIMARY KEY AUTOINCREMENT, name TEXT, day TEXT). All three texts go into one
            // arg() call, so a %1 within the definition is not taken for a placeholder.
            run(QStringLiteral("CREATE TABLE %1 (%2, %3").arg(Engine::quoteIdentifier(rebuilt), definition, create.mid(open + 1)));
            const QString list = columns.join(QStringLiteral(", "));
            // The old row id is written into the new column: row 7 becomes id 7. Both sides use
            // the same list, so the values meet their own columns.
            run(QStringLiteral("INSERT INTO %1 (%2, %3) SELECT rowid, %3 FROM %4 ORDER BY rowid")
                    .arg(Engine::quoteIdentifier(rebuilt), Engine::quoteIdentifier(column), list,
                         Engine::quoteIdentifier(m_table)));
            run(QStringLiteral("DROP TABLE %1").arg(Engine::quoteIdentifier(m_table)));
            run(QStringLiteral("ALTER TABLE %1 RENAME TO %2").arg(Engine::quoteIdentifier(rebuilt), Engine::quoteIdentifier(m_table)));
            // Only now, as these statements name the table by its original name.
            for (const QString &statement : dependents)
                run(statement);
            // A key the history names is never given to a new record.
            QSqlQuery exists(m_connection.database());
            if (m_connection.execute(exists, QStringLiteral("SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = %1")
                                                 .arg(Engine::quoteName(history)))
                && exists.next()) {
                // This query stays in scope until after the COMMIT, so its read is ended before
                // the writes.
                exists.finish();
                // The UPDATE below would change nothing without a row for this table.
                // sqlite_sequence has no unique name, so the condition is what prevents a second
                // row.
                run(QStringLiteral("INSERT INTO sqlite_sequence (name, seq) SELECT %1, 0 WHERE NOT EXISTS "
                                   "(SELECT 1 FROM sqlite_sequence WHERE name = %1)")
                        .arg(Engine::quoteName(m_table)));
                // Only ever raises the counter: with seq 40 and 57 as the greatest key in the
                // history it becomes 57, and the next record gets 58. An empty history gives NULL,
                // and max() with a NULL argument would be NULL too, hence coalesce().
                run(QStringLiteral("UPDATE sqlite_sequence SET seq = max(seq, coalesce((SELECT max(row_key) FROM %1), 0)) "
                                   "WHERE name = %2")
                        .arg(Engine::quoteIdentifier(history), Engine::quoteName(m_table)));
            }
            run(QStringLiteral("COMMIT"));
        } catch (const DatabaseError &) {
            QSqlQuery rollback(m_connection.database());
            // The result is not looked at, so the error that is rethrown stays the one that
            // stopped the rebuild.
            m_connection.execute(rollback, QStringLiteral("ROLLBACK"));
            throw;
        }
    } catch (const DatabaseError &) {
        QSqlQuery reset(m_connection.database());
        m_connection.execute(reset, QStringLiteral("PRAGMA legacy_alter_table = OFF"));
        throw;
    }
    run(QStringLiteral("PRAGMA legacy_alter_table = OFF"));
}
