/*
 * Runs statements under a time limit and replaces the connection once it is lost. Statements and
 * direct work pass through within(), which arms the watchdog and records a timeout in m_timedOut.
 * After a failure the caller asks failure() for the message, and that call is what sets m_lost; it
 * has to come before the next statement, which resets m_timedOut. The next database() call then
 * reconnects on a fresh QSqlDatabase, or throws during the pause after a failed attempt.
 * noticeLoss() sets the same flag for a connection that broke while idle.
 */
#include "Connection.h"

#include "DataLog.h"
#include "KaoqinError.h"
#include "ServerLink.h"
#include "StatementWatchdog.h"

#include <QAtomicInteger>
#include <QCoreApplication>
#include <QSqlError>
#include <QSqlQuery>

#include <optional>

namespace {

// The first line of the server's words, else the driver's, else what is left to say.
QString causeOf(const QSqlError &error)
{
    QString cause = error.databaseText().section(u'\n', 0, 0).trimmed();
    if (cause.isEmpty())
        cause = error.driverText().trimmed();
    if (cause.isEmpty())
        cause = QCoreApplication::translate("Connection", "the server closed the connection");
    return cause;
}

} // namespace

Connection::Connection(QSqlDatabase database, std::unique_ptr<ServerLink> engine, QString description)
    : m_database(std::move(database))
    , m_link(std::move(engine))
    , m_description(std::move(description))
{
}

Connection::~Connection()
{
    const QString name = m_database.connectionName();
    m_database.close();
    // removeDatabase() expects no handle on the connection to be left, so the member is emptied
    // first, and the name is read before that.
    m_database = QSqlDatabase();
    QSqlDatabase::removeDatabase(name);
}

QSqlDatabase &Connection::database()
{
    if (m_lost) {
        // Throws without touching the server under PassiveReads or within 3000 ms of a failed
        // attempt: at 1200 ms it throws, at 3000 it reconnects. The timer is invalid until an
        // attempt has failed.
        if (m_passive || (m_lastFailedReconnect.isValid() && m_lastFailedReconnect.elapsed() < reconnectPause.count()))
            throwLost();
        reconnect();
    }
    return m_database;
}

bool Connection::open()
{
    if (!m_database.open())
        return false;
    m_link->connected(m_database);
    return true;
}

void Connection::throwLost() const
{
    throw DatabaseError(QCoreApplication::translate("Connection", "The connection to the database %1 is lost (%2); "
                                                                  "the next command tries again")
                            .arg(m_description, m_lostCause));
}

bool Connection::execute(QSqlQuery &query)
{
    return within([&] { return query.exec(); });
}

bool Connection::execute(QSqlQuery &query, const QString &sql)
{
    return within([&] { return query.exec(sql); });
}

bool Connection::prepare(QSqlQuery &query, const QString &sql)
{
    return within([&] { return query.prepare(sql); });
}

bool Connection::executeDirect(const std::function<bool()> &work)
{
    return within(work);
}

template<typename Run>
bool Connection::within(Run &&run)
{
    m_timedOut = false;
    std::optional<StatementWatchdog::Armed> armed;
    if (const int socket = m_link->socketOf(m_database); socket >= 0)
        armed.emplace(StatementWatchdog::instance(), socket, statementLimit);
    const bool ok = run();
    // A run that reports success after the limit passed still counts as failed. A negative socket
    // arms nothing, and then the result of run() stands alone.
    m_timedOut = armed && armed->expired();
    return ok && !m_timedOut;
}

