/*
 * Turns the keys of one database name into a checked PostgreSQL connection. The constructor
 * lower-cases the keys, trims the values, stores them in m_keys and throws DatabaseError at the
 * first one it refuses, so an object that exists has passed checkValues(). open() relies on that:
 * it writes the values unquoted into libpq's option string, apart from dbname and user, which have
 * setters. description() renders the same map for messages. A new key therefore has to be listed
 * in keyNames(), checked in checkValues() and passed on in open().
 */
#include "PostgresSettings.h"

#include "Connection.h"
#include "KaoqinError.h"
#include "PostgresEngine.h"

#include <QCoreApplication>
#include <QDir>
#include <QRegularExpression>
#include <QSqlError>

namespace {

const QString service = QStringLiteral("service");
const QString host = QStringLiteral("host");
const QString port = QStringLiteral("port");
const QString dbname = QStringLiteral("dbname");
const QString user = QStringLiteral("user");
const QString sslmode = QStringLiteral("sslmode");
const QString sslrootcert = QStringLiteral("sslrootcert");
const QString sslcert = QStringLiteral("sslcert");
const QString sslkey = QStringLiteral("sslkey");
// What a desk needs to find the server that takes writes among several, and to notice
// soon a line that went dead.
const QString targetSessionAttrs = QStringLiteral("target_session_attrs");
const QString connectTimeout = QStringLiteral("connect_timeout");
const QString keepalives = QStringLiteral("keepalives");
const QString keepalivesIdle = QStringLiteral("keepalives_idle");
const QString keepalivesInterval = QStringLiteral("keepalives_interval");
const QString keepalivesCount = QStringLiteral("keepalives_count");
const QString tcpUserTimeout = QStringLiteral("tcp_user_timeout");

// Keys that take a whole number of seconds (milliseconds for tcp_user_timeout).
const QStringList &numberKeys()
{
    static const QStringList keys{connectTimeout, keepalives, keepalivesIdle, keepalivesInterval, keepalivesCount,
                                  tcpUserTimeout};
    return keys;
}

QStringList listOf(const QString &value)
{
    // Empty items are kept: "db1,,db2" gives "db1", "" and "db2", which lets the host check refuse
    // the gap. An empty value gives a list of one empty item, not an empty list.
    QStringList items = value.split(u',');
    for (QString &item : items)
        item = item.trimmed();
    return items;
}

} // namespace

PostgresSettings::PostgresSettings(QString aliasName, const QMap<QString, QString> &keys, const QString &where,
                                   const QString &folder)
    : m_aliasName(std::move(aliasName))
{
    // QMap iterates in key order, so of two spellings of one key the later wins: "Host" sorts
    // before "host", and a filled "host" replaces it.
    for (auto it = keys.begin(); it != keys.end(); ++it) {
        const QString key = it.key().toLower();
        // Refused on the name alone, before the value is looked at, so even an empty password=
        // throws, and the message does not repeat the value.
        if (key == u"password")
            throw DatabaseError(QCoreApplication::translate(
                                    "PostgresSettings",
                                    "%1 holds a password (key password=); passwords are not kept there: put it in "
                                    "~/.pgpass or the file PGPASSFILE names, which the PostgreSQL client reads itself")
                                    .arg(where));
        if (isSecretKey(key))
            throw DatabaseError(QCoreApplication::translate(
                                    "PostgresSettings",
                                    "%1 holds the passphrase of a key (key %2=); secrets are not kept there: sslkey "
                                    "names a key file without a passphrase that only its owner can read")
                                    .arg(where, it.key()));
        if (!keyNames().contains(key))
            throw DatabaseError(QCoreApplication::translate("PostgresSettings",
                                                            "%1 has the unknown key '%2' (known keys: driver, %3)")
                                    .arg(where, it.key(), keyNames().join(QStringLiteral(", "))));
        const QString value = it.value().trimmed();
        // A key without a value counts as not given: "port=" leaves m_keys without port, and the
        // contains() tests further on skip it. A relative file path is joined to folder:
        // sslcert=tls/desk.crt in /etc/kq becomes /etc/kq/tls/desk.crt, while an absolute path
        // stays where it is. Certificate or key text is stored unchanged for checkFilePath() to
        // refuse.
        if (!value.isEmpty())
            m_keys.insert(key, fileKeyNames().contains(key) && !value.contains(u"-----BEGIN")
                                   ? QDir::cleanPath(QDir(folder).filePath(value))
                                   : value);
    }
    checkValues(where);
}

