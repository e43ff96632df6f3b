/*
 * Polls the data version on a timer and reports that anything may have changed when the number
 * differs from the last one read. start() reads the first number before the timer runs.
 */
#include "SqliteChangeWatch.h"

#include "Connection.h"
#include "KaoqinError.h"

#include <QSqlError>
#include <QSqlQuery>

SqliteChangeWatch::SqliteChangeWatch(Connection &connection)
    : m_connection(connection)
{
    m_timer.setInterval(interval);
    connect(&m_timer, &QTimer::timeout, this, [this] {
        try {
            checkNow();
        } catch (const KaoqinError &) {
            // A file that cannot be read now is reported by the next command that reads it.
        }
    });
}

qint64 SqliteChangeWatch::dataVersion()
{
    QSqlQuery query(m_connection.database());
    query.setForwardOnly(true);
    if (!m_connection.execute(query, QStringLiteral("PRAGMA data_version")) || !query.next())
        throw DatabaseError(m_connection.failure(QStringLiteral("Cannot read the data version"), query.lastError()));
    return query.value(0).toLongLong();
}

void SqliteChangeWatch::start()
{
    m_version = dataVersion();
    m_timer.start();
}

void SqliteChangeWatch::checkNow()
{
    // Still -1 before start(): there is no version to compare with.
    if (m_version < 0)
        return;
    const qint64 version = dataVersion();
    // The new number is kept before reporting, so one difference is reported once.
    if (std::exchange(m_version, version) != version)
        report(TableChanges::everything());
}
