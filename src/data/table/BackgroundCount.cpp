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
    join();
    m_running = true;
    const QString source = connection.database().connectionName();
    Engine *engine = &connection.engine(); // outlives this count: the Table closes it first
    m_thread = std::thread([this, source, sql, generation, engine] {
        const QString name = Connection::newConnectionName();
        std::optional<StoredTable::Count> count;
        QString failure;
        {
            QSqlDatabase database = QSqlDatabase::cloneDatabase(source, name);
            if (!database.open()) {
                failure = database.lastError().text();
            } else {
                QSqlQuery query(database);
                query.setForwardOnly(true);
                std::optional<StatementWatchdog::Armed> armed;
                if (const int socket = engine->socketOf(database); socket >= 0)
                    armed.emplace(StatementWatchdog::instance(), socket, Connection::statementLimit);
                if (query.exec(sql) && query.next() && !(armed && armed->expired()))
                    count = StoredTable::countOf(query);
                else if (armed && armed->expired())
                    failure = QStringLiteral("the server did not answer within %1 s")
                                  .arg(Connection::statementLimit.count() / 1000);
                else
                    failure = query.lastError().text();
            }
        }
        QSqlDatabase::removeDatabase(name);
        QMetaObject::invokeMethod(
            this,
            [this, count, failure, generation] {
                m_running = false;
                if (count)
                    Q_EMIT counted(*count, generation);
                else
                    Q_EMIT failed(failure, generation);
            },
            Qt::QueuedConnection);
    });
}
