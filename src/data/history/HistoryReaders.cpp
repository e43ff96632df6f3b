/*
 * Reads, seals and appends the entries of a history table through SQLite's own interface, libpq or
 * the driver's queries, whichever open() finds for the connection. A caller reads a range of
 * numbers with start(), then next() until it returns false, then finish(); seal() writes computed
 * hashes back by entry number, and append() adds the entries a query yields. The two readers
 * defined here prepare their statements in the constructor and reuse them for later ranges and
 * batches. An entry filled by next() holds views into the statement's or the reader's buffers, so
 * it is good only until the reader moves on.
 */
#include "HistoryReaders.h"

#include "Connection.h"
#include "KaoqinError.h"
#include "Engine.h"
#include "HistoryDialect.h"
#include "HistoryTables.h"
#include "PostgresEngine.h"
#include "PostgresHistoryRows.h"
#include "SqliteHandle.h"
#include "SqliteSealedEntries.h"

#include <QCoreApplication>
#include <QScopeGuard>
#include <QSqlError>
#include <QSqlQuery>

#include <sqlite3.h>

namespace {

// Translated where they are used: these are made before any translation is installed.
const char *const readFailureText = QT_TRANSLATE_NOOP("HistoryRows", "Cannot read the history");
const char *const sealFailureText = QT_TRANSLATE_NOOP("HistoryRows", "Cannot seal the history");

QString readFailure()
{
    return QCoreApplication::translate("HistoryRows", readFailureText);
}

QString sealFailure()
{
    return QCoreApplication::translate("HistoryRows", sealFailureText);
}

// The hashes as one JSON object, entry number to hash: one bound value for a whole batch.
QByteArray sealObject(const QList<HistoryRows::Seal> &seals)
{
    QByteArray json;
    // A member takes at most 89 bytes: up to 19 digits of the number, 64 of the hash and six for
    // quotes, colon and comma. With the two braces the reserved buffer need not grow.
    json.reserve(seals.size() * 90 + 2);
    json.append('{');
    for (const HistoryRows::Seal &seal : seals) {
        // Before the first member only the brace is there, a size of 1, so no comma goes in front
        // of it.
        if (json.size() > 1)
            json.append(',');
        json.append('"').append(QByteArray::number(seal.id)).append("\":\"").append(seal.hash).append('"');
    }
    json.append('}');
    return json;
}

// json_each yields a row per member with the key as text, which the cast turns back into a number
// to match id. An entry whose number is not in the object keeps the hash it has.
QString sealSql(const QString &history)
{
    return QStringLiteral("UPDATE %1 SET hash = j.value FROM json_each(?) AS j WHERE %1.id = CAST(j.key AS INTEGER)")
        .arg(history);
}

// The two parameters are the first and the last number, both included. The ascending order
// matters, since each hash covers the one before it.
QString selectSql(const QString &columns, const QString &history)
{
    return QStringLiteral("SELECT %1 FROM %2 WHERE id >= ? AND id <= ? ORDER BY id").arg(columns, history);
}

// The text is fetched before its length, because sqlite3_column_text may convert the value and
// sqlite3_column_bytes then counts the converted bytes. NULL gives a null view. The view points
// into SQLite's memory and ends with the next step, reset or finalize of the statement.
QByteArrayView textOf(sqlite3_stmt *statement, int column)
{
    const auto *text = reinterpret_cast<const char *>(sqlite3_column_text(statement, column));
    return text ? QByteArrayView(text, sqlite3_column_bytes(statement, column)) : QByteArrayView();
}

// Works on the driver's own sqlite3 handle, so its statements run in the same transaction as the
// connection's queries. The statements belong to this object; the handle does not and is not
// closed here.
class SqliteHistoryRows : public HistoryRows
{
public:
    SqliteHistoryRows(Connection &connection, sqlite3 *db, const QString &history, bool withReverts)
        : m_connection(connection)
        , m_db(db)
        , m_history(history)
    {
        prepare(m_select, selectSql(SqliteHistoryDialect().entryColumns(withReverts), history));
        prepare(m_seal, sealSql(history));
    }
    ~SqliteHistoryRows() override
    {
        sqlite3_finalize(m_select);
        sqlite3_finalize(m_seal);
    }

