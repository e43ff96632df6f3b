/*
 * Answers for PostgreSQL what the Engine and ServerLink interfaces ask. The catalogue, the count
 * places and the history are handled through SQL text, while the state of the connection, its
 * socket, the probe and the cancelling go straight to libpq. handleOf() is the gate to libpq's
 * connection: it gives null for a closed connection or another driver, and its callers here turn
 * that into their own "none" answer. Errors of statements are told apart by their SQLSTATE codes.
 */
#include "PostgresEngine.h"

#include "Connection.h"
#include "DataLog.h"
#include "FieldCodec.h"
#include "HistoryDialect.h"
#include "KaoqinError.h"

#include <QCoreApplication>
#include <QSqlDriver>
#include <QSqlQuery>

#include <libpq-fe.h>

#include <memory>
#include <vector>

PostgresEngine::PostgresEngine(QString description)
    : m_description(std::move(description))
{
}

// Expects the names that format_type prints without a length or precision. "timestamp" is matched
// as a prefix to cover the types with and without time zone; a time with time zone matches nothing
// and is Unknown.
StoredKind PostgresEngine::kindOfType(const QString &typeName)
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

std::optional<TableDescription> PostgresEngine::describe(Connection &connection, const QString &table)
{
    // One statement: columns (a domain counts as the type it is based on), whether id is
    // an integer key the server fills in itself, and whether this role may write.
    const QString regclass = QStringLiteral("to_regclass(%1)").arg(quoteName(quoteIdentifier(table)));
    QSqlQuery query(connection.database());
    query.setForwardOnly(true);
    // The joins start from a single row that holds the table's oid, so a missing table still
    // answers one row, with a null oid, instead of none. A usable key is a non-null integer column
    // id that is an identity or has a default, with a unique index on it alone and no condition on
    // that index. Writing needs both INSERT and UPDATE rights and a transaction that is not
    // read-only.
    const QString sql = QStringLiteral(
        "SELECT c.oid IS NOT NULL, a.attname, "
        "       format_type(CASE WHEN t.typtype = 'd' THEN t.typbasetype ELSE a.atttypid END, NULL), "
        "       EXISTS (SELECT 1 FROM pg_attribute k "
        "               LEFT JOIN pg_attrdef d ON d.adrelid = k.attrelid AND d.adnum = k.attnum "
        "               WHERE k.attrelid = c.oid AND k.attname = 'id' AND NOT k.attisdropped AND k.attnotnull "
        "                 AND k.atttypid IN ('smallint'::regtype, 'integer'::regtype, 'bigint'::regtype) "
        "                 AND (k.attidentity <> '' OR d.adbin IS NOT NULL) "
        "                 AND EXISTS (SELECT 1 FROM pg_index i WHERE i.indrelid = k.attrelid AND i.indisunique "
        "                             AND i.indnkeyatts = 1 AND i.indkey[0] = k.attnum AND i.indpred IS NULL)), "
        "       c.oid IS NOT NULL AND has_table_privilege(c.oid, 'INSERT') AND has_table_privilege(c.oid, 'UPDATE') "
        "       AND current_setting('transaction_read_only') = 'off' "
        "FROM (SELECT %1::oid AS oid) c "
        "LEFT JOIN pg_attribute a ON a.attrelid = c.oid AND a.attnum > 0 AND NOT a.attisdropped "
        "LEFT JOIN pg_type t ON t.oid = a.atttypid "
        "ORDER BY a.attnum").arg(regclass);
    if (!connection.execute(query, sql))
        throw DatabaseError(connection.failure(QCoreApplication::translate("PostgresEngine", "Cannot read the table '%1' in %2").arg(table, m_description),
                                               query.lastError()));
    TableDescription description;
    while (query.next()) {
        if (!query.value(0).toBool())
            return std::nullopt;
        // The answers about the table as a whole are repeated in each row, so setting them again
        // changes nothing.
        description.keyUsable = query.value(3).toBool();
        description.readOnly = !query.value(4).toBool();
        // A table without columns gives one row whose column name is null.
        if (!query.value(1).isNull())
            description.columns.append({query.value(1).toString(), kindOfType(query.value(2).toString())});
    }
    return description;
}

QString PostgresEngine::unusableKeyMessage(const QString &table) const
{
    return QCoreApplication::translate("PostgresEngine", "The table '%1' in %2 has no usable key column id "
                          "(id bigint generated always as identity primary key) and cannot be used")
        .arg(table, m_description);
}

// Dates and times in the columns' own types.
QVariant PostgresEngine::encode(FieldKind kind, const QVariant &value) const
{
    // toStorage() has already dealt with empty values, so the codec gets a real one.
    return FieldCodec::of(kind).toNative(value);
}

std::optional<QVariant> PostgresEngine::decode(FieldKind kind, const QVariant &stored) const
{
    return FieldCodec::of(kind).fromNative(stored);
}