void PostgresSettings::checkValues(const QString &where) const
{
    // host=db1,db2 with port=5432 for both, or port=5432,5433 one for each.
    const QStringList hosts = listOf(m_keys.value(host));
    // The ':' serves IPv6 addresses, '%' their zone and '/' the directory of a local socket. The
    // '+' makes an empty item fail.
    static const QRegularExpression hostName(QStringLiteral(R"(^[A-Za-z0-9_.:%/-]+$)"));
    if (m_keys.contains(host)) {
        for (const QString &name : hosts) {
            if (!hostName.match(name).hasMatch())
                throw DatabaseError(QCoreApplication::translate("PostgresSettings",
                                                                "%1 has the host list '%2', which is not one: host "
                                                                "names or addresses separated by commas "
                                                                "(host=db1,db2), none empty, without spaces or quotes")
                                        .arg(where, m_keys.value(host)));
        }
    }
    if (m_keys.contains(port)) {
        const QStringList ports = listOf(m_keys.value(port));
        for (const QString &item : ports) {
            bool ok = false;
            const int number = item.toInt(&ok);
            if (!ok || number < 1 || number > 65535)
                throw DatabaseError(QCoreApplication::translate("PostgresSettings",
                                                                "%1 has the port '%2', which is not a port number")
                                        .arg(where, ports.size() > 1 ? m_keys.value(port) : item));
        }
        // One port serves all hosts, so only longer lists are counted: port=5432,5433 fits
        // host=db1,db2 but not host=db1,db2,db3. Without a host key, hosts still holds one empty
        // item, so a list of two ports is refused there too.
        if (ports.size() > 1 && ports.size() != hosts.size())
            throw DatabaseError(QCoreApplication::translate("PostgresSettings",
                                                            "%1 has %2 ports for %3 hosts (port=%4, host=%5): give one "
                                                            "port for all hosts or one for each, in the same order")
                                    .arg(where, QString::number(ports.size()), QString::number(hosts.size()),
                                         m_keys.value(port), m_keys.value(host)));
    }
    static const QStringList sessionAttrs{QStringLiteral("any"), QStringLiteral("read-write"),
                                          QStringLiteral("read-only"), QStringLiteral("primary"),
                                          QStringLiteral("standby"), QStringLiteral("prefer-standby")};
    if (m_keys.contains(targetSessionAttrs) && !sessionAttrs.contains(m_keys.value(targetSessionAttrs)))
        throw DatabaseError(QCoreApplication::translate("PostgresSettings",
                                                        "%1 has the target_session_attrs '%2', which is not one of %3 "
                                                        "(read-write finds the server that takes writes)")
                                .arg(where, m_keys.value(targetSessionAttrs), sessionAttrs.join(QStringLiteral(", "))));
    for (const QString &key : numberKeys()) {
        bool ok = false;
        // A failed toInt() returns 0, so "5s" gets past the test for negative numbers and is
        // caught by !ok. The order matters, since the call on the left sets ok. 0 is accepted; -1
        // and numbers too large for an int are not.
        if (m_keys.contains(key) && (m_keys.value(key).toInt(&ok) < 0 || !ok))
            throw DatabaseError(QCoreApplication::translate("PostgresSettings",
                                                            "%1 has the %2 '%3', which is not a whole number")
                                    .arg(where, key, m_keys.value(key)));
    }
    // The service name goes into libpq's connection string as it is.
    static const QRegularExpression plainName(QStringLiteral("^[A-Za-z0-9_.-]+$"));
    if (m_keys.contains(service) && !plainName.match(m_keys.value(service)).hasMatch())
        throw DatabaseError(QCoreApplication::translate("PostgresSettings",
                                                        "%1 has a service name that is not one: a service name "
                                                        "holds only letters, digits, '_', '.' and '-'")
                                .arg(where));
    static const QStringList modes{QStringLiteral("disable"), QStringLiteral("allow"), QStringLiteral("prefer"),
                                   QStringLiteral("require"), QStringLiteral("verify-ca"),
                                   QStringLiteral("verify-full")};
    if (m_keys.contains(sslmode) && !modes.contains(m_keys.value(sslmode)))
        throw DatabaseError(QCoreApplication::translate("PostgresSettings",
                                                        "%1 has the sslmode '%2', which is not one of %3 (verify-full "
                                                        "checks the server's certificate and host name)")
                                .arg(where, m_keys.value(sslmode), modes.join(QStringLiteral(", "))));
    for (const QString &key : fileKeyNames())
        checkFilePath(where, key);
}

void PostgresSettings::checkFilePath(const QString &where, const QString &key) const
{
    if (!m_keys.contains(key))
        return;
    const QString path = m_keys.value(key);
    // Never repeated in the message: it may be a private key.
    if (path.contains(u"-----BEGIN"))
        throw DatabaseError(QCoreApplication::translate("PostgresSettings",
                                                        "%1 holds certificate or key text in %2=; %2 takes the path "
                                                        "of a file")
                                .arg(where, key));
    // The paths go into libpq's connection string unquoted, where these would end the
    // value or start another key.
    static const QRegularExpression unsafe(QStringLiteral(R"([\s'"\\;=]|[\x00-\x1f])"));
    // Runs after the test for key text, because such text holds spaces and would otherwise be
    // quoted in this message. The path already includes folder, so a relative name is refused too
    // when folder has a space in it.
    if (path.contains(unsafe))
        throw DatabaseError(QCoreApplication::translate("PostgresSettings",
                                                        "%1 has the %2 '%3', which cannot be passed on to the "
                                                        "PostgreSQL client: a file path here holds no spaces, quotes, "
                                                        "'\\', ';' or '='")
                                .arg(where, key, path));
}

