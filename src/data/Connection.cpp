/*
 * Wraps one named Qt connection and brings it back after a loss. failure() words a driver error
 * and, if the connection has gone, sets m_lost; the next database() call then reconnects before it
 * returns the handle. Callers therefore need to go through database() for each command, as a
 * handle kept from before skips that check.
 */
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
    // removeDatabase() wants no handle left on the name, so the name is read first and the member
    // replaced.
    m_database = QSqlDatabase();
    QSqlDatabase::removeDatabase(name);
}

QSqlDatabase &Connection::database()
{
    if (m_lost)
        reconnect();
    return m_database;
}

QString Connection::failure(const QString &what, const QSqlError &error)
{
    // Qt's PostgreSQL driver closes the connection itself when the server has gone.
    if (m_dialect->isConnectionLost(error) || !m_database.isOpen()) {
        m_lost = true;
        // Only the first line of the server's text is used, which keeps the message to one line.
        QString cause = error.databaseText().section(u'\n', 0, 0).trimmed();
        if (cause.isEmpty())
            cause = error.driverText();
        return QStringLiteral("%1: the connection to the database %2 was lost (%3); "
                              "the next command connects again")
            .arg(what, m_description, cause);
    }
    return what + QStringLiteral(": ") + error.text();
}

void Connection::reconnect()
{
    m_database.close();
    // On failure m_lost stays set, so the next call tries again.
    if (!m_database.open())
        throw DatabaseError(QStringLiteral("Cannot reach the database %1: %2")
                                .arg(m_description, m_database.lastError().text()));
    m_lost = false;
}

QString Connection::newConnectionName()
{
    // Atomic, so connections opened from several threads still get different names: kaoqin-1,
    // kaoqin-2.
    static QAtomicInteger<quint64> counter;
    return QStringLiteral("kaoqin-%1").arg(++counter);
}