QString PostgresEngine::millisecondsSql(const QString &column) const
{
    // EPOCH of a time is its seconds since midnight: 08:30:00.250 gives 30600.25 and then
    // 30600250. A NULL column stays NULL.
    return QStringLiteral("CAST(round(EXTRACT(EPOCH FROM %1) * 1000) AS BIGINT)").arg(column);
}

QString PostgresEngine::columnType(const FieldDef &field) const
{
    return FieldCodec::of(field.kind).postgresType(field);
}

QString PostgresEngine::keyColumnDefinition() const
{
    return quoteIdentifier(keyColumn()) + QStringLiteral(" bigint generated always as identity primary key");
}

bool PostgresEngine::isReadOnlyError(const QSqlError &error) const
{
    // insufficient_privilege, read_only_sql_transaction
    const QString state = error.nativeErrorCode();
    // The codes stay the same whatever language the server writes its messages in.
    return state == u"42501" || state == u"25006";
}

bool PostgresEngine::isSerializationFailure(const QSqlError &error) const
{
    // serialization_failure, deadlock_detected
    const QString state = error.nativeErrorCode();
    return state == u"40001" || state == u"40P01";
}

bool PostgresEngine::isConnectionLost(const QSqlError &error) const
{
    // Class 08 is connection_exception; 57P01..57P03 are the server shutting down or starting.
    // Every error of the server carries a state: one without comes from the client library
    // itself (a connection that broke while sending).
    const QString state = error.nativeErrorCode();
    // isValid() comes first because an error object that holds no error has no state either, and
    // that is not a loss.
    return (error.isValid() && state.isEmpty()) || state.startsWith(u"08") || state == u"57P01" || state == u"57P02" || state == u"57P03";
}

PGconn *PostgresEngine::handleOf(QSqlDatabase &db)
{
    if (!db.isOpen() || !db.driver())
        return nullptr;
    const QVariant handle = db.driver()->handle();
    // Qt names libpq's handle by its struct's own name.
    if (qstrcmp(handle.typeName(), "PGconn*") != 0 && qstrcmp(handle.typeName(), "pg_conn*") != 0)
        return nullptr;
    // The variant holds the pointer itself, so data() is the address of a PGconn*. The connection
    // stays the driver's and must not be closed here.
    return *static_cast<PGconn *const *>(handle.data());
}

bool PostgresEngine::isConnectionUsable(QSqlDatabase &db) const
{
    PGconn *conn = handleOf(db);
    // PQstatus reports what libpq already knows and asks the server nothing, so a loss nobody has
    // noticed yet still reads as usable.
    return conn && PQstatus(conn) == CONNECTION_OK;
}

QString PostgresEngine::stateOf(const PGresult *result)
{
    // A null result, or one without an error, gives an empty state.
    const char *state = result ? PQresultErrorField(result, PG_DIAG_SQLSTATE) : nullptr;
    return state ? QString::fromLatin1(state) : QString();
}

int PostgresEngine::socketOf(QSqlDatabase &db) const
{
    PGconn *conn = handleOf(db);
    return conn ? PQsocket(conn) : -1;
}

QString PostgresEngine::brokenConnectionCause(QSqlDatabase &db) const
{
    // Qt's driver closes a connection whose end it read while listening.
    PGconn *conn = handleOf(db);
    if (conn && PQstatus(conn) == CONNECTION_OK)
        return {};
    // libpq's message is tried first, then Qt's last error, then fixed words. The result must not
    // end up empty here, as an empty cause means that the connection is fine.
    QString cause = conn ? QString::fromUtf8(PQerrorMessage(conn)).simplified() : QString();
    if (cause.isEmpty())
        cause = db.lastError().databaseText().simplified();
    return cause.isEmpty() ? QCoreApplication::translate("PostgresEngine", "the server closed the connection") : cause;
}

// The match is on the English wording of the message; any other text goes back unchanged.
QString PostgresEngine::connectFailure(const QString &cause) const
{
    // SQLSTATE 53300 (too_many_connections) comes before the login, without its code.
    if (cause.contains(u"too many clients") || cause.contains(u"connection slots are reserved"))
        return QCoreApplication::translate("PostgresEngine",
                                          "the server accepts no more connections: every connection its setting "
                                          "max_connections allows is in use (%1). Close a desk or a report window, "
                                          "or raise max_connections in the server's postgresql.conf")
            .arg(cause);
    return cause;
}

namespace {
// The server's notices and a FATAL that comes with a closed connection, which libpq would
// print on the console; the loss itself reaches the operator through the next command.
void logNotice(void *, const char *message)
{
    qCInfo(lcData).noquote() << "The server says:" << QString::fromUtf8(message).trimmed();
}
} // namespace

void PostgresEngine::connected(QSqlDatabase &db) const
{
    // The processor belongs to one libpq connection, so it has to be set again on each new one.
    if (PGconn *conn = handleOf(db))
        PQsetNoticeProcessor(conn, logNotice, nullptr);
}

