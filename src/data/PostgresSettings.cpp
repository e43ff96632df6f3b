/*
 * Checks the keys given for a PostgreSQL database name and opens a connection from them. The
 * constructor lower-cases and validates the keys and stores only those that have a value, so
 * description and open can ask m_keys what was set and leave the rest to libpq. open puts the
 * QSqlDatabase into a Connection before connecting, so that a failed attempt is removed by the
 * Connection's destructor.
 */
#include "PostgresSettings.h"

#include "Connection.h"
#include "DatabaseConfig.h"
#include "KaoqinError.h"
#include "PostgresDialect.h"

#include <QRegularExpression>
#include <QSqlError>

namespace {

const QString service = QStringLiteral("service");
const QString host = QStringLiteral("host");
const QString port = QStringLiteral("port");
const QString dbname = QStringLiteral("dbname");
const QString user = QStringLiteral("user");

} // namespace

PostgresSettings::PostgresSettings(QString aliasName, const QMap<QString, QString> &keys, const QString &origin)
    : m_aliasName(std::move(aliasName))
{
    // Reads m_aliasName because the parameter has been moved from by now.
    const QString where = !origin.isEmpty()
        ? origin
        : QStringLiteral("The database name '%1' in %2").arg(m_aliasName, DatabaseConfig::databasesIniPath());
    // The password test comes before the test for unknown keys to give its own message, and before
    // blank values are dropped, so even an empty password= is refused.
    for (auto it = keys.begin(); it != keys.end(); ++it) {
        const QString key = it.key().toLower();
        if (key == u"password")
            throw DatabaseError(where + QStringLiteral(
                " holds a password (key password=); passwords are not kept there: put it in ~/.pgpass "
                "or the file PGPASSFILE names, which the PostgreSQL client reads itself"));
        if (!keyNames().contains(key))
            throw DatabaseError(where + QStringLiteral(" has the unknown key '%1' (known keys: driver, %2)")
                                            .arg(it.key(), keyNames().join(QStringLiteral(", "))));
        // A key with a blank value counts as not set.
        const QString value = it.value().trimmed();
        if (!value.isEmpty())
            m_keys.insert(key, value);
    }
    if (m_keys.contains(port)) {
        // toInt fails on text such as "5432a". open relies on this check and converts the port
        // without testing it again.
        bool ok = false;
        const int number = m_keys.value(port).toInt(&ok);
        if (!ok || number < 1 || number > 65535)
            throw DatabaseError(where + QStringLiteral(" has the port '%1', which is not a port number")
                                            .arg(m_keys.value(port)));
    }
    // The service name goes into libpq's connection string as it is.
    static const QRegularExpression plainName(QStringLiteral("^[A-Za-z0-9_.-]+$"));
    // A ';' in the name would end the option when open joins the options, and what follows would
    // be read as another one.
    if (m_keys.contains(service) && !plainName.match(m_keys.value(service)).hasMatch())
        throw DatabaseError(where + QStringLiteral(" has a service name that is not one: a service name "
                                                   "holds only letters, digits, '_', '.' and '-'"));
}

const QStringList &PostgresSettings::keyNames()
{
    // This order is also the order of the parts in description and of the known keys in the error
    // message.
    static const QStringList names{service, host, port, dbname, user};
    return names;
}

QString PostgresSettings::description() const
{
    QStringList parts;
    for (const QString &key : keyNames()) {
        if (m_keys.contains(key))
            parts << key + u'=' + m_keys.value(key);
    }
    // With a service, host and port may come from the service file, so no default is claimed for
    // them. Without one, dbname=kq alone gives "host=(local socket) port=(default) dbname=kq".
    if (!m_keys.contains(service)) {
        if (!m_keys.contains(host))
            parts.insert(0, QStringLiteral("host=(local socket)"));
        // Index 1 is right because a host entry, configured or just inserted, is now first.
        if (!m_keys.contains(port))
            parts.insert(1, QStringLiteral("port=(default)"));
    }
    return parts.join(u' ');
}

std::shared_ptr<Connection> PostgresSettings::open() const
{
    // No other handle on the QSqlDatabase may outlive the connection.
    auto connection = std::make_shared<Connection>(
        QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), Connection::newConnectionName()),
        std::make_unique<PostgresDialect>(description()), description());
    // A new Connection is not marked lost, so this returns the handle without trying to connect.
    auto &database = connection->database();
    if (!database.isValid())
        throw DatabaseError(QStringLiteral("The PostgreSQL driver of Qt (QPSQL, package libqt6sql6-psql) "
                                           "is not installed"));
    if (m_keys.contains(host))
        database.setHostName(m_keys.value(host));
    if (m_keys.contains(port))
        database.setPort(m_keys.value(port).toInt());
    if (m_keys.contains(dbname))
        database.setDatabaseName(m_keys.value(dbname));
    if (m_keys.contains(user))
        database.setUserName(m_keys.value(user));
    // The timeout keeps an unreachable host from blocking the caller for long.
    QStringList options{QStringLiteral("connect_timeout=5"), QStringLiteral("application_name=kaoqin")};
    if (m_keys.contains(service))
        options << service + u'=' + m_keys.value(service);
    // Qt expects connection options separated by semicolons.
    database.setConnectOptions(options.join(u';'));
    if (!database.open()) {
        QString cause = database.lastError().databaseText().simplified();
        // libpq names the password when it is missing or wrong; the hint tells the user where to
        // put it.
        if (cause.contains(u"password"))
            cause += QStringLiteral(" (the password is read from ~/.pgpass or the file PGPASSFILE names)");
        throw DatabaseError(QStringLiteral("Cannot connect to the PostgreSQL server of the database name '%1' "
                                           "(%2): %3")
                                .arg(m_aliasName, description(), cause));
    }
    return connection;
}
