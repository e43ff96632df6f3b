#include "ImportParadoxCommand.h"

#include "AttendanceTable.h"
#include "Console.h"
#include "ParadoxImport.h"
#include "TerminalProgress.h"
#include "UsageError.h"

#include <QCommandLineParser>

QString ImportParadoxCommand::summary() const
{
    return QStringLiteral("FILE.db [--encoding NAME] [--append]: copy the records of a Paradox table "
                          "(the old program's kq.db, text in GBK unless --encoding names another code page) "
                          "into the table of kq in one transaction; refuses a table that holds rows unless --append");
}

int ImportParadoxCommand::run(const QStringList &arguments)
{
    QCommandLineParser parser;
    parser.addOption({QStringLiteral("encoding"), QString(), QStringLiteral("NAME")});
    parser.addOption({QStringLiteral("append"), QString()});
    parse(parser, arguments, 1);
    if (parser.positionalArguments().isEmpty())
        throw UsageError(QStringLiteral("%1 needs the Paradox file: %1 FILE.db").arg(name()));

    ParadoxImport::Options options;
    options.path = parser.positionalArguments().first();
    if (parser.isSet(QStringLiteral("encoding")))
        options.encoding = parser.value(QStringLiteral("encoding"));
    options.append = parser.isSet(QStringLiteral("append"));

    qint64 rows = 0;
    {
        TerminalProgress progress(QStringLiteral("Importing %1").arg(options.path));
        rows = ParadoxImport(options).run([&](qint64 done, qint64 total) { progress.update(done, total); });
    }
    Console::out(QStringLiteral("Imported %1 rows from %2 into %3.").arg(rows).arg(options.path, AttendanceTable::tableName));
    return 0;
}