    void start(qint64 first, qint64 last) override
    {
        // A statement in the middle of its rows refuses new bindings with SQLITE_MISUSE, so it is
        // reset first.
        sqlite3_reset(m_select);
        sqlite3_bind_int64(m_select, 1, first);
        sqlite3_bind_int64(m_select, 2, last);
    }

    bool next(HistoryEntryBytes &entry) override
    {
        const int stepped = sqlite3_step(m_select);
        if (stepped == SQLITE_DONE)
            return false;
        // Taking an error for the end would pass off a partial read as the whole range.
        if (stepped != SQLITE_ROW)
            fail(readFailure());
        entry.id = sqlite3_column_int64(m_select, 0);
        entry.at = textOf(m_select, 1);
        entry.host = textOf(m_select, 2);
        entry.osUser = textOf(m_select, 3);
        entry.dbRole = textOf(m_select, 4);
        entry.action = textOf(m_select, 5);
        entry.rowKey = sqlite3_column_int64(m_select, 6);
        entry.before = textOf(m_select, 7);
        entry.after = textOf(m_select, 8);
        entry.hash = textOf(m_select, 9);
        entry.reverts = textOf(m_select, 10);
        return true;
    }

    // Ends the read even when the caller stops before the last row; an unfinished statement would
    // keep its read transaction open.
    void finish() override { sqlite3_reset(m_select); }

    bool readsOnAnyThread() const override { return true; }

    void seal(const QList<Seal> &seals) override
    {
        const QByteArray json = sealObject(seals);
        // SQLITE_STATIC makes SQLite use json's bytes without a copy, so json must live until the
        // statement has run. Clearing the bindings below drops the pointer before json goes.
        sqlite3_bind_text(m_seal, 1, json.constData(), int(json.size()), SQLITE_STATIC);
        const int stepped = sqlite3_step(m_seal);
        // sqlite3_reset reports a failed step's error again, so fail() still finds its message on
        // the handle.
        sqlite3_reset(m_seal);
        sqlite3_clear_bindings(m_seal);
        if (stepped != SQLITE_DONE)
            fail(sealFailure());
    }

    void append(const QString &entries) override
    {
        sqlite3_stmt *read = nullptr;
        // Declared before written, hence run after its destructor, and also when a step or a write
        // throws.
        const auto finalize = qScopeGuard([&] { sqlite3_finalize(read); });
        SqliteSealedEntries written(m_connection, m_db, m_history, sealFailure());
        prepare(read, entries);
        HistoryEntryBytes entry;
        int stepped = SQLITE_ROW;
        while ((stepped = sqlite3_step(read)) == SQLITE_ROW) {
            // The query must yield its columns in this order; the other members of entry keep
            // their defaults. The views stay good during write(), as read is stepped again only
            // afterwards.
            entry.host = textOf(read, 0);
            entry.osUser = textOf(read, 1);
            entry.action = textOf(read, 2);
            entry.rowKey = sqlite3_column_int64(read, 3);
            entry.before = textOf(read, 4);
            entry.after = textOf(read, 5);
            written.write(entry);
        }
        if (stepped != SQLITE_DONE)
            fail(sealFailure());
    }

private:
    void prepare(sqlite3_stmt *&statement, const QString &sql)
    {
        const QByteArray text = sql.toUtf8();
        if (sqlite3_prepare_v2(m_db, text.constData(), int(text.size()), &statement, nullptr) != SQLITE_OK)
            fail(readFailure());
    }
    [[noreturn]] void fail(const QString &what) const
    {
        throw DatabaseError(QCoreApplication::translate("HistoryRows", "%1 in %2: %3")
                                .arg(what, m_connection.description(), QString::fromUtf8(sqlite3_errmsg(m_db))));
    }

