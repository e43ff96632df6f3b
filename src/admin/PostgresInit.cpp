/*
 * Creates the attendance table on a PostgreSQL server and records how to reach it under the name
 * kq. run() first checks every key=value argument, so a wrong one throws before a connection is
 * opened. It then takes one of two paths: a name that is already defined supplies the connection
 * itself, otherwise the given keys do and are saved afterwards. Both paths meet in ensureTable().
 */
#include "PostgresInit.h"

#include "AliasFile.h"
#include "AttendanceTable.h"
#include "Connection.h"
#include "ConnectionSecurity.h"
#include "Console.h"
#include "DatabaseConfig.h"
#include "KaoqinError.h"
#include "PostgresSettings.h"
#include "PostgresTableSetup.h"
#include "UpgradeCommand.h"
#include "UsageError.h"

#include <QFileInfo>

namespace {

const QString &alias = AttendanceTable::databaseName;

} // namespace

PostgresInit::PostgresInit(QString table)
    : m_table(std::move(table))
{
}

QString PostgresInit::usage()
{
    return QStringLiteral("init --postgresql [%1=...]").arg(PostgresSettings::keyNames().join(QStringLiteral("=... ")));
}

int PostgresInit::run(const QStringList &arguments) const
{
    // The list is what goes into databases.ini, driver first and then the keys as typed. The map
    // holds the same keys without the driver, for PostgresSettings and for finding duplicates.
    AliasFile::Keys keys{{QStringLiteral("driver"), QStringLiteral("postgresql")}};
    QMap<QString, QString> connectionKeys;
    for (const QString &argument : arguments) {
        // Only the first '=' splits: a=b=c gives the key a and the value b=c. Without any '='
        // section() returns the whole argument as the key, so the sign is tested for separately.
        const QString key = argument.section(u'=', 0, 0);
        if (!argument.contains(u'=') || key.isEmpty())
            throw UsageError(tr("%1 takes connection keys as key=value: '%2'").arg(usage(), argument));
        // Tested before the known keys, so that a password gets this explanation instead of
        // "unknown connection key". The message leaves out the argument, so the password is not
        // printed.
        if (PostgresSettings::isSecretKey(key))
            throw UsageError(tr("passwords are never written to databases.ini: put the password in "
                                            "~/.pgpass (or the file PGPASSFILE names), which the PostgreSQL client "
                                            "reads itself; sslkey names a key file without a passphrase"));
        if (!PostgresSettings::keyNames().contains(key))
            throw UsageError(tr("unknown connection key '%1' (known keys: %2)")
                                 .arg(key, PostgresSettings::keyNames().join(QStringLiteral(", "))));
        if (connectionKeys.contains(key))
            throw UsageError(tr("the connection key '%1' is given twice").arg(key));
        // A value containing "-----BEGIN" is the text of a key or certificate, not a file name,
        // and stays as given.
        QString value = argument.section(u'=', 1);
        // Relative to where the command runs, not to the folder of databases.ini.
        if (PostgresSettings::fileKeyNames().contains(key) && !value.isEmpty() && !value.contains(u"-----BEGIN"))
            value = QFileInfo(value).absoluteFilePath();
        connectionKeys.insert(key, value);
        keys.append({key, value});
    }

    const QString ini = DatabaseConfig::databasesIniPath();
    if (DatabaseConfig::isDefined(alias)) {
        const DatabaseConfig::Alias defined = DatabaseConfig::lookup(alias);
        if (defined.driver != u"postgresql")
            throw KaoqinError(tr("The database name %1 is already defined in %2 with the driver '%3'; "
                                             "left as it is")
                                  .arg(alias, ini, defined.driver));
        Console::out(tr("The database name %1 is already defined in %2; left as it is.").arg(alias, ini));
        // The keys of this command line were checked but are not used: the existing definition
        // decides which server is meant.
        ensureTable(*DatabaseConfig::open(alias));
        return 0;
    }

    // The table first: a server that cannot be reached leaves databases.ini as it was.
    const PostgresSettings settings(alias, connectionKeys, tr("The command line"),
                                    DatabaseConfig::configDirectory());
    ensureTable(*settings.open());
    AliasFile(ini).append(alias, keys);
    Console::out(tr("Defined the database name %1 in %2.").arg(alias, ini));
    return 0;
}

void PostgresInit::ensureTable(Connection &connection) const
{
    // Printed before the table is looked for, so the state of the connection is shown even if
    // creating the table then fails.
    Console::out(ConnectionSecurity(connection).summary());
    switch (PostgresTableSetup(connection).ensureTable(m_table, AttendanceTable::fields())) {
    case PostgresTableSetup::Result::CreatedTable:
        UpgradeCommand::applyAll(connection);
        Console::out(tr("Created the empty table %1 in %2.").arg(m_table, connection.description()));
        break;
    // Not an error: run() still defines the name afterwards if it was undefined, which is how a
    // further desk joins a table already on the server.
    case PostgresTableSetup::Result::TableExists:
        Console::out(tr("The table %1 already exists in %2; left as it is.")
                         .arg(m_table, connection.description()));
        break;
    }
}