QString PostgresEngine::answeringServer(QSqlDatabase &db) const
{
    PGconn *conn = handleOf(db);
    if (!conn)
        return {};
    const QString host = QString::fromUtf8(PQhost(conn));
    // libpq gives a host that starts with a slash for a Unix socket directory.
    return QStringLiteral("host=%1 port=%2")
        .arg(host.startsWith(u'/') ? QCoreApplication::translate("PostgresEngine", "%1 (local socket)").arg(host) : host,
             QString::fromUtf8(PQport(conn)));
}

// Everything is copied out of the QSqlDatabase here, on the caller's thread. The returned function
// owns those bytes and never touches the connection, which is what lets it run on another thread.
std::function<bool()> PostgresEngine::serverProbe(QSqlDatabase &db) const
{
    // The keys QPSQL gives libpq, so that the probe asks the same servers in the same order.
    std::vector<std::pair<QByteArray, QByteArray>> keys;
    const auto add = [&keys](const char *key, const QString &value) {
        // An empty setting is left out so that libpq falls back to its own default, as it does for
        // a port that is not set.
        if (!value.isEmpty())
            keys.emplace_back(key, value.toUtf8());
    };
    add("host", db.hostName());
    add("port", db.port() > 0 ? QString::number(db.port()) : QString());
    add("dbname", db.databaseName());
    add("user", db.userName());
    for (const QString &option : db.connectOptions().split(u';', Qt::SkipEmptyParts)) {
        const QString key = option.section(u'=', 0, 0).trimmed();
        // Only the first '=' separates key and value: "options=-c a=b" gives the key options and
        // the value "-c a=b".
        if (!key.isEmpty())
            keys.emplace_back(key.toUtf8(), option.section(u'=', 1).trimmed().toUtf8());
    }
    return [keys = std::move(keys)] {
        std::vector<const char *> names;
        std::vector<const char *> values;
        // The arrays only point into keys, which lives as long as the function object; they are
        // built anew at each call, so copies of the function do not share pointers.
        for (const auto &[key, value] : keys) {
            names.push_back(key.constData());
            values.push_back(value.constData());
        }
        // libpq finds the end of both arrays by a null entry.
        names.push_back(nullptr);
        values.push_back(nullptr);
        // The 0 makes libpq take dbname as a plain name and not expand it as a connection string.
        // A server that is still starting up, or that does not answer, counts as no.
        return PQpingParams(names.data(), values.data(), 0) == PQPING_OK;
    };
}

std::function<void()> PostgresEngine::interrupter(QSqlDatabase &db) const
{
    PGconn *conn = handleOf(db);
    if (!conn)
        return {};
    // A PGcancel keeps its own copy of what a cancel request needs, so it can be used while
    // another thread is blocked on the connection. It is shared because std::function must be
    // copyable; the last copy frees it.
    std::shared_ptr<PGcancel> cancel(PQgetCancel(conn), PQfreeCancel);
    if (!cancel)
        return {};
    return [cancel] {
        char reason[256];
        // This only sends a request. A statement that it stops fails with an error on its own
        // connection, and one that has just finished is not affected.
        PQcancel(cancel.get(), reason, sizeof reason);
    };
}

namespace {
// The advisory locks' first key: "kqco".
constexpr int countPlaceKey = 1801547631;
} // namespace

// The places are tried from 1 upwards and LIMIT 1 stops at the first lock granted: with 1 and 2
// held by other sessions, the answer is 3 if there are that many places. The outer SELECT turns
// "no row" into a single NULL. PostgreSQL grants a session lock again to the session that holds
// it, so each place answered needs a release of its own.
QString PostgresEngine::countPlaceSql() const
{
    // Session locks on the desk's own connection, so that a desk without a place opens
    // no second connection.
    return QStringLiteral("SELECT (SELECT place FROM generate_series(1, %1) AS place "
                          "WHERE pg_try_advisory_lock(%2, place) LIMIT 1)")
        .arg(countPlaces)
        .arg(countPlaceKey);
}

QString PostgresEngine::releaseCountPlaceSql(int place) const
{
    // Only the session that took the lock can release it, so this must run on the same connection
    // and with the number countPlaceSql() answered.
    return QStringLiteral("SELECT pg_advisory_unlock(%1, %2)").arg(countPlaceKey).arg(place);
}

QString PostgresEngine::tableExistsSql(const QString &table) const
{
    // to_regclass gives NULL for an unknown name where a cast to regclass would raise an error.
    // The inner quotes keep upper-case letters in the name, and the outer ones make it a text.
    return QStringLiteral("SELECT to_regclass(%1) IS NOT NULL").arg(quoteName(quoteIdentifier(table)));
}

const HistoryDialect &PostgresEngine::history() const
{
    // One dialect serves every PostgresEngine, and the reference outlives the engine that gave it.
    static const PostgresHistoryDialect dialect;
    return dialect;
}