    Connection &m_connection;
    sqlite3 *m_db = nullptr;
    QString m_history;
    sqlite3_stmt *m_select = nullptr;
    sqlite3_stmt *m_seal = nullptr;
};

// Through the driver: any store, each field converted once more.
class QueryHistoryRows : public HistoryRows
{
public:
    QueryHistoryRows(Connection &connection, const QString &history, bool withReverts)
        : m_connection(connection)
        , m_history(history)
        , m_select(connection.database())
        , m_seal(connection.database())
    {
        m_select.setForwardOnly(true);
        const HistoryDialect &dialect = connection.engine().history();
        const bool chainedByServer = dialect.scheme() == HistoryDialect::Scheme::ChainedByServer;
        // The replacement goes over the whole statement, so the column list may hold no question
        // mark of its own.
        if (!m_connection.prepare(m_select, selectSql(dialect.entryColumns(withReverts), history).replace(u'?', chainedByServer ? QStringLiteral("CAST(? AS bigint)") : QStringLiteral("?"))))
            throw DatabaseError(m_connection.failure(readFailure(), m_select.lastError()));
        // Where the server chains the entries itself, m_seal stays unprepared, so seal() must not
        // be called on such a store.
        if (!chainedByServer && !m_connection.prepare(m_seal, sealSql(history)))
            throw DatabaseError(m_connection.failure(sealFailure(), m_seal.lastError()));
    }

    void start(qint64 first, qint64 last) override
    {
        m_select.bindValue(0, first);
        m_select.bindValue(1, last);
        if (!m_connection.execute(m_select))
            throw DatabaseError(m_connection.failure(readFailure(), m_select.lastError()));
    }

    bool next(HistoryEntryBytes &entry) override
    {
        if (!m_select.next()) {
            // QSqlQuery::next() returns false at the end and on an error alike; lastError() tells
            // them apart.
            if (m_select.lastError().isValid())
                throw DatabaseError(m_connection.failure(readFailure(), m_select.lastError()));
            return false;
        }
        // The views set below need bytes that outlive this call, so m_fields owns them until the
        // next row overwrites them.
        for (int i = 0; i < fields; ++i)
            m_fields[i] = m_select.value(i).toString().toUtf8();
        entry.id = m_select.value(0).toLongLong();
        entry.at = m_fields[1];
        entry.host = m_fields[2];
        entry.osUser = m_fields[3];
        entry.dbRole = m_fields[4];
        entry.action = m_fields[5];
        entry.rowKey = m_select.value(6).toLongLong();
        entry.before = m_fields[7];
        entry.after = m_fields[8];
        entry.hash = m_fields[9];
        // The conversion to text loses the difference between NULL and an empty text, so the
        // column itself is asked. A null view means that the entry undid none.
        entry.reverts = m_select.isNull(10) ? QByteArrayView() : QByteArrayView(m_fields[10]);
        return true;
    }

    void finish() override { m_select.finish(); }

    // Copies the entries inside the database with one INSERT from the query; no hash is computed
    // here.
    void append(const QString &entries) override
    {
        QSqlQuery write(m_connection.database());
        if (!m_connection.execute(write, QStringLiteral("INSERT INTO %1 (%2) ")
                                             .arg(m_history, QString::fromLatin1(HistoryTables::entryColumns))
                                             + entries))
            throw DatabaseError(m_connection.failure(sealFailure(), write.lastError(), Connection::Statement::Write));
    }

    void seal(const QList<Seal> &seals) override
    {
        m_seal.bindValue(0, QString::fromUtf8(sealObject(seals)));
        if (!m_connection.execute(m_seal))
            throw DatabaseError(m_connection.failure(sealFailure(), m_seal.lastError(), Connection::Statement::Write));
        m_seal.finish();
    }

private:
    static constexpr int fields = 11;
    Connection &m_connection;
    QString m_history;
    QSqlQuery m_select;
    QSqlQuery m_seal;
    QByteArray m_fields[fields];
};

} // namespace

std::unique_ptr<HistoryRows> HistoryReaders::open(Connection &connection, const QString &historyTable)
{
    // The readers put the name into their SQL as it is, so it is quoted here once, while hasColumn
    // gets the plain name.
    const QString history = Engine::quoteIdentifier(historyTable);
    // The readers above read column 10 in either case, so the column list has to keep its eleven
    // places when the table lacks this column.
    const bool withReverts = HistoryTables::hasColumn(connection, historyTable, QString::fromLatin1(HistoryTables::revertsColumn));
    if (sqlite3 *db = SqliteHandle::of(connection.database()))
        return std::make_unique<SqliteHistoryRows>(connection, db, history, withReverts);
    if (PostgresEngine::handleOf(connection.database()))
        return std::make_unique<PostgresHistoryRows>(connection, history, withReverts);
    return std::make_unique<QueryHistoryRows>(connection, history, withReverts);
}
