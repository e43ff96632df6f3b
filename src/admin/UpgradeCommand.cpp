/*
 * Takes the steps of upgradeSteps() in order over one connection. run() asks each step what is
 * missing, applies it only if something is, and asks again before it reports success. applyAll()
 * applies them all without asking before or after, and leaves it to each step to do nothing where
 * nothing is needed.
 */
#include "UpgradeCommand.h"

#include "AttendanceTable.h"
#include "Connection.h"
#include "Console.h"
#include "DatabaseConfig.h"
#include "KaoqinError.h"
#include "UpgradeStep.h"

#include <QCoreApplication>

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
        // What is there now, not what was missing before.
        const QStringList still = step->missing(*connection);
        // A step can return without an error and still leave something undone, so the second
        // answer decides. The throw ends the command, and the steps after this one are not tried.
        if (!still.isEmpty())
            throw DatabaseError(tr("%1: still not as kaoqin makes it in %2 after the step: %3")
                                    .arg(step->name(), connection->description(), still.join(QStringLiteral("; "))));
        Console::out(tr("%1: added in %2; there now: %3.").arg(step->name(), connection->description(), step->summary()));
    }
    return 0;
}

void UpgradeCommand::applyAll(Connection &connection)
{
    for (const auto &step : upgradeSteps())
        step->apply(connection);
}
