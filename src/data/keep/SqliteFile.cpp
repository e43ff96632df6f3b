/*
 * Opens SQLite files on connections of their own, runs single statements on them and flushes paths
 * to the disk. open() and run() report failure by throwing BackupError, whereas sync() returns
 * false and leaves the reason in errno.
 */
#include "SqliteFile.h"

#include "BackupSummary.h"
#include "Connection.h"
#include "SqliteEngine.h"

#include <QCoreApplication>
#include <QFile>
#include <QSqlError>
#include <QSqlQuery>
#include <QUrl>

#include <fcntl.h>
#include <unistd.h>

namespace SqliteFile {

std::unique_ptr<Connection> open(const QString &path, Mode mode)
{
    auto connection = std::make_unique<Connection>(
        QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), Connection::newConnectionName()),
        std::make_unique<SqliteEngine>(path), path);
    // The name and options have to be set before open(), which is when the driver reads them.
    QSqlDatabase &database = connection->database();
    // A file: URI, so that a read never creates a missing file.
    database.setDatabaseName(QUrl::fromLocalFile(path).toString(QUrl::FullyEncoded)
                             + (mode == Mode::ReadOnly ? QStringLiteral("?mode=ro") : QStringLiteral("?mode=rwc")));
    // The first option makes SQLite parse the name as a URI and honour its mode; the second waits
    // up to five seconds for a lock.
    database.setConnectOptions(QStringLiteral("QSQLITE_OPEN_URI;QSQLITE_BUSY_TIMEOUT=5000"));
    if (!connection->open())
        throw BackupError(QCoreApplication::translate("Backup", "Cannot open %1: %2")
                              .arg(path, database.lastError().text()));
    return connection;
}

void run(Connection &connection, const QString &sql, const QString &what)
{
    QSqlQuery query(connection.database());
    if (!connection.execute(query, sql))
        throw BackupError(QStringLiteral("%1: %2").arg(what, query.lastError().text()));
}

bool sync(const QString &path)
{
    // Read-only access is enough for fsync, and a folder cannot be opened for writing at all.
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool synced = ::fsync(fd) == 0;
    // close() may overwrite errno, so the value fsync left is put back for the caller.
    const int saved = errno;
    ::close(fd);
    errno = saved;
    return synced;
}

} // namespace SqliteFile
