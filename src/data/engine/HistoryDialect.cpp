#include "HistoryDialect.h"

#include "Engine.h"

QString SqliteHistoryDialect::entryColumns() const
{
    return QStringLiteral("id, at, host, os_user, db_role, action, row_key, before, after, hash");
}

QString SqliteHistoryDialect::jsonText(const QString &column, const QString &field) const
{
    return QStringLiteral("json_extract(%1, %2)").arg(column, Engine::quoteName(QStringLiteral("$.") + Engine::quoteIdentifier(field)));
}

// The server's own text of the time, the jsonb and the numbers, as its trigger hashed them.
QString PostgresHistoryDialect::entryColumns() const
{
    return QStringLiteral("id, to_char(at AT TIME ZONE 'UTC', %1), host, os_user, db_role, action, row_key, before::text, "
                          "after::text, hash")
        .arg(Engine::quoteName(timeFormat));
}

QString PostgresHistoryDialect::utcTime(const QString &column) const
{
    return column + QStringLiteral(" AT TIME ZONE 'UTC'");
}

QString PostgresHistoryDialect::jsonText(const QString &column, const QString &field) const
{
    return QStringLiteral("%1 ->> %2").arg(column, Engine::quoteName(field));
}

QString PostgresHistoryDialect::importSnapshotSql(const QString &snapshot) const
{
    return QStringLiteral("SET TRANSACTION SNAPSHOT ") + Engine::quoteName(snapshot);
}
