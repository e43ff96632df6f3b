/*
 * Judges the history of the attendance table in three stages: the upgrade steps still missing,
 * desk rows left behind, and the chain of entries. The last two need the history's tables and are
 * skipped when it is not installed. Problems go to standard error and make the result false; steps
 * not set up yet and entries not sealed yet are only mentioned.
 */
#include "HistoryCheck.h"

#include "AttendanceTable.h"
#include "Connection.h"
#include "Console.h"
#include "HistoryChain.h"
#include "HistorySchema.h"
#include "UpgradeStep.h"

#include <QCoreApplication>

namespace HistoryCheck {

bool run(Connection &connection)
{
    const QString table = AttendanceTable::sqlTableName();
    // Kept apart from hadHistory below: this one decides whether there is anything to verify, the
    // other whether its absence is a fault.
    const bool installed = HistorySchema::isInstalled(connection, table);
    // A database whose header says that it had the history and has none now lost it.
    const bool hadHistory = installed || HistorySchema::wasInstalled(connection);
    bool ok = true;
    // All upgrade steps are asked, not just the history's, but only the one named "history" can
    // make the check fail. The comparison is with the step's name(), so renaming that step would
    // turn the error into a mere remark.
    for (const auto &step : upgradeSteps()) {
        const QStringList missing = step->missing(connection);
        if (missing.isEmpty())
            continue;
        // A database from before the history is merely old; one whose history lost
        // its triggers records no more changes.
        if (step->name() == u"history" && hadHistory) {
            Console::error(QCoreApplication::translate("HistoryCheck",
                                                       "The history of %1 is not complete: %2. Changes may go "
                                                       "unrecorded; kaoqin-admin upgrade puts it right.")
                               .arg(table, missing.join(QStringLiteral("; "))));
            ok = false;
        } else {
            // Leaves ok as it is: a database that only lacks an upgrade passes the check.
            Console::out(QCoreApplication::translate("HistoryCheck",
                                                     "Not set up yet (kaoqin-admin upgrade adds it): %1: %2.")
                             .arg(step->name(), missing.join(QStringLiteral("; "))));
        }
    }
    // True for a database that never had the history; false for one that lost it, provided the
    // loop above reported the missing step.
    if (!installed)
        return ok;
    // One message for each row left, and a single one is enough to fail the check even if the
    // chain is intact.
    for (const QString &desk : HistorySchema::leftoverDesks(connection, table)) {
        Console::error(QCoreApplication::translate("HistoryCheck",
                                                   "History of %1: a desk row was left in %2 (%3): the changes of "
                                                   "other programs are recorded under it. Remove it: DELETE FROM %2;")
                           .arg(table, HistorySchema::deskTable(table), desk));
        ok = false;
    }
    // Runs even after an error above, so that one call of check shows all that is wrong.
    const HistoryChain::Verdict verdict = HistoryChain(connection, table).verify();
    for (const QString &problem : verdict.problems)
        Console::error(QCoreApplication::translate("HistoryCheck", "History of %1: %2.").arg(table, problem));
    if (verdict.problems.isEmpty())
        Console::out(QCoreApplication::translate("HistoryCheck", "History of %1: %2 entries, the chain intact.")
                         .arg(table)
                         .arg(verdict.entries));
    // Entries waiting for their seal are no break in the chain, so they do not touch the result.
    // This line can follow the one that calls the chain intact.
    if (verdict.unsealed > 0)
        Console::out(QCoreApplication::translate("HistoryCheck",
                                                 "History of %1: the last %2 entries were written by another "
                                                 "program since kaoqin's last write and are not sealed yet.")
                         .arg(table)
                         .arg(verdict.unsealed));
    // An intact chain does not outweigh missing triggers or a desk row found earlier.
    return ok && verdict.problems.isEmpty();
}

} // namespace HistoryCheck
