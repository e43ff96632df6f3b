#include "UpgradeCommand.h"

#include "AttendanceTable.h"
#include "Connection.h"
#include "Console.h"
#include "DatabaseConfig.h"
#include "KaoqinError.h"
#include "UpgradeStep.h"

#include <QCoreApplication>

namespace {

QString tr(const char *text)
{
    return QCoreApplication::translate("UpgradeCommand", text);
}

} // namespace

QString UpgradeCommand::summary() const
{
    QStringList steps;
    for (const auto &step : upgradeSteps())
        steps << step->name() + QStringLiteral(": ") + step->summary();
    return tr("Bring the database of kq up to this version of kaoqin, step by step; leaves what is there as it "
              "is. Steps: %1")
        .arg(steps.join(QStringLiteral("; ")));
}

int UpgradeCommand::run(const QStringList &arguments)
{
    requireNoArguments(arguments);
    const auto connection = DatabaseConfig::open(AttendanceTable::databaseName);
    for (const auto &step : upgradeSteps()) {
        const QStringList missing = step->missing(*connection);
        if (missing.isEmpty()) {
            Console::out(tr("%1: up to date.").arg(step->name()));
            continue;
        }
        step->apply(*connection);
        Console::out(tr("%1: added in %2 (%3).").arg(step->name(), connection->description(), missing.join(QStringLiteral("; "))));
    }
    return 0;
}

void UpgradeCommand::applyAll(Connection &connection)
{
    for (const auto &step : upgradeSteps())
        step->apply(connection);
}
