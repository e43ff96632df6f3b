#include "PostgresChangeWatch.h"

#include "Connection.h"
#include "KaoqinError.h"
#include "PostgresChangeTrigger.h"

#include <QLoggingCategory>
#include <QSqlError>
#include <QSqlQuery>

Q_LOGGING_CATEGORY(lcChangeWatch, "kaoqin.data.changes", QtInfoMsg)

PostgresChangeWatch::PostgresChangeWatch(Connection &connection, QString table)
    : m_connection(connection)
    , m_table(std::move(table))
    , m_channel(PostgresChangeTrigger::channel(m_table))
{
    connect(&m_timer, &QTimer::timeout, this, [this] {
        try {
            if (m_listening)
                followConnection();
            else
                poll();
        } catch (const KaoqinError &) {
            // The server's trouble is reported by the next command.
        }
    });
}

PostgresChangeWatch::~PostgresChangeWatch()
{
    if (m_driver)
        m_driver->disconnect(this);
}

void PostgresChangeWatch::start()
{
    m_generation = m_connection.generation();
    if (PostgresChangeTrigger(m_connection, m_table).isInstalled()) {
        listen();
        m_timer.start(connectionCheck);
        return;
    }
    qCInfo(lcChangeWatch) << "No change notices on table" << m_table << "in" << m_connection.description()
                          << "(kaoqin-admin upgrade): polling every" << pollInterval.count() << "ms";
    m_snapshot = snapshot();
    m_timer.start(pollInterval);
}

void PostgresChangeWatch::listen()
{
    QSqlDriver *driver = m_connection.database().driver();
    if (m_driver)
        m_driver->disconnect(this);
    m_driver = driver;
    connect(driver, &QSqlDriver::notification, this,
            [this](const QString &name, QSqlDriver::NotificationSource source, const QVariant &payload) {
                // This desk shows its own writes already.
                if (name == m_channel && source != QSqlDriver::SelfSource)
                    report(TableChanges::fromNotice(payload.toString()));
            });
    // A connection made again may still list the channel of the one before.
    if (driver->subscribedToNotifications().contains(m_channel))
        driver->unsubscribeFromNotification(m_channel);
    if (!driver->subscribeToNotification(m_channel))
        throw DatabaseError(QStringLiteral("Cannot listen for changes of the table '%1' in %2: %3")
                                .arg(m_table, m_connection.description(), driver->lastError().text()));
    m_listening = true;
}

// Notices sent while the connection was down are lost: after it was made again the
// table is read anew and the watch listens again.
void PostgresChangeWatch::followConnection()
{
    if (m_connection.isLost() || m_connection.generation() == m_generation)
        return;
    m_generation = m_connection.generation();
    qCInfo(lcChangeWatch) << "Listening again for changes of" << m_table << "after the connection was made again";
    listen();
    report(TableChanges::everything());
}

QString PostgresChangeWatch::snapshot()
{
    Connection::PassiveReads passive(m_connection);
    QSqlQuery query(m_connection.database());
    query.setForwardOnly(true);
    if (!m_connection.execute(query, QStringLiteral("SELECT pg_current_snapshot()::text")) || !query.next())
        throw DatabaseError(m_connection.failure(QStringLiteral("Cannot read the server's snapshot"), query.lastError()));
    return query.value(0).toString();
}

void PostgresChangeWatch::poll()
{
    const QString now = snapshot();
    if (std::exchange(m_snapshot, now) != now)
        report(TableChanges::everything());
}
