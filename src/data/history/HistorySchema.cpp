/*
 * Hands the questions about a table's history to the part written for the connection's store, and
 * sets the history up in one transaction. ofStore() picks that part from the engine's dialect:
 * instance methods reuse the one made in the constructor, while static ones make a temporary one
 * for a single question. The trigger and entry queries for an import bypass that choice and use
 * the SQLite part directly.
 */
#include "HistorySchema.h"

#include "Connection.h"
#include "Engine.h"
#include "HistoryDialect.h"
#include "KaoqinError.h"
#include "PostgresHistorySchema.h"
#include "SqliteHistorySchema.h"

#include <QCoreApplication>
#include <QSqlError>
#include <QSqlQuery>

// m_store is built from the members, not from the parameters, which have been moved from by then;
// it has to stay declared after them.
HistorySchema::HistorySchema(Connection &connection, QString table, FieldDefs fields)
    : m_connection(connection)
    , m_table(std::move(table))
    , m_fields(std::move(fields))
    , m_store(ofStore(m_connection, m_table, m_fields))
{
}

// Defined here because the header only declares StoreHistorySchema, and unique_ptr needs the
// complete type to delete it.
HistorySchema::~HistorySchema() = default;

std::unique_ptr<StoreHistorySchema> HistorySchema::ofStore(Connection &connection, const QString &table, const FieldDefs &fields)
{
    // Without a default case a compiler can warn when a scheme is added and not handled here.
    switch (connection.engine().history().scheme()) {
    case HistoryDialect::Scheme::SealedByDesk:
        return std::make_unique<SqliteHistorySchema>(connection, table, fields);
    case HistoryDialect::Scheme::ChainedByServer:
        return std::make_unique<PostgresHistorySchema>(connection, table, fields);
    }
    Q_UNREACHABLE();
    return nullptr;
}

QString HistorySchema::historyTable() const
{
    return historyTable(m_table);
}

bool HistorySchema::isInstalled(Connection &connection, const QString &table)
{
    return exists(connection, historyTable(table));
}

bool HistorySchema::hasDeskTable(Connection &connection, const QString &table)
{
    return ofStore(connection, table, {})->hasDeskTable();
}

bool HistorySchema::wasInstalled(Connection &connection)
{
    return ofStore(connection, {}, {})->wasInstalled();
}

QStringList HistorySchema::leftoverDesks(Connection &connection, const QString &table)
{
    return ofStore(connection, table, {})->leftoverDesks();
}

QString HistorySchema::insertTrigger() const
{
    return SqliteHistorySchema(m_connection, m_table, m_fields).insertTrigger();
}

QString HistorySchema::insertTriggerSql() const
{
    return SqliteHistorySchema(m_connection, m_table, m_fields).insertTriggerSql();
}

QString HistorySchema::insertedEntries(qint64 afterKey) const
{
    return SqliteHistorySchema(m_connection, m_table, m_fields).insertedEntries(afterKey);
}

QStringList HistorySchema::missing() const
{
    return m_store->missing();
}

QStringList HistorySchema::installStatements() const
{
    return m_store->installStatements();
}

QStringList HistorySchema::recordingTriggers() const
{
    // PostgresHistorySchema derives the same three names from its events in lower case, so both
    // have to change together.
    return {triggerName(m_table, QStringLiteral("insert")), triggerName(m_table, QStringLiteral("update")),
            triggerName(m_table, QStringLiteral("delete"))};
}

void HistorySchema::install() const
{
    // Built before BEGIN: the PostgreSQL part queries the current schema for them and may throw,
    // which then leaves no transaction open.
    const QStringList statements = installStatements();
    const QString what = QCoreApplication::translate("HistorySchema", "Cannot set up the history %1 in %2").arg(historyTable(), m_connection.description());
    QSqlQuery query(m_connection.database());
    if (!m_connection.execute(query, QStringLiteral("BEGIN")))
        throw DatabaseError(m_connection.failure(what, query.lastError(), Connection::Statement::Write));
    for (const QString &statement : statements) {
        if (!m_connection.execute(query, statement)) {
            // Copied before the rollback, so that the message tells why the statement failed.
            const QSqlError error = query.lastError();
            QSqlQuery rollback(m_connection.database());
            m_connection.execute(rollback, QStringLiteral("ROLLBACK"));
            throw DatabaseError(m_connection.failure(what, error, Connection::Statement::Write));
        }
    }
    if (!m_connection.execute(query, QStringLiteral("COMMIT")))
        throw DatabaseError(m_connection.failure(what, query.lastError(), Connection::Statement::Write));
}
