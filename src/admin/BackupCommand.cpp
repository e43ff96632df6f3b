/*
 * Checks the options, lowers the process priority, then has Backup write the copy through an open
 * connection and prints its summary. Older backups are pruned last, so an exception while writing
 * leaves them all in place.
 */
#include "BackupCommand.h"

#include "AttendanceTable.h"
#include "Backup.h"
#include "BackupFolder.h"
#include "Console.h"
#include "DatabaseConfig.h"
#include "UsageError.h"

#include <QCommandLineParser>

#include <sys/resource.h>

#include <algorithm>

QString BackupCommand::summary() const
{
    return tr("[--to FOLDER] [--keep N]: copy the table of kq and its history, as they stand at one moment, "
              "into one checked SQLite file kq-YYYYMMDD-HHMMSS.sqlite in FOLDER (default: backup_folder= in [kq], "
              "else %1/backups); --keep N then removes the older backups beyond the newest N")
        .arg(DatabaseConfig::dataDirectory());
}

void BackupCommand::print(const BackupSummary &summary)
{
    Console::out(tr("Backup %1: %2 rows, %3 history entries.").arg(summary.path).arg(summary.rows).arg(summary.entries));
    // Without a head entry there is no hash to show, so the line is left out.
    if (summary.headEntry > 0)
        Console::out(tr("Head of the history's chain: entry #%1, hash %2.").arg(summary.headEntry).arg(summary.headHash));
}

namespace {

// The least niceness a backup runs at: a process started at 0 goes to 10, one already at 15 stays
// there.
constexpr int backupNiceness = 10;

} // namespace

int BackupCommand::run(const QStringList &arguments)
{
    QCommandLineParser parser;
    parser.addOption({QStringLiteral("to"), QString(), QStringLiteral("FOLDER")});
    parser.addOption({QStringLiteral("keep"), QString(), QStringLiteral("N")});
    parse(parser, arguments);
    // Zero stands for "no pruning", which is why an explicit --keep 0 is refused below rather than
    // taken as a count.
    int keep = 0;
    if (parser.isSet(QStringLiteral("keep"))) {
        bool ok = false;
        keep = parser.value(QStringLiteral("keep")).toInt(&ok);
        if (!ok || keep < 1)
            throw UsageError(tr("backup: --keep takes a number of backups of 1 or more, not '%1'")
                                 .arg(parser.value(QStringLiteral("keep"))));
    }
    // Without --to the value is an empty string, and forDatabase() picks the folder.
    const BackupFolder folder = BackupFolder::forDatabase(AttendanceTable::databaseName, parser.value(QStringLiteral("to")));
    // Desks on this computer go first: the copy and its check yield the processor to them.
    setpriority(PRIO_PROCESS, 0, std::max(getpriority(PRIO_PROCESS, 0), backupNiceness));
    // Backup works on this connection by reference, so it has to stay open until writeTo()
    // returns.
    const auto connection = DatabaseConfig::open(AttendanceTable::databaseName);
    const BackupSummary summary =
        Backup(*connection, AttendanceTable::sqlTableName(), AttendanceTable::fields()).writeTo(folder);
    print(summary);
    if (keep > 0) {
        for (const QString &removed : folder.prune(keep))
            Console::out(tr("Removed the older backup %1.").arg(removed));
    }
    return 0;
}