QString Connection::failure(const QString &what, const QSqlError &error, Statement statement)
{
    // An error that meets none of these conditions leaves the connection in use and gets the plain
    // message at the end.
    if (m_timedOut || m_link->isConnectionLost(error) || !m_link->isConnectionUsable(m_database)) {
        m_lost = true;
        if (m_timedOut) {
            m_lostCause = QCoreApplication::translate("Connection", "the server did not answer within %1 s").arg(statementLimit.count() / 1000);
            qCInfo(lcData).noquote() << m_description << "statement limit reached:" << what;
        } else {
            // A connection the server closed while idle has the client library's words.
            const QString broken = m_link->brokenConnectionCause(m_database);
            m_lostCause = error.databaseText().trimmed().isEmpty() && !broken.isEmpty() ? broken : causeOf(error);
        }
        if (statement == Statement::Write)
            return QCoreApplication::translate("Connection", "%1: the connection to the database %2 was lost (%3); whether "
                                                             "the change was stored shows once the next command connects again")
                .arg(what, m_description, m_lostCause);
        return QCoreApplication::translate("Connection", "%1: the connection to the database %2 was lost (%3); "
                                                         "the next command connects again")
            .arg(what, m_description, m_lostCause);
    }
    return what + QStringLiteral(": ") + error.text();
}

void Connection::reconnect()
{
    // A fresh driver: statements prepared on the old connection then go with their
    // driver instead of asking the new server to free what it never had.
    const QString oldName = m_database.connectionName();
    // The clone copies the settings under a new name, unopened. Assigning it to m_database drops
    // the handle held here on the old connection, so that removeDatabase(oldName) can free its
    // driver.
    QSqlDatabase fresh = QSqlDatabase::cloneDatabase(m_database, newConnectionName());
    m_database.close();
    m_database = fresh;
    fresh = QSqlDatabase();
    QSqlDatabase::removeDatabase(oldName);
    if (!open()) {
        // Starts the pause that database() respects; tryReconnect() comes straight here and does
        // not wait for it.
        m_lastFailedReconnect.start();
        // Every host of a list says why it failed.
        const QString all = m_database.lastError().databaseText().simplified();
        m_lostCause = m_link->connectFailure(all.isEmpty() ? causeOf(m_database.lastError()) : all);
        qCInfo(lcData).noquote() << "Cannot reach" << m_description << "again:" << m_lostCause;
        throw DatabaseError(QCoreApplication::translate("Connection", "Cannot reach the database %1: %2").arg(m_description, m_lostCause));
    }
    m_lost = false;
    m_lastFailedReconnect.invalidate();
    // The first open() leaves this at 0; a changed number tells holders of prepared statements to
    // prepare them again.
    ++m_generation;
    qCInfo(lcData).noquote() << "Connected again to" << m_description << answeringServer();
}

bool Connection::tryReconnect()
{
    try {
        reconnect();
        return true;
    } catch (const DatabaseError &) {
        return false;
    }
}

bool Connection::noticeLoss()
{
    // A loss is reported once: true for the call that finds it, false afterwards.
    if (m_lost)
        return false;
    const QString cause = m_link->brokenConnectionCause(m_database);
    if (cause.isEmpty())
        return false;
    markLost(cause);
    return true;
}

void Connection::markLost(const QString &cause)
{
    qCInfo(lcData).noquote() << "The connection to" << m_description << "was lost while idle:" << cause;
    m_lost = true;
    m_lostCause = cause;
    // Closing drops the driver's watch on a socket that is gone.
    m_database.close();
}

std::function<bool()> Connection::serverProbe()
{
    return m_link->serverProbe(m_database);
}

QString Connection::answeringServer()
{
    return m_link->answeringServer(m_database);
}

Connection::PassiveReads::PassiveReads(Connection &connection)
    : m_connection(connection)
    , m_previous(std::exchange(connection.m_passive, true))
{
}

Connection::PassiveReads::~PassiveReads()
{
    // Restores the earlier value rather than false, so an inner PassiveReads that ends does not
    // end the outer one.
    m_connection.m_passive = m_previous;
}

QString Connection::newConnectionName()
{
    // Atomic, so threads asking at the same time still get different names; the first is kaoqin-1.
    static QAtomicInteger<quint64> counter;
    return QStringLiteral("kaoqin-%1").arg(++counter);
}
