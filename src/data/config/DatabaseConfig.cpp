/*
 * Turns a database name into an open connection. open() has lookup() read the name's group from
 * databases.ini into an Alias, then branches on its driver: a SQLite file is checked, opened and
 * probed here, while PostgreSQL keys go to PostgresSettings. Problems found here are thrown as
 * DatabaseError, with a message that names the alias or the file.
 */
#include "DatabaseConfig.h"

#include "Connection.h"
#include "DataLog.h"
#include "KaoqinError.h"
#include "PostgresSettings.h"
#include "SqliteEngine.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QSettings>
#include <QStandardPaths>
#include <QSqlError>
#include <QSqlQuery>
#include <QUrl>

namespace {


std::shared_ptr<Connection> openSqlite(const DatabaseConfig::Alias &alias)
{
    // A missing key and an empty one both give an empty text and are refused alike.
    const QString configured = alias.keys.value(QStringLiteral("database"));
    if (configured.isEmpty())
        throw DatabaseError(QCoreApplication::translate("DatabaseConfig", "The database name '%1' in %2 has no database file (key database=)")
                                .arg(alias.name, DatabaseConfig::databasesIniPath()));
    const QString path = DatabaseConfig::resolvePath(configured);
    const QFileInfo info(path);
    if (!info.exists())
        throw DatabaseError(QCoreApplication::translate("DatabaseConfig", "The database file %1 of the database name '%2' does not exist")
                                .arg(path, alias.name));
    // A directory passes the check for existence, so it is refused here.
    if (!info.isFile() || !info.isReadable())
        throw DatabaseError(QCoreApplication::translate("DatabaseConfig", "The database file %1 of the database name '%2' cannot be read")
                                .arg(path, alias.name));

    // A journal beside the file belongs to an unfinished write: of a program that stopped
    // (SQLite recovers it as the file opens) or of one still writing.
    for (const QString &journal : {path + QStringLiteral("-journal"), path + QStringLiteral("-wal")})
        if (QFileInfo(journal).size() > 0)
            qCInfo(lcData) << "found" << journal << "of an unfinished write; SQLite recovers it if its program stopped";

    // The file goes in as a URI, which QSQLITE_OPEN_URI makes SQLite understand; full encoding
    // turns a '?' in the file name into %3F, so that it does not start the parameters early. The
    // lambda ends the life of the local handle db once the connection is built.
    auto connection = [&] {
        auto db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), Connection::newConnectionName());
        // mode=rw: never create a missing file; SQLite falls back to read-only itself.
        db.setDatabaseName(QUrl::fromLocalFile(path).toString(QUrl::FullyEncoded) + QStringLiteral("?mode=rw"));
        // With the timeout, a statement that meets another program's lock waits up to 5000 ms
        // before it fails as busy.
        db.setConnectOptions(QStringLiteral("QSQLITE_OPEN_URI;QSQLITE_BUSY_TIMEOUT=5000"));
        return std::make_shared<Connection>(db, std::make_unique<SqliteEngine>(path), path);
    }();
    auto &database = connection->database();
    if (!connection->open())
        throw DatabaseError(QCoreApplication::translate("DatabaseConfig", "Cannot open the database file %1: %2")
                                .arg(path, database.lastError().text()));

    // SQLite opens a file without reading its content, so a file of another kind shows only at the
    // first query; this one reads the schema, which an empty database has too.
    QSqlQuery probe(database);
    if (!probe.exec(QStringLiteral("SELECT count(*) FROM sqlite_schema")))
        throw DatabaseError(QCoreApplication::translate("DatabaseConfig", "The file %1 is not a database or cannot be read: %2")
                                .arg(path, probe.lastError().databaseText()));
    // Ends the read, so that the connection is not handed over with a shared lock on the file.
    probe.finish();
    return connection;
}

} // namespace

// The generic location has no application name in it, so different programs of the same user find
// the same directory.
QString DatabaseConfig::configDirectory()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) + QStringLiteral("/kaoqin");
}

QString DatabaseConfig::databasesIniPath()
{
    return configDirectory() + QStringLiteral("/databases.ini");
}

QString DatabaseConfig::dataDirectory()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + QStringLiteral("/kaoqin");
}

// Answers without throwing: a missing file gives false just as an undefined name does.
bool DatabaseConfig::isDefined(const QString &databaseName)
{
    if (!QFileInfo::exists(databasesIniPath()))
        return false;
    QSettings settings(databasesIniPath(), QSettings::IniFormat);
    return settings.childGroups().contains(databaseName);
}

DatabaseConfig::Alias DatabaseConfig::lookup(const QString &databaseName)
{
    const QString ini = databasesIniPath();
    if (!QFileInfo::exists(ini))
        throw DatabaseError(QCoreApplication::translate("DatabaseConfig", "The database name '%1' is not defined: %2 does not exist; "
                                           "kaoqin-admin init defines it")
                                .arg(databaseName, ini));
    QSettings settings(ini, QSettings::IniFormat);
    if (settings.status() != QSettings::NoError)
        throw DatabaseError(QCoreApplication::translate("DatabaseConfig", "The database name '%1' is not defined: %2 cannot be read; "
                                           "kaoqin-admin init defines it")
                                .arg(databaseName, ini));
    // Without this check an unknown name would give an Alias without keys, and open() would
    // complain of a missing driver instead.
    if (!settings.childGroups().contains(databaseName))
        throw DatabaseError(QCoreApplication::translate("DatabaseConfig", "The database name '%1' is not defined in %2; "
                                           "kaoqin-admin init defines it")
                                .arg(databaseName, ini));

    Alias alias;
    alias.name = databaseName;
    settings.beginGroup(databaseName);
    for (const QString &key : settings.childKeys()) {
        // QSettings reads "db1,db2" as a list: a host or port list is given back whole.
        const QVariant value = settings.value(key);
        const QString text = value.typeId() == QMetaType::QStringList ? value.toStringList().join(u',') : value.toString();
        // The driver stays out of keys and is normalised, since open() compares it exactly:
        // "SQLite" becomes "sqlite".
        if (key == u"driver")
            alias.driver = text.trimmed().toLower();
        else
            alias.keys.insert(key, text);
    }
    return alias;
}

// A relative path hangs on the configuration directory, so "data/a.db" means the same file
// whatever directory the program was started in. cleanPath resolves ".." in the text alone,
// without looking at the disk.
QString DatabaseConfig::resolvePath(const QString &path)
{
    if (QDir::isAbsolutePath(path))
        return QDir::cleanPath(path);
    return QDir::cleanPath(configDirectory() + u'/' + path);
}

std::shared_ptr<Connection> DatabaseConfig::open(const QString &databaseName)
{
    const Alias alias = lookup(databaseName);
    if (alias.driver == u"sqlite")
        return openSqlite(alias);
    if (alias.driver == u"postgresql")
        return PostgresSettings(alias.name, alias.keys,
                                QCoreApplication::translate("DatabaseConfig", "The database name '%1' in %2").arg(alias.name, databasesIniPath()),
                                configDirectory())
            .open();
    // A missing driver key and a blank one both end here; a driver that is named but not known
    // gets the message below.
    if (alias.driver.isEmpty())
        throw DatabaseError(QCoreApplication::translate("DatabaseConfig", "The database name '%1' in %2 names no driver (key driver=)")
                                .arg(databaseName, databasesIniPath()));
    throw DatabaseError(QCoreApplication::translate("DatabaseConfig", "The database name '%1' in %2 names the unknown driver '%3'")
                            .arg(databaseName, databasesIniPath(), alias.driver));
}
