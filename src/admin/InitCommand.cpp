/*
 * Makes the database name kq usable: defines it if it is undefined, then creates the attendance
 * table if there is none. defineAlias() has to run before createSqliteTable(), which looks the
 * name up again and therefore works on the database kq really points to, not necessarily the
 * default file. The PostgreSQL variant is passed on whole to PostgresInit.
 */
#include "InitCommand.h"

#include "AliasFile.h"
#include "AttendanceTable.h"
#include "Console.h"
#include "DatabaseConfig.h"
#include "KaoqinError.h"
#include "PostgresInit.h"
#include "SqliteTableSetup.h"
#include "UpgradeCommand.h"

namespace {

const QString &alias = AttendanceTable::databaseName;
const QString ifUndefined = QStringLiteral("--if-undefined");

// summary() and defineAlias() both take the path from here, so the help text names the file that a
// new definition gets.
QString defaultDatabasePath()
{
    return DatabaseConfig::dataDirectory() + QStringLiteral("/kq.sqlite");
}

} // namespace

QString InitCommand::summary() const
{
    return QStringLiteral("Define the database name kq as %1 and create its empty attendance table; "
                          "leaves what exists as it is. init %2: nothing at all when kq is defined. "
                          "%3: the same on a PostgreSQL server")
        .arg(defaultDatabasePath(), ifUndefined, PostgresInit::usage());
}

int InitCommand::run(const QStringList &arguments)
{
    // Recognised only as the first argument; mid(1) passes on what follows it. In any other place
    // it ends up in requireNoArguments().
    if (!arguments.isEmpty() && arguments.first() == u"--postgresql")
        return PostgresInit(AttendanceTable::sqlTableName()).run(arguments.mid(1));
    // What the desktop menu runs on every start: a kq that is defined is not looked at, so
    // that a database that has gone missing is reported by kaoqin, not replaced by an empty one.
    if (!arguments.isEmpty() && arguments.first() == ifUndefined) {
        requireNoArguments(arguments.mid(1));
        if (DatabaseConfig::isDefined(alias))
            return 0;
    } else {
        requireNoArguments(arguments);
    }
    // If creating the table throws, the name stays defined; a plain init run again skips this step
    // and goes on with the table.
    defineAlias();
    createSqliteTable();
    return 0;
}

void InitCommand::defineAlias() const
{
    const QString ini = DatabaseConfig::databasesIniPath();
    if (DatabaseConfig::isDefined(alias)) {
        Console::out(QStringLiteral("The database name %1 is already defined in %2; left as it is.").arg(alias, ini));
        return;
    }
    AliasFile(ini).append(alias, {{QStringLiteral("driver"), QStringLiteral("sqlite")},
                                  {QStringLiteral("database"), defaultDatabasePath()}});
    Console::out(QStringLiteral("Defined the database name %1 in %2.").arg(alias, ini));
}

void InitCommand::createSqliteTable() const
{
    // Looked up even right after defineAlias(), since kq may have been defined earlier with
    // another driver or file.
    const DatabaseConfig::Alias defined = DatabaseConfig::lookup(alias);
    if (defined.driver != u"sqlite")
        throw KaoqinError(QStringLiteral("The database name %1 in %2 uses the driver '%3'; init creates SQLite tables only")
                              .arg(alias, DatabaseConfig::databasesIniPath(), defined.driver));
    const QString configured = defined.keys.value(QStringLiteral("database"));
    if (configured.isEmpty())
        throw KaoqinError(QStringLiteral("The database name %1 in %2 has no database file (key database=)")
                              .arg(alias, DatabaseConfig::databasesIniPath()));

    const QString path = DatabaseConfig::resolvePath(configured);
    const QString table = AttendanceTable::sqlTableName();
    switch (SqliteTableSetup(path).ensureTable(table, AttendanceTable::fields())) {
    case SqliteTableSetup::Result::CreatedDatabase:
        // Upgrade steps run only for a table made just now. The opened connection is a temporary
        // that lives until applyAll() has returned.
        UpgradeCommand::applyAll(*DatabaseConfig::open(alias));
        Console::out(QStringLiteral("Created the database %1 with the empty table %2.").arg(path, table));
        break;
    case SqliteTableSetup::Result::CreatedTable:
        UpgradeCommand::applyAll(*DatabaseConfig::open(alias));
        Console::out(QStringLiteral("Created the empty table %1 in %2.").arg(table, path));
        break;
    // No upgrade steps run here: a table from before them stays without them until the upgrade
    // command is used.
    case SqliteTableSetup::Result::TableExists:
        Console::out(QStringLiteral("The table %1 already exists in %2; left as it is.").arg(table, path));
        break;
    }
}
