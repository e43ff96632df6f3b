/*
 * Makes sure that a SQLite file and one table in it exist. ensureTable() creates the file itself,
 * through PrivateFile, before createTable() opens it, so that its access rights are not left to
 * SQLite; an empty file is a valid empty database.
 */
#include "SqliteTableSetup.h"

#include "Connection.h"
#include "KaoqinError.h"
#include "PrivateFile.h"
#include "SqliteEngine.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSqlError>
#include <QSqlQuery>

SqliteTableSetup::SqliteTableSetup(QString databasePath)
    : m_path(std::move(databasePath))
{
}

SqliteTableSetup::Result SqliteTableSetup::ensureTable(const QString &table, const FieldDefs &fields) const
{
    PrivateFile::makeFolderFor(m_path);
    // Kept from before the file is made: it selects the result and decides whether a failure may
    // delete the file.
    const bool newFile = !QFileInfo::exists(m_path);
    if (newFile) {
        QFile file(m_path);
        if (!PrivateFile::open(file, QIODevice::WriteOnly))
            throw DatabaseError(tr("Cannot create the database file %1: %2").arg(m_path, file.errorString()));
    }

    try {
        return createTable(table, fields) ? (newFile ? Result::CreatedDatabase : Result::CreatedTable)
                                          : Result::TableExists;
    } catch (const DatabaseError &) {
        // Only a file made by this call is removed. The connection inside createTable() is already
        // destroyed here.
        if (newFile)
            QFile::remove(m_path);
        throw;
    }
}

bool SqliteTableSetup::createTable(const QString &table, const FieldDefs &fields) const
{
    // addDatabase() replaces a connection of the same name, hence a new name for each call.
    Connection connection(QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), Connection::newConnectionName()),
                          std::make_unique<SqliteEngine>(m_path), m_path);
    connection.database().setDatabaseName(m_path);
    if (!connection.database().open())
        throw DatabaseError(tr("Cannot open the database file %1: %2")
                                .arg(m_path, connection.database().lastError().text()));
    if (connection.engine().describe(connection, table))
        return false;

    QSqlQuery create(connection.database());
    if (!create.exec(connection.engine().createTableSql(table, fields)))
        throw DatabaseError(tr("Cannot create the table '%1' in %2: %3")
                                .arg(table, m_path, create.lastError().text()));
    return true;
}
