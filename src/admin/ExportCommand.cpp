/*
 * Turns the command line into the options of AttendanceExport, lets it write the rows and reports
 * how many there were. Options that do not fit together are refused before the export starts.
 */
#include "ExportCommand.h"

#include "AttendanceExport.h"
#include "Console.h"
#include "UsageError.h"

#include <QCommandLineParser>

QString ExportCommand::summary() const
{
    return tr("[--format csv|xlsx] [--output FILE] [--force]: write every row of the table of kq "
                          "(csv to standard output without --output); never replaces a file without --force");
}

int ExportCommand::run(const QStringList &arguments)
{
    QCommandLineParser parser;
    parser.addOption({QStringLiteral("format"), QString(), QStringLiteral("FORMAT")});
    parser.addOption({QStringLiteral("output"), QString(), QStringLiteral("FILE")});
    parser.addOption({QStringLiteral("force"), QString()});
    parse(parser, arguments);

    AttendanceExport::Options options;
    const QString format = choice(parser, QStringLiteral("format"), {QStringLiteral("csv"), QStringLiteral("xlsx")});
    // choice() has refused all but the two words and gives csv when the option is absent, so
    // whatever is not xlsx is csv here.
    options.format = format == u"xlsx" ? AttendanceExport::Format::Xlsx : AttendanceExport::Format::Csv;
    options.output = parser.value(QStringLiteral("output"));
    options.force = parser.isSet(QStringLiteral("force"));
    // An empty output stands for standard output, which is open to csv only.
    if (options.format == AttendanceExport::Format::Xlsx && options.output.isEmpty())
        throw UsageError(tr("export --format xlsx needs --output FILE"));

    const qint64 rows = AttendanceExport(options).run();
    // Without a file the rows themselves went to standard output, and this line would end up among
    // them.
    if (!options.output.isEmpty())
        Console::out(tr("Exported %1 rows to %2.").arg(rows).arg(options.output));
    return 0;
}
