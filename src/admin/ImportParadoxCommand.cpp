#include "ImportParadoxCommand.h"

#include "AttendanceTable.h"
#include "Console.h"
#include "ParadoxImport.h"
#include "TerminalProgress.h"
#include "UsageError.h"

#include <QCommandLineParser>

QString ImportParadoxCommand::summary() const
{
    return QStringLiteral("FILE.db [--encoding NAME] [--append] [--dry-run]: copy the records of a Paradox table "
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
        throw UsageError(QStringLiteral("%1 needs the Paradox file: %1 FILE.db").arg(name()));

    ParadoxImport::Options options;
    options.path = parser.positionalArguments().first();
    if (parser.isSet(QStringLiteral("encoding")))
        options.encoding = parser.value(QStringLiteral("encoding"));
    options.append = parser.isSet(QStringLiteral("append"));
    if (parser.isSet(QStringLiteral("dry-run")))
        return dryRun(options);

    qint64 rows = 0;
    {
        TerminalProgress progress(QStringLiteral("Importing %1").arg(options.path));
        rows = ParadoxImport(options).run([&](qint64 done, qint64 total) { progress.update(done, total); });
    }
    Console::out(QStringLiteral("Imported %1 rows from %2 into %3.").arg(rows).arg(options.path, AttendanceTable::tableName));
    return 0;
}

int ImportParadoxCommand::dryRun(const ParadoxImport::Options &options)
{
    ParadoxImport::Survey survey;
    {
        TerminalProgress progress(QStringLiteral("Reading %1").arg(options.path));
        survey = ParadoxImport(options).survey([&](qint64 done, qint64 total) { progress.update(done, total); });
    }
    Console::out(QStringLiteral("%1: Paradox %2 table%3, %4 records.")
                     .arg(options.path, survey.version,
                          survey.keyed ? QStringLiteral(" with a primary key") : QString())
                     .arg(survey.records));
    Console::out(QStringLiteral("Fields: %1.").arg(survey.fields.join(QStringLiteral(", "))));
    if (survey.problems.isEmpty()) {
        Console::out(QStringLiteral("No problems: the import would copy all %1 records.").arg(survey.records));
    } else {
        Console::out(QStringLiteral("Problems (%1), for which the import would refuse the table:").arg(survey.problems.size()));
        for (const QString &problem : std::as_const(survey.problems))
            Console::out(QStringLiteral("  ") + problem);
    }
    Console::out(QStringLiteral("Nothing was written (--dry-run)."));
    return survey.problems.isEmpty() ? 0 : 1;
}
