#include "CheckCommand.h"

#include "AttendanceTable.h"
#include "Connection.h"
#include "ConnectionSecurity.h"
#include "Console.h"
#include "DatabaseConfig.h"
#include "KaoqinError.h"
#include "Table.h"
#include "UnlockCodes.h"

#include <memory>

QString CheckCommand::summary() const
{
    return QStringLiteral("Open the attendance table as kaoqin does and print its row count (and, on "
                          "PostgreSQL, the connection's encryption); report unlock settings that are not valid");
}

int CheckCommand::run(const QStringList &arguments)
{
    requireNoArguments(arguments);
    const bool tableOk = checkTable();
    const bool codesOk = checkUnlockCodes();
    return tableOk && codesOk ? 0 : 1;
}

bool CheckCommand::checkTable() const
{
    try {
        const auto connection = DatabaseConfig::open(AttendanceTable::databaseName);
        if (connection->database().driverName() == u"QPSQL")
            Console::out(ConnectionSecurity(*connection).summary());
        std::unique_ptr<Table> table(AttendanceTable::create());
        table->open(connection);
        table->countExactly();
        Console::out(QStringLiteral("%1: %2 rows").arg(AttendanceTable::tableName).arg(table->rowCount()));
        return true;
    } catch (const KaoqinError &error) {
        Console::error(error.message());
        return false;
    }
}

bool CheckCommand::checkUnlockCodes() const
{
    const UnlockCodes codes = UnlockCodes::load();
    const QStringList problems = codes.problems();
    for (const QString &problem : problems)
        Console::error(problem);
    if (!codes.hasCode())
        Console::out(QStringLiteral("No unlock code is set: the grid cannot be unlocked (kaoqin-admin set-code)."));
    return problems.isEmpty();
}
