/*
 * Supplies the PostgreSQL side of SqlDialect: catalog queries that describe and check a table,
 * conversion of field values, column types and tests on error codes. The catalog queries go
 * through run, which binds the quoted table name for to_regclass; a missing table therefore gives
 * a null oid and not an SQL error, and each caller decides what that means. describeTable passes
 * the server's type names to kindOfType to get a StoredKind.
 */
#include "PostgresDialect.h"

#include "KaoqinError.h"
#include "TimeOfDay.h"

#include <QSqlQuery>

PostgresDialect::PostgresDialect(QString description)
    : m_description(std::move(description))
{
}

// Expects names as format_type spells them without a length, so a varchar(20) column arrives as
// "character varying". A type that is not listed becomes Unknown and does not raise an error.
StoredKind PostgresDialect::kindOfType(const QString &typeName)
{
    static const QStringList strings{QStringLiteral("character varying"), QStringLiteral("character"),
                                     QStringLiteral("text")};
    static const QStringList integers{QStringLiteral("smallint"), QStringLiteral("integer"),
                                      QStringLiteral("bigint")};
    static const QStringList floats{QStringLiteral("numeric"), QStringLiteral("real"),
                                    QStringLiteral("double precision")};
    if (strings.contains(typeName))
        return StoredKind::String;
    if (typeName == u"date")
        return StoredKind::Date;
    if (typeName == u"time without time zone")
        return StoredKind::Time;
    // The prefix takes in timestamps both with and without time zone.
    if (typeName.startsWith(u"timestamp"))
        return StoredKind::DateTime;
    if (integers.contains(typeName))
        return StoredKind::Integer;
    if (floats.contains(typeName))
        return StoredKind::Float;
    if (typeName == u"bytea")
        return StoredKind::Blob;
    return StoredKind::Unknown;
}

// Runs a statement whose only parameter is the table, resolved through the search path.
QSqlQuery PostgresDialect::run(QSqlDatabase &db, const QString &table, const QString &sql) const
{
    QSqlQuery query(db);
    query.setForwardOnly(true);
    query.prepare(sql);
    // to_regclass parses its argument like an identifier in SQL. Without the quotes Staff would be
    // folded to staff, and a dot in the name would separate a schema from a table.
    query.addBindValue(quoteIdentifier(table));
    if (!query.exec())
        throw DatabaseError(QStringLiteral("Cannot read the table '%1' in %2: %3")
                                .arg(table, m_description, query.lastError().text()));
    return query;
}

// The left joins yield at least one row even when nothing matches, which tells two cases apart. A
// missing table gives a row whose first value is false, hence nullopt; a table without columns
// gives a row with a null name, hence an empty list.
std::optional<QList<StoredColumn>> PostgresDialect::describeTable(QSqlDatabase &db, const QString &table)
{
    // A domain counts as the type it is based on.
    auto query = run(db, table, QStringLiteral(
        "SELECT c.oid IS NOT NULL, a.attname, "
        "       format_type(CASE WHEN t.typtype = 'd' THEN t.typbasetype ELSE a.atttypid END, NULL) "
        "FROM (SELECT to_regclass(?)::oid AS oid) c "
        "LEFT JOIN pg_attribute a ON a.attrelid = c.oid AND a.attnum > 0 AND NOT a.attisdropped "
        "LEFT JOIN pg_type t ON t.oid = a.atttypid "
        "ORDER BY a.attnum"));
    QList<StoredColumn> columns;
    while (query.next()) {
        if (!query.value(0).toBool())
            return std::nullopt;
        if (!query.value(1).isNull())
            columns.append({query.value(1).toString(), kindOfType(query.value(2).toString())});
    }
    return columns;
}

void PostgresDialect::checkTableUsable(QSqlDatabase &db, const QString &table)
{
    // id must be an integer that identifies a row and that the server fills in itself.
    auto query = run(db, table, QStringLiteral(
        "SELECT 1 FROM pg_attribute a "
        "LEFT JOIN pg_attrdef d ON d.adrelid = a.attrelid AND d.adnum = a.attnum "
        "WHERE a.attrelid = to_regclass(?) AND a.attname = 'id' AND NOT a.attisdropped AND a.attnotnull "
        "  AND a.atttypid IN ('smallint'::regtype, 'integer'::regtype, 'bigint'::regtype) "
        "  AND (a.attidentity <> '' OR d.adbin IS NOT NULL) "
        "  AND EXISTS (SELECT 1 FROM pg_index i WHERE i.indrelid = a.attrelid AND i.indisunique "
        "              AND i.indnkeyatts = 1 AND i.indkey[0] = a.attnum AND i.indpred IS NULL)"));
    // No row means that the table is missing or that id fails one of the conditions. A unique
    // index over id and a second column, or one with a WHERE clause, does not count, as id alone
    // could then repeat.
    if (!query.next())
        throw DatabaseError(QStringLiteral("The table '%1' in %2 has no usable key column id "
                                           "(id bigint generated always as identity primary key) "
                                           "and cannot be used")
                                .arg(table, m_description));
}

