#include "PostgresChangeWatch.h"

#include "Connection.h"
#include "KaoqinError.h"
#include "PostgresChangeTrigger.h"

#include <QCoreApplication>
#include <QLoggingCategory>
#include <QSqlError>
#include <QSqlQuery>

#include <thread>

Q_LOGGING_CATEGORY(lcChangeWatch, "kaoqin.data.changes", QtInfoMsg)

namespace {
// While connecting again, the answer of a probe is looked at this often.
constexpr std::chrono::milliseconds probeCheck{100};
} // namespace

PostgresChangeWatch::PostgresChangeWatch(Connection &connection, QString table)
    : m_connection(connection)
    , m_table(std::move(table))
    , m_channel(PostgresChangeTrigger::channel(m_table))
{
    connect(&m_timer, &QTimer::timeout, this, [this] {
        try {
            tick();
        } catch (const KaoqinError &) {
            // The server's trouble is reported by the next command; the watch tries again.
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
    follow(noticesInstalled());
    m_generation = m_connection.generation();
    // Desks started together look at different moments.
    m_lookAfter = noticeCheck / 2 + std::chrono::milliseconds(QRandomGenerator::global()->bounded(qint64(noticeCheck.count() / 2)));
    m_sinceLook.start();
    m_timer.start();
}

bool PostgresChangeWatch::noticesInstalled()
{
    Connection::PassiveReads passive(m_connection);
    return PostgresChangeTrigger(m_connection, m_table).isInstalled();
}

void PostgresChangeWatch::follow(bool notices)
{
    if (notices) {
        listen();
        m_timer.setInterval(connectionCheck);
        return;
    }
    qCInfo(lcChangeWatch) << "No change notices on table" << m_table << "in" << m_connection.description()
                          << "(kaoqin-admin upgrade): polling every" << pollInterval.count() << "ms";
    m_listening = false;
    m_snapshot = snapshot();
    // The poll's own period; a lost connection shows in the poll.
    m_timer.setInterval(pollInterval);
}

void PostgresChangeWatch::tick()
{
    if (m_connection.noticeLoss() || m_connection.isLost()) {
        keepConnecting();
        return;
    }
    if (m_connection.generation() != m_generation) {
        if (!m_resumeFailing || m_sinceAttempt.elapsed() >= m_pause.count())
            resume();
        return;
    }
    if (!m_listening)
        poll();
    if (m_sinceLook.elapsed() >= m_lookAfter.count())
        lookAtNotices();
}

// Asks first, on a thread of its own and without logging in, whether a server answers:
// an address that does not answer keeps the window waiting for nobody.
void PostgresChangeWatch::keepConnecting()
{
    if (m_probe) {
        const int answer = m_probe->load();
        if (answer == 0)
            return;
        m_probe.reset();
        m_timer.setInterval(m_listening ? connectionCheck : pollInterval);
        if (answer == 1 && m_connection.tryReconnect()) {
            resume();
            return;
        }
        waitBeforeTryingAgain();
        return;
    }
    if (!m_sinceAttempt.isValid()) {
        // Just lost: the first try after the first pause.
        waitBeforeTryingAgain();
        return;
    }
    if (m_sinceAttempt.elapsed() < m_pause.count())
        return;
    const auto probe = m_connection.serverProbe();
    if (!probe) {
        if (m_connection.tryReconnect())
            resume();
        else
            waitBeforeTryingAgain();
        return;
    }
    m_probe = std::make_shared<std::atomic<int>>(0);
    std::thread([probe, answer = m_probe] { answer->store(probe() ? 1 : 2); }).detach();
    m_timer.setInterval(probeCheck);
}

void PostgresChangeWatch::waitBeforeTryingAgain()
{
    m_pause = m_backoff.next();
    m_sinceAttempt.start();
    qCInfo(lcChangeWatch).noquote() << "No connection to" << m_connection.description() << "(" + m_connection.lostCause()
                                           + "); trying again in" << m_pause.count() << "ms";
}

// Notices sent while the connection was down are lost: on the connection made again the
// watch listens again and the table is read anew. The connection counts as followed only
// once that worked, so that a failure here is tried again.
void PostgresChangeWatch::resume()
{
    try {
        follow(noticesInstalled());
    } catch (const KaoqinError &) {
        m_resumeFailing = true;
        waitBeforeTryingAgain();
        throw;
    }
    m_generation = m_connection.generation();
    m_resumeFailing = false;
    m_backoff.reset();
    m_sinceAttempt.invalidate();
    qCInfo(lcChangeWatch).noquote() << "Following" << m_table << "again on" << m_connection.answeringServer()
                                    << "by" << method();
    report(TableChanges::everything(true));
}

// The one small statement a minute: notices removed while desks run turn them to
// polling, notices installed meanwhile back to listening.
void PostgresChangeWatch::lookAtNotices()
{
    m_sinceLook.start();
    m_lookAfter = noticeCheck;
    const bool installed = noticesInstalled();
    if (installed == m_listening)
        return;
    qCInfo(lcChangeWatch) << "The change notices of" << m_table << (installed ? "came" : "were removed");
    follow(installed);
    report(TableChanges::everything());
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
    if (!driver->subscribeToNotification(m_channel)) {
        m_listening = false;
        const QString message = QCoreApplication::translate("PostgresChangeWatch",
                                                            "Cannot listen for changes of the table '%1' in %2: %3")
                                    .arg(m_table, m_connection.description(), driver->lastError().text());
        m_connection.noticeLoss();
        throw DatabaseError(message);
    }
    m_listening = true;
}

QString PostgresChangeWatch::snapshot()
{
    Connection::PassiveReads passive(m_connection);
    QSqlQuery query(m_connection.database());
    query.setForwardOnly(true);
    if (!m_connection.execute(query, QStringLiteral("SELECT pg_current_snapshot()::text")) || !query.next())
        throw DatabaseError(m_connection.failure(
            QCoreApplication::translate("PostgresChangeWatch", "Cannot read the server's snapshot"), query.lastError()));
    return query.value(0).toString();
}

void PostgresChangeWatch::poll()
{
    const QString now = snapshot();
    if (std::exchange(m_snapshot, now) != now)
        report(TableChanges::everything());
}
