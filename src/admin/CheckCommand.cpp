#include "CheckCommand.h"

#include "AttendanceTable.h"
#include "Console.h"
#include "KaoqinError.h"
#include "Table.h"
#include "UnlockCodes.h"

#include <memory>

QString CheckCommand::summary() const
{
    return QStringLiteral("Open the attendance table as kaoqin does and print its row count; "
                          "report unlock settings that are not valid");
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
        std::unique_ptr<Table> table(AttendanceTable::create());
        table->open();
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
