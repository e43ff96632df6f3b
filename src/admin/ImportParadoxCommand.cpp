/*
 * Turns the command line into ParadoxImport options, then either imports the file or, with
 * --dry-run, surveys it and prints the findings. Both paths give ParadoxImport a callback that
 * drives a TerminalProgress for as long as the reading lasts. Failures leave as exceptions; a dry
 * run that found problems returns 1.
 */
#include "ImportParadoxCommand.h"

#include "AttendanceTable.h"
#include "Console.h"
#include "ParadoxImport.h"
#include "TerminalProgress.h"
#include "UsageError.h"

#include <QCommandLineParser>

QString ImportParadoxCommand::summary() const
{
    return tr("FILE.db [--encoding NAME] [--append] [--dry-run]: copy the records of a Paradox table "
              "(the old program's kq.db, text in GBK unless --encoding names another code page) "
              "into the table of kq in one transaction; refuses a table that holds rows unless --append; "
              "--dry-run reads the whole table and reports what it found, writing nothing");
}

int ImportParadoxCommand::run(const QStringList &arguments)
{
    QCommandLineParser parser;
    parser.addOption({QStringLiteral("encoding"), QString(), QStringLiteral("NAME")});
    parser.addOption({QStringLiteral("append"), QString()});
    parser.addOption({QStringLiteral("dry-run"), QString()});
    parse(parser, arguments, 1);
    if (parser.positionalArguments().isEmpty())
        throw UsageError(tr("%1 needs the Paradox file: %1 FILE.db").arg(name()));

    ParadoxImport::Options options;
    options.path = parser.positionalArguments().first();
    // Without the option the encoding that Options starts with stays in force.
    if (parser.isSet(QStringLiteral("encoding")))
        options.encoding = parser.value(QStringLiteral("encoding"));
    options.append = parser.isSet(QStringLiteral("append"));
    if (parser.isSet(QStringLiteral("dry-run")))
        return dryRun(options);

    // Declared outside the block, because the block is there to destroy the progress object before
    // the result line is printed.
    qint64 rows = 0;
    {
        TerminalProgress progress(tr("Importing %1").arg(options.path));
        rows = ParadoxImport(options).run([&](qint64 done, qint64 total) { progress.update(done, total); });
    }
    // The count fills %1 on its own; path and table name then go in together, so that a marker
    // such as %3 inside the path is not replaced by the table name.
    Console::out(tr("Imported %1 rows from %2 into %3.").arg(rows).arg(options.path, AttendanceTable::tableName));
    return 0;
}

int ImportParadoxCommand::dryRun(const ParadoxImport::Options &options)
{
    ParadoxImport::Survey survey;
    {
        TerminalProgress progress(tr("Reading %1").arg(options.path));
        survey = ParadoxImport(options).survey([&](qint64 done, qint64 total) { progress.update(done, total); });
    }
    // Whole sentences, so that a translation need not join pieces.
    const QString heading = survey.keyed ? tr("%1: Paradox %2 table with a primary key, %3 records.")
                                         : tr("%1: Paradox %2 table, %3 records.");
    Console::out(heading.arg(options.path, survey.version).arg(survey.records));
    Console::out(tr("Fields: %1.").arg(survey.fields.join(QStringLiteral(", "))));
    if (survey.problems.isEmpty()) {
        Console::out(tr("No problems: the import would copy all %1 records.").arg(survey.records));
    } else {
        Console::out(tr("Problems (%1), for which the import would refuse the table:").arg(survey.problems.size()));
        for (const QString &problem : std::as_const(survey.problems))
            Console::out(QStringLiteral("  ") + problem);
    }
    Console::out(tr("Nothing was written (--dry-run)."));
    // One problem is enough for exit code 1, so a script can use the dry run as a test before the
    // real import.
    return survey.problems.isEmpty() ? 0 : 1;
}
