/*
 * Drives the server script through sh, one command word for each operation, and checks its exit
 * code; the cluster is known to the script by its folder alone. Folder and port are settled in the
 * constructor, so port(), folder() and logPath() can be used before start(). exec() goes through
 * the Unix socket in that folder and not over TCP, so it works the same whatever certificates the
 * TCP side asks for.
 */
#include "ThrowawayPostgres.h"

#include "Connection.h"

#include <QAtomicInteger>
#include <QCoreApplication>
#include <QProcess>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <stdexcept>

namespace {

// The folder also holds the Unix socket, whose path the system limits to about a hundred bytes, so
// it has to stay short.
QString newFolder()
{
    static QAtomicInteger<int> counter;
    return QStringLiteral("/tmp/kaoqin-pg-%1-%2").arg(QCoreApplication::applicationPid()).arg(++counter);
}

} // namespace

ThrowawayPostgres::ThrowawayPostgres(Options options)
    : m_options(std::move(options))
    , m_folder(newFolder())
{
    if (m_options.port == 0)
        m_options.port = freePort();
}

ThrowawayPostgres::~ThrowawayPostgres()
{
    // Runs after kill() too, since m_started stays true, so the folder of a dead server is also
    // handed to the script's stop command.
    if (m_started)
        QProcess::execute(QStringLiteral("sh"), {QStringLiteral(KAOQIN_PG_SERVER), QStringLiteral("stop"), m_folder});
}

void ThrowawayPostgres::start()
{
    // Set before the script runs, so that the destructor also stops a server that came up only in
    // part.
    m_started = true;
    QStringList arguments{QStringLiteral(KAOQIN_PG_SERVER), QStringLiteral("start"), m_folder,
                          QString::number(m_options.port), QStringLiteral("tcp")};
    // The words after "tcp" are optional, and each is added only when its option is set.
    if (m_options.durable)
        arguments << QStringLiteral("durable");
    if (m_options.logStatements)
        arguments << QStringLiteral("log");
    if (!m_options.sslCertificate.isEmpty())
        arguments << QStringLiteral("sslcert=") + m_options.sslCertificate
                  << QStringLiteral("sslkey=") + m_options.sslKey;
    if (!m_options.clientCertificateAuthority.isEmpty())
        arguments << QStringLiteral("sslca=") + m_options.clientCertificateAuthority;
    if (!m_options.certificateUser.isEmpty())
        arguments << QStringLiteral("certuser=") + m_options.certificateUser;
    if (m_options.maxConnections > 0)
        arguments << QStringLiteral("maxconn=%1").arg(m_options.maxConnections);
    if (QProcess::execute(QStringLiteral("sh"), arguments) != 0)
        throw std::runtime_error("the throwaway PostgreSQL server did not start");
}

void ThrowawayPostgres::startAsStandbyOf(const ThrowawayPostgres &primary)
{
    m_started = true;
    if (QProcess::execute(QStringLiteral("sh"), {QStringLiteral(KAOQIN_PG_SERVER), QStringLiteral("standby"), primary.folder(),
                                                 m_folder, QString::number(m_options.port)})
        != 0)
        throw std::runtime_error("the standby did not start or did not catch up");
}

void ThrowawayPostgres::kill()
{
    if (QProcess::execute(QStringLiteral("sh"), {QStringLiteral(KAOQIN_PG_SERVER), QStringLiteral("kill"), m_folder}) != 0)
        throw std::runtime_error("the server could not be killed");
}

void ThrowawayPostgres::promote()
{
    if (QProcess::execute(QStringLiteral("sh"), {QStringLiteral(KAOQIN_PG_SERVER), QStringLiteral("promote"), m_folder}) != 0)
        throw std::runtime_error("the standby was not promoted");
}

void ThrowawayPostgres::crash()
{
    if (QProcess::execute(QStringLiteral("sh"), {QStringLiteral(KAOQIN_PG_SERVER), QStringLiteral("crash"), m_folder}) != 0)
        throw std::runtime_error("the throwaway PostgreSQL server did not come back after the crash");
}

// Returns the first column of the first row, or an invalid QVariant when the statement gives none.
QVariant ThrowawayPostgres::exec(const QString &database, const QString &sql) const
{
    const QString name = Connection::newConnectionName();
    // Errors are kept here and thrown only after removeDatabase(), so a failed statement leaves no
    // connection registered.
    QString failure;
    QVariant result;
    {
        auto db = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), name);
        // A host that begins with a slash is taken by libpq as the folder of a Unix socket; the
        // port is still needed, being part of the socket's file name.
        db.setHostName(m_folder);
        db.setPort(m_options.port);
        db.setUserName(QStringLiteral("postgres"));
        db.setDatabaseName(database);
        if (!db.open()) {
            failure = db.lastError().text();
        } else {
            QSqlQuery query(db);
            if (!query.exec(sql))
                failure = sql + QStringLiteral(": ") + query.lastError().text();
            else if (query.next())
                result = query.value(0);
        }
    }
    QSqlDatabase::removeDatabase(name);
    if (!failure.isEmpty())
        throw std::runtime_error(failure.toStdString());
    return result;
}

// Binds to port 0, which lets the kernel choose, and reads the choice back. The port is free only
// at that moment: once the socket is closed, another process may take it before the server does.
int ThrowawayPostgres::freePort()
{
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    const bool ok = fd >= 0 && ::bind(fd, reinterpret_cast<sockaddr *>(&address), length) == 0
        && ::getsockname(fd, reinterpret_cast<sockaddr *>(&address), &length) == 0;
    if (fd >= 0)
        ::close(fd);
    if (!ok)
        throw std::runtime_error("no free port on 127.0.0.1");
    return ntohs(address.sin_port);
}