bool PostgresDialect::isReadOnly(QSqlDatabase &db, const QString &table)
{
    // A list of privileges asks for any of them: ask for each.
    auto query = run(db, table, QStringLiteral(
        "SELECT has_table_privilege(c.oid, 'INSERT') AND has_table_privilege(c.oid, 'UPDATE') "
        "       AND current_setting('transaction_read_only') = 'off' "
        "FROM (SELECT to_regclass(?)::oid AS oid) c"));
    // For a missing table the privilege checks give NULL, which toBool turns into false, so the
    // table is reported as read-only.
    return !query.next() || !query.value(0).toBool();
}

QVariant PostgresDialect::toStorage(FieldKind kind, const QVariant &value) const
{
    // Invalid and null values are both bound as a null of string type, whatever the kind of the
    // field.
    if (!value.isValid() || value.isNull())
        return QVariant(QMetaType(QMetaType::QString));
    switch (kind) {
    case FieldKind::String: return value.toString();
    case FieldKind::Date: return value.toDate();
    case FieldKind::Time: return value.toTime();
    }
    return {};
}

// The result has two levels: nullopt means the stored value has a type that does not suit the
// field, while an optional holding an invalid QVariant means the field is empty.
std::optional<QVariant> PostgresDialect::fromStorage(FieldKind kind, const QVariant &stored) const
{
    if (!stored.isValid() || stored.isNull())
        return QVariant();
    switch (kind) {
    case FieldKind::String:
        return QVariant(stored.toString());
    // A timestamp can serve a date or a time field; the half the field does not hold is dropped.
    // 2024-05-01 08:30 read as a Time gives 08:30.
    case FieldKind::Date:
        if (stored.typeId() == QMetaType::QDate || stored.typeId() == QMetaType::QDateTime)
            return QVariant(stored.toDate());
        return std::nullopt;
    case FieldKind::Time:
        if (stored.typeId() == QMetaType::QTime)
            return stored;
        if (stored.typeId() == QMetaType::QDateTime)
            return QVariant(stored.toDateTime().time());
        return std::nullopt;
    }
    return std::nullopt;
}

// EXTRACT gives seconds with a fraction: 08:30:15.250 is 30615.25, which becomes 30615250. A NULL
// column stays NULL. The column name goes in as it is, so the caller quotes it.
QString PostgresDialect::millisecondsSql(const QString &column) const
{
    return QStringLiteral("CAST(round(EXTRACT(EPOCH FROM %1) * 1000) AS BIGINT)").arg(column);
}

QString PostgresDialect::columnType(const FieldDef &field) const
{
    switch (field.kind) {
    case FieldKind::String: return QStringLiteral("varchar(%1)").arg(field.size);
    case FieldKind::Date: return QStringLiteral("date");
    // Three decimals keep the milliseconds that QTime holds and millisecondsSql reads.
    case FieldKind::Time: return QStringLiteral("time(3)");
    }
    return {};
}

QString PostgresDialect::keyColumnDefinition() const
{
    return quoteIdentifier(keyColumn()) + QStringLiteral(" bigint generated always as identity primary key");
}

bool PostgresDialect::isReadOnlyError(const QSqlError &error) const
{
    // insufficient_privilege, read_only_sql_transaction
    const QString state = error.nativeErrorCode();
    return state == u"42501" || state == u"25006";
}

// The QPSQL driver reports the SQLSTATE as the native code. The prefix test covers the whole
// class, such as 08006; an error without a code counts as no loss of connection.
bool PostgresDialect::isConnectionLost(const QSqlError &error) const
{
    // Class 08 is connection_exception; 57P01..57P03 are the server shutting down or starting.
    const QString state = error.nativeErrorCode();
    return state.startsWith(u"08") || state == u"57P01" || state == u"57P02" || state == u"57P03";
}
