/*
 * Builds the SQL that reads a table's history, once for SQLite and once for PostgreSQL. Both
 * dialects return the same columns in the same order, so one reader can take an entry by position
 * from either store.
 */
#include "HistoryDialect.h"

#include "Engine.h"

QString SqliteHistoryDialect::entryColumns(bool withReverts) const
{
    return QStringLiteral("id, at, host, os_user, db_role, action, row_key, before, after, hash, %1")
        .arg(withReverts ? QStringLiteral("reverts") : QStringLiteral("NULL"));
}

QString SqliteHistoryDialect::columnCountSql(const QString &table, const QString &column) const
{
    return QStringLiteral("SELECT count(*) FROM pragma_table_info(%1, 'main') WHERE name = %2")
        .arg(Engine::quoteName(table), Engine::quoteName(column));
}

QString SqliteHistoryDialect::jsonText(const QString &column, const QString &field) const
{
    // The field is quoted inside the path as well, so a name with a dot or a space stays one key:
    // name gives '$."name"'.
    return QStringLiteral("json_extract(%1, %2)").arg(column, Engine::quoteName(QStringLiteral("$.") + Engine::quoteIdentifier(field)));
}

// The server's own text of the time, the jsonb and the numbers, as its trigger hashed them.
QString PostgresHistoryDialect::entryColumns(bool withReverts) const
{
    return QStringLiteral("id, to_char(at AT TIME ZONE 'UTC', %1), host, os_user, db_role, action, row_key, before::text, "
                          "after::text, hash, %2")
        .arg(Engine::quoteName(timeFormat), withReverts ? QStringLiteral("reverts") : QStringLiteral("NULL::bigint"));
}

QString PostgresHistoryDialect::columnCountSql(const QString &table, const QString &column) const
{
    // The name is quoted twice, as an identifier and then as a literal, because to_regclass parses
    // its text like SQL. An unknown table gives NULL there and so a count of 0. Numbers above 0
    // leave out the system columns.
    return QStringLiteral("SELECT count(*) FROM pg_attribute WHERE attrelid = to_regclass(%1) AND attname = %2 "
                          "AND attnum > 0 AND NOT attisdropped")
        .arg(Engine::quoteName(Engine::quoteIdentifier(table)), Engine::quoteName(column));
}

QString PostgresHistoryDialect::utcTime(const QString &column) const
{
    // This turns a time with zone into a plain UTC timestamp, the type that utcTimeParameter()
    // casts its value to.
    return column + QStringLiteral(" AT TIME ZONE 'UTC'");
}

QString PostgresHistoryDialect::jsonText(const QString &column, const QString &field) const
{
    // The ->> operator yields text; a missing field and a JSON null both come out as NULL.
    return QStringLiteral("%1 ->> %2").arg(column, Engine::quoteName(field));
}
