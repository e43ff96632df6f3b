/*
 * Describes a SQLite database to the rest of the program and translates values, column types and
 * errors between the two. describe() reads a table's columns and tests its row id through the
 * connection it is given; the functions that build SQL or judge errors only work on their
 * arguments. The path is kept for the messages and for asking the file system whether the file may
 * be written. Everything about a table's own key is handed on to SqliteStableKey.
 */
#include "SqliteEngine.h"

#include "Connection.h"
#include "FieldCodec.h"
#include "HistoryDialect.h"
#include "KaoqinError.h"
#include "SqliteDurability.h"
#include "SqliteHandle.h"
#include "SqliteStableKey.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlQuery>

#include <sqlite3.h>

SqliteEngine::SqliteEngine(QString databasePath)
    : m_path(std::move(databasePath))
{
}

sqlite3 *SqliteEngine::handleOf(const QSqlDatabase &database)
{
    return SqliteHandle::ofDriver(database);
}

// Matches parts of the name, ignoring case, so a length does no harm: "varchar(20)" is a String.
// The first match wins, which makes the order of the tests part of the result.
StoredKind SqliteEngine::kindOfDeclaredType(const QString &declaredType)
{
    const QString type = declaredType.toUpper();
    if (type.contains(u"CHAR") || type.contains(u"TEXT") || type.contains(u"CLOB"))
        return StoredKind::String;
    // Must come before the two tests below: DATETIME contains both DATE and TIME, and TIMESTAMP
    // contains TIME.
    if (type.contains(u"DATETIME") || type.contains(u"TIMESTAMP"))
        return StoredKind::DateTime;
    if (type.contains(u"DATE"))
        return StoredKind::Date;
    if (type.contains(u"TIME"))
        return StoredKind::Time;
    if (type.contains(u"INT"))
        return StoredKind::Integer;
    if (type.contains(u"REAL") || type.contains(u"FLOA") || type.contains(u"DOUB"))
        return StoredKind::Float;
    if (type.contains(u"BLOB"))
        return StoredKind::Blob;
    // Reached by an empty type and by names such as NUMERIC or DECIMAL(10,2).
    return StoredKind::Unknown;
}

std::optional<TableDescription> SqliteEngine::describe(Connection &connection, const QString &table)
{
    QSqlQuery query(connection.database());
    if (!connection.execute(query, QStringLiteral("SELECT name, type FROM pragma_table_info(%1)").arg(quoteName(table))))
        throw DatabaseError(QCoreApplication::translate("SqliteEngine", "Cannot read the table '%1' in %2: %3")
                                .arg(table, m_path, query.lastError().text()));
    TableDescription description;
    while (query.next())
        description.columns.append({query.value(0).toString(), kindOfDeclaredType(query.value(1).toString())});
    if (description.columns.isEmpty())
        return std::nullopt;
    // A table without rowid has no key that gives it an order; any other failure (a lock,
    // a read error) is reported as it is.
    if (!connection.execute(query, QStringLiteral("SELECT rowid FROM %1 LIMIT 0").arg(quoteIdentifier(table)))) {
        // LIMIT 0 fetches no row; the statement only has to find out whether the name rowid
        // resolves.
        if (!isNoSuchColumn(query.lastError()))
            throw DatabaseError(QCoreApplication::translate("SqliteEngine", "Cannot read the table '%1' in %2: %3")
                                    .arg(table, m_path, query.lastError().text()));
        description.keyUsable = false;
    }
    description.readOnly = !isFileWritable();
    return description;
}

QString SqliteEngine::unusableKeyMessage(const QString &table) const
{
    return QCoreApplication::translate("SqliteEngine", "The table '%1' in %2 has no row id and cannot be used").arg(table, m_path);
}

// Does nothing for a file that may not be written, so a read-only database can still be opened for
// reading.
void SqliteEngine::prepareForWrites(Connection &connection)
{
    if (isFileWritable())
        SqliteDurability::apply(connection.database(), m_path);
}

