/*
 * Puts a backup file into the table of kq in a fixed order: inspect the file, open the database,
 * see what it holds, save that if it is to be replaced, and only then restore. Each step can end
 * the command by an exception while the table is still as it was, so the order must be kept. The
 * same Restore object counts before and after.
 */
#include "RestoreCommand.h"

#include "AttendanceTable.h"
#include "Backup.h"
#include "BackupCommand.h"
#include "BackupFile.h"
#include "BackupFolder.h"
#include "Connection.h"
#include "Console.h"
#include "DatabaseConfig.h"
#include "RefusedInput.h"
#include "Restore.h"
#include "UsageError.h"

#include <QCommandLineParser>
#include <QFileInfo>

QString RestoreCommand::summary() const
{
    return tr("FILE [--replace]: check a backup (integrity, the nine fields, the history's chain) and put it into the "
              "table of kq, SQLite or PostgreSQL, with its keys and history; a table that holds rows is replaced only "
              "with --replace, which backs it up first");
}

int RestoreCommand::run(const QStringList &arguments)
{
    QCommandLineParser parser;
    parser.addPositionalArgument(QStringLiteral("FILE"), QString());
    parser.addOption({QStringLiteral("replace"), QString()});
    parse(parser, arguments, 1);
    if (parser.positionalArguments().isEmpty())
        throw UsageError(tr("restore needs the backup FILE"));
    const QString path = QFileInfo(parser.positionalArguments().first()).absoluteFilePath();
    const QString table = AttendanceTable::sqlTableName();

    // Inspected before the database is opened; restore.from() takes this result, not the path, so
    // it cannot be called without the inspection.
    const BackupSummary backup = BackupFile(path, table, AttendanceTable::fields()).inspect();
    const auto connection = DatabaseConfig::open(AttendanceTable::databaseName);
    Restore restore(*connection, table, AttendanceTable::fields());
    const Restore::Contents there = restore.contents();
    // History entries count as contents too: a table with 0 rows and 5 entries still needs
    // --replace, because its history would be lost.
    if (there.rows > 0 || there.entries > 0) {
        if (!parser.isSet(QStringLiteral("replace")))
            throw RefusedInput(tr("The table %1 in %2 holds %3 rows and %4 history entries; restore replaces them only "
                                  "with --replace (which backs them up first)")
                                   .arg(table, connection->description())
                                   .arg(there.rows)
                                   .arg(there.entries));
        // If writing this backup throws, restore.from() is not reached and nothing is replaced.
        const BackupSummary saved = Backup(*connection, table, AttendanceTable::fields())
                                        .writeTo(BackupFolder::forDatabase(AttendanceTable::databaseName));
        Console::out(tr("What the table held is backed up first:"));
        BackupCommand::print(saved);
    }
    restore.from(backup);
    // Counted again instead of taken from the backup, since the restore adds a history entry of
    // its own.
    const Restore::Contents now = restore.contents();
    Console::out(tr("Restored %1 into %2: %3 rows, %4 history entries (the last one records the restore).")
                     .arg(path, connection->description())
                     .arg(now.rows)
                     .arg(now.entries));
    return 0;
}
