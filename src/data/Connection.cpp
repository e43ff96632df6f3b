#include "Connection.h"

#include "KaoqinError.h"
#include "SqlDialect.h"

#include <QAtomicInteger>
#include <QSqlError>

Connection::Connection(QSqlDatabase database, std::unique_ptr<SqlDialect> dialect, QString description)
    : m_database(std::move(database))
    , m_dialect(std::move(dialect))
    , m_description(std::move(description))
{
}

Connection::~Connection()
{
    const QString name = m_database.connectionName();
    m_database.close();
    m_database = QSqlDatabase();
    QSqlDatabase::removeDatabase(name);
}

void Connection::reconnect()
{
    m_database.close();
    if (!m_database.open())
        throw DatabaseError(QStringLiteral("Cannot reach the database %1: %2")
                                .arg(m_description, m_database.lastError().text()));
}

QString Connection::newConnectionName()
{
    static QAtomicInteger<quint64> counter;
    return QStringLiteral("kaoqin-%1").arg(++counter);
}