const QStringList &PostgresSettings::keyNames()
{
    // These are the accepted keys, also printed in the message for an unknown one. open() goes by
    // lists of its own: a key added only here would be accepted and then ignored.
    static const QStringList names{service, host, port, dbname, user, sslmode, sslrootcert, sslcert, sslkey,
                                   targetSessionAttrs, connectTimeout, keepalives, keepalivesIdle,
                                   keepalivesInterval, keepalivesCount, tcpUserTimeout};
    return names;
}

const QStringList &PostgresSettings::fileKeyNames()
{
    static const QStringList names{sslrootcert, sslcert, sslkey};
    return names;
}

bool PostgresSettings::isSecretKey(const QString &key)
{
    return key.compare(u"password", Qt::CaseInsensitive) == 0 || key.compare(u"sslpassword", Qt::CaseInsensitive) == 0;
}

QString PostgresSettings::description() const
{
    QStringList parts;
    // The TLS file paths and the timing keys are left out. The order here is the order of the
    // text, and it puts host first when there is no service.
    for (const QString &key : {service, host, port, dbname, user, sslmode, targetSessionAttrs}) {
        if (m_keys.contains(key))
            parts << key + u'=' + m_keys.value(key);
    }
    // A service may supply host and port itself, so the placeholders appear only without one. With
    // dbname=kq alone the text becomes "host=(local socket) port=(default) dbname=kq". Port can go
    // in at index 1 because host, configured or placeholder, is at 0 by then.
    if (!m_keys.contains(service)) {
        if (!m_keys.contains(host))
            parts.insert(0, QCoreApplication::translate("PostgresSettings", "host=(local socket)"));
        if (!m_keys.contains(port))
            parts.insert(1, QCoreApplication::translate("PostgresSettings", "port=(default)"));
    }
    return parts.join(u' ');
}

std::shared_ptr<Connection> PostgresSettings::open() const
{
    // No other handle on the QSqlDatabase may outlive the connection.
    auto connection = std::make_shared<Connection>(
        QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), Connection::newConnectionName()),
        std::make_unique<PostgresEngine>(description()), description());
    // A reference, not a copy: when a throw below destroys the Connection, it removes its
    // QSqlDatabase, and a copy here would be a second handle. The connection is not marked lost
    // yet, so database() does not try to reconnect.
    auto &database = connection->database();
    if (!database.isValid())
        throw DatabaseError(QCoreApplication::translate("PostgresSettings",
                                                        "The PostgreSQL driver of Qt (QPSQL, package "
                                                        "libqt6sql6-psql) is not installed"));
    if (m_keys.contains(dbname))
        database.setDatabaseName(m_keys.value(dbname));
    if (m_keys.contains(user))
        database.setUserName(m_keys.value(user));
    QStringList options{QStringLiteral("application_name=kaoqin")};
    // Without a limit, a host that does not answer could hold the caller for as long as the system
    // lets a connect run. libpq counts the seconds for each host, so two dead hosts can take about
    // 10.
    if (!m_keys.contains(connectTimeout))
        options << QStringLiteral("connect_timeout=5");
    // Lists go to libpq as they are (QSqlDatabase takes one port); the checks above let
    // no space, quote or '=' through.
    for (const QString &key : QStringList{host, port, service, sslmode, sslrootcert, sslcert, sslkey} + QStringList{targetSessionAttrs} + numberKeys()) {
        // "db1, db2" passes the host check because its items are trimmed there, but m_keys still
        // holds the space. Joining the trimmed items gives "db1,db2"; left in, the space would end
        // the value in libpq's string.
        if (m_keys.contains(key))
            options << key + u'=' + listOf(m_keys.value(key)).join(u',');
    }
    // QPSQL turns each ';' into a space before libpq reads the string. host=db1 alone gives
    // application_name=kaoqin;connect_timeout=5;host=db1. The options stay with the QSqlDatabase,
    // so a connection cloned from it uses them too.
    database.setConnectOptions(options.join(u';'));
    if (!connection->open()) {
        // A list of hosts can yield several lines of errors; simplified() puts them on one. The
        // hints below go by words in that text: at most one is added, the password hint first, and
        // other wording gets none.
        QString cause = database.lastError().databaseText().simplified();
        if (cause.contains(u"password"))
            cause = QCoreApplication::translate("PostgresSettings",
                                                "%1 (the password is read from ~/.pgpass or the file PGPASSFILE "
                                                "names)")
                        .arg(cause);
        else if (cause.contains(u"server certificate") || cause.contains(u"certificate verify failed"))
            cause = QCoreApplication::translate("PostgresSettings",
                                                "%1 (sslmode=verify-full accepts only a server whose certificate is "
                                                "signed by the certificate authority in sslrootcert and names the "
                                                "host given as host=)")
                        .arg(cause);
        throw DatabaseError(QCoreApplication::translate("PostgresSettings",
                                                        "Cannot connect to the PostgreSQL server of the database "
                                                        "name '%1' (%2): %3")
                                .arg(m_aliasName, description(), connection->engine().connectFailure(cause)));
    }
    return connection;
}