bool SqliteEngine::isFileWritable() const
{
    return QFileInfo(m_path).isWritable();
}

// Every value is held as text.
QVariant SqliteEngine::encode(FieldKind kind, const QVariant &value) const
{
    return FieldCodec::of(kind).toText(value);
}

std::optional<QVariant> SqliteEngine::decode(FieldKind kind, const QVariant &stored) const
{
    return FieldCodec::of(kind).fromText(stored.toString());
}

// Example: '08:30' is day 2451544.5 plus 0.354166..., which times 86400000 rounds to 30600000. The
// rounding takes up the error of the floating-point day. The GLOB keeps out text julianday() would
// read as something else, such as a full date; without an ELSE the result is then NULL.
QString SqliteEngine::millisecondsSql(const QString &column) const
{
    // Times are text "HH:MM[:SS[.fff]]"; julianday() reads them as that time on
    // 2000-01-01 (Julian day 2451544.5) and gives NULL for text that is no time.
    return QStringLiteral("(CASE WHEN %1 GLOB '[0-2][0-9]:[0-5][0-9]*' "
                          "THEN CAST(round((julianday(%1) - 2451544.5) * 86400000) AS INTEGER) END)")
        .arg(column);
}

QString SqliteEngine::columnType(const FieldDef &field) const
{
    return FieldCodec::of(field.kind).sqliteType(field);
}

// SQLite uses the same primary code for other wrong statements, a missing table among them, so the
// message has to decide.
bool SqliteEngine::isNoSuchColumn(const QSqlError &error)
{
    constexpr int sqliteError = 1; // SQLITE_ERROR: the statement itself is wrong
    return (error.nativeErrorCode().toInt() & 0xff) == sqliteError && error.databaseText().startsWith(u"no such column");
}

// The low byte of an extended code is its primary code: 1032 & 0xff is 8, so the finer read-only
// errors count too.
bool SqliteEngine::isReadOnlyError(const QSqlError &error) const
{
    constexpr int sqliteReadOnly = 8;
    bool ok = false;
    const int code = error.nativeErrorCode().toInt(&ok);
    return ok && (code & 0xff) == sqliteReadOnly;
}

// Gives an empty function where there is no SQLite handle; it must be tested before it is called.
// The handle is taken here, on the caller's thread, so that the returned function need not touch
// the QSqlDatabase from another one.
std::function<void()> SqliteEngine::interrupter(QSqlDatabase &db) const
{
    if (!db.isOpen() || !db.driver())
        return {};
    const QVariant handle = db.driver()->handle();
    if (!handle.isValid() || qstrcmp(handle.typeName(), "sqlite3*") != 0)
        return {};
    // The variant holds the pointer itself, so data() is a pointer to that pointer. The check of
    // the type name above is what makes this cast valid.
    sqlite3 *connection = *static_cast<sqlite3 *const *>(handle.data());
    // Safe from another thread while the connection is open; the count closes it only
    // after its statement returned.
    return [connection] { sqlite3_interrupt(connection); };
}

QString SqliteEngine::keyColumnDefinition() const
{
    return SqliteStableKey::definition;
}

bool SqliteEngine::hasStableKey(Connection &connection, const QString &table)
{
    return SqliteStableKey(connection, table).isStable();
}

void SqliteEngine::addStableKey(Connection &connection, const QString &table, const QString &keysNamedIn)
{
    SqliteStableKey(connection, table).add(keysNamedIn);
}

// The statement gives one row holding a count, 0 when there is no such table; a view of that name
// is not counted.
QString SqliteEngine::tableExistsSql(const QString &table) const
{
    return QStringLiteral("SELECT count(*) FROM sqlite_master WHERE type = 'table' AND name = %1").arg(quoteName(table));
}

const HistoryDialect &SqliteEngine::history() const
{
    static const SqliteHistoryDialect dialect;
    return dialect;
}
