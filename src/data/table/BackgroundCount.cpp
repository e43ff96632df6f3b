/*
 * Runs a count statement in a worker thread on a cloned connection and posts the result back to
 * the object's own thread. The posted call clears m_running there, so that flag needs no lock. The
 * two threads share m_interrupt and m_stopping under m_interruptMutex. The destructor interrupts
 * and joins, so the worker never outlives the object.
 */
#include "BackgroundCount.h"

#include "Connection.h"
#include "Engine.h"
#include "StatementWatchdog.h"

#include <QSqlError>
#include <QSqlQuery>

#include <optional>

BackgroundCount::BackgroundCount(QObject *parent)
    : QObject(parent)
{
}

BackgroundCount::~BackgroundCount()
{
    {
        // Closing the window during a count of a large table must not wait for it.
        std::lock_guard lock(m_interruptMutex);
        // Covers both orders: a worker that has not yet set m_interrupt sees this flag and skips
        // the query, and one that has is interrupted.
        m_stopping = true;
        if (m_interrupt)
            m_interrupt();
    }
    join();
}

void BackgroundCount::join()
{
    if (m_thread.joinable())
        m_thread.join();
}

void BackgroundCount::start(Connection &connection, const QString &sql, quint64 generation)
{
    if (m_running)
        return;
    // The previous worker may have delivered its answer and still be joinable; assigning over a
    // joinable std::thread ends the program.
    join();
    m_running = true;
    const QString source = connection.database().connectionName();
    Engine *engine = &connection.engine(); // outlives this count: the Table closes it first
    m_thread = std::thread([this, source, sql, generation, engine] {
        const QString name = Connection::newConnectionName();
        std::optional<StoredTable::Count> count;
        QString failure;
        Failure kind = Failure::Passing;
        {
            QSqlDatabase database = QSqlDatabase::cloneDatabase(source, name);
            if (!database.open()) {
                failure = engine->connectFailure(database.lastError().text());
            } else {
                bool stopping = false;
                {
                    std::lock_guard lock(m_interruptMutex);
                    stopping = m_stopping;
                    if (!stopping)
                        m_interrupt = engine->interrupter(database);
                }
                QSqlQuery query(database);
                query.setForwardOnly(true);
                std::optional<StatementWatchdog::Armed> armed;
                // A negative socket leaves armed empty, and the statement then runs without a time
                // limit from here.
                if (const int socket = engine->socketOf(database); socket >= 0)
                    armed.emplace(StatementWatchdog::instance(), socket, Connection::statementLimit);
                if (stopping)
                    failure = QStringLiteral("stopped");
                else if (query.exec(sql) && query.next() && !(armed && armed->expired()))
                    count = StoredTable::countOf(query);
                else if (armed && armed->expired())
                    failure = QStringLiteral("the server did not answer within %1 s")
                                  .arg(Connection::statementLimit.count() / 1000);
                else {
                    failure = query.lastError().text();
                    // Only an error on a live connection is Lasting; a failed open, a stop, a
                    // timeout and a lost connection stay Passing.
                    if (!engine->isConnectionLost(query.lastError()))
                        kind = Failure::Lasting;
                }
                // Cleared while the connection is still open, so that the destructor cannot call
                // an interrupter for a closed one.
                std::lock_guard lock(m_interruptMutex);
                m_interrupt = {};
            }
        }
        // The scope above has ended, so the query and database objects are gone; Qt requires that
        // before a connection is removed.
        QSqlDatabase::removeDatabase(name);
        // If the object is destroyed first, Qt drops this queued call.
        QMetaObject::invokeMethod(
            this,
            [this, count, failure, generation, kind] {
                m_running = false;
                if (count)
                    Q_EMIT counted(*count, generation);
                else
                    Q_EMIT failed(failure, generation, kind);
            },
            Qt::QueuedConnection);
    });
}
