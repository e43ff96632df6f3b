/*
 * Opens the connection and checks the table once, in the constructor, so that a finished store can
 * build statements without checking again. Statements take their quoted names from table(),
 * column() and keyColumn(), then go through prepare() and execute(), or run() for both. A failure
 * in either step ends in fail(), which throws with the connection's wording.
 */
#include "AttendanceStore.h"

#include "AttendanceTable.h"
#include "Connection.h"
#include "DatabaseConfig.h"
#include "DeclaredFields.h"
#include "KaoqinError.h"
#include "Engine.h"

#include <QCoreApplication>
#include <QSqlError>
#include <QSqlQuery>

AttendanceStore::AttendanceStore()
    : m_connection(DatabaseConfig::open(AttendanceTable::databaseName))
    , m_table(AttendanceTable::sqlTableName())
{
    // An empty result means that the table is missing; the checks below all read the result, so
    // this one comes first.
    const auto described = engine().describe(*m_connection, m_table);
    if (!described)
        throw DatabaseError(QCoreApplication::translate("AttendanceStore", "%1: Table '%2' does not exist in %3")
                                .arg(AttendanceTable::dataSetName, m_table, description()));
    DeclaredFields::bind(AttendanceTable::dataSetName, fields(), described->columns);
    if (!described->keyUsable)
        throw DatabaseError(engine().unusableKeyMessage(m_table));
    m_readOnly = described->readOnly;
    // A read-only table is no error here: it can still be read and just skips the preparation for
    // writes.
    if (!m_readOnly)
        engine().prepareForWrites(*m_connection);
}

AttendanceStore::~AttendanceStore() = default;

QSqlDatabase &AttendanceStore::database()
{
    return m_connection->database();
}

Engine &AttendanceStore::engine()
{
    return m_connection->engine();
}

const QString &AttendanceStore::description() const
{
    return m_connection->description();
}

const FieldDefs &AttendanceStore::fields() const
{
    return AttendanceTable::fields();
}

QString AttendanceStore::table() const
{
    return Engine::quoteIdentifier(m_table);
}

QString AttendanceStore::column(const QString &field) const
{
    return Engine::quoteIdentifier(field);
}

QString AttendanceStore::keyColumn() const
{
    return Engine::quoteIdentifier(m_connection->engine().keyColumn());
}

QString AttendanceStore::columnList() const
{
    // The declared order makes result column i the field i of fields(), which QueryRowReader
    // relies on when it reads values by index.
    QStringList names;
    for (const FieldDef &field : fields())
        names << column(field.name);
    return names.join(QStringLiteral(", "));
}

QSqlQuery AttendanceStore::prepare(const QString &what, const QString &sql)
{
    QSqlQuery query(m_connection->database());
    if (!m_connection->prepare(query, sql))
        fail(what, query.lastError());
    return query;
}

void AttendanceStore::execute(const QString &what, QSqlQuery &query, const QVariantList &bound)
{
    // Positions count from 0 in the order of the ? marks. A prepared query may come here again
    // with new values, as QueryRowReader does for its later batches.
    for (qsizetype i = 0; i < bound.size(); ++i)
        query.bindValue(int(i), bound.at(i));
    if (!m_connection->execute(query))
        fail(what, query.lastError());
}

QSqlQuery AttendanceStore::run(const QString &what, const QString &sql, const QVariantList &bound)
{
    QSqlQuery query = prepare(what, sql);
    execute(what, query, bound);
    return query;
}

bool AttendanceStore::isEmpty()
{
    // One row is enough for the answer, so nothing is counted however large the table is.
    QSqlQuery query = run(QCoreApplication::translate("AttendanceStore", "Cannot read the table %1").arg(m_table),
                          QStringLiteral("SELECT 1 FROM %1 LIMIT 1").arg(table()));
    return !query.next();
}

bool AttendanceStore::isReadOnly() const
{
    return m_readOnly;
}

void AttendanceStore::fail(const QString &what, const QSqlError &error)
{
    throw DatabaseError(m_connection->failure(what, error));
}
