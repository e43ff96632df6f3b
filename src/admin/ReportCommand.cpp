/*
 * Translates the command line into AttendanceReport::Options and leaves reading, counting and
 * writing to AttendanceReport. The checks come first, so a wrong date, choice or missing file name
 * throws before the report is started. addOptions() is the one list of options, shared by run()
 * and by needsGui(), which parses the same arguments separately; an option added there is known to
 * both.
 */
#include "ReportCommand.h"

#include "AttendanceReport.h"
#include "Console.h"
#include "UsageError.h"

#include <QCommandLineParser>
#include <QRegularExpression>

QString ReportCommand::summary() const
{
    return tr("[--from DATE] [--to DATE] [--by student|major|teacher] [--format text|csv|pdf|xlsx] "
                          "[--output FILE] [--force]: the number of classes, their hours without a 24-hour wrap "
                          "and the first and last date per student, major or teacher (dates as YYYY-MM-DD; "
                          "rows without a date make a line \"no date\" unless a range is given)");
}

void ReportCommand::addOptions(QCommandLineParser &parser) const
{
    // These five take a value; --force below is a plain switch.
    for (const char *option : {"from", "to", "by", "format", "output"})
        parser.addOption({QString::fromLatin1(option), QString(), QStringLiteral("VALUE")});
    parser.addOption({QStringLiteral("force"), QString()});
}

// Does not throw for a bad command line: it answers false, and run() parses again and reports the
// error.
bool ReportCommand::needsGui(const QStringList &arguments) const
{
    QCommandLineParser parser;
    addOptions(parser);
    // parse() takes the first entry for the program name and skips it, so name() stands in front;
    // without it the first real option would be lost.
    return parser.parse(QStringList{name()} + arguments) && parser.value(QStringLiteral("format")) == u"pdf";
}

QDate ReportCommand::date(const QCommandLineParser &parser, const QString &option) const
{
    // The pattern holds the form and QDate the calendar: 2024-02-30 matches the pattern but is no
    // valid date, so it is refused.
    static const QRegularExpression pattern(QStringLiteral(R"(^\d{4}-\d\d-\d\d$)"));
    const QString text = parser.value(option);
    const QDate date = QDate::fromString(text, Qt::ISODate);
    if (!pattern.match(text).hasMatch() || !date.isValid())
        throw UsageError(tr("report: --%1 takes a date as YYYY-MM-DD, not '%2'").arg(option, text));
    return date;
}

int ReportCommand::run(const QStringList &arguments)
{
    QCommandLineParser parser;
    addOptions(parser);
    parse(parser, arguments);

    AttendanceReport::Options options;
    if (parser.isSet(QStringLiteral("from")))
        options.from = date(parser, QStringLiteral("from"));
    if (parser.isSet(QStringLiteral("to")))
        options.to = date(parser, QStringLiteral("to"));
    // Compared only when both are given, as either end may stay open; equal dates pass.
    if (options.from && options.to && *options.from > *options.to)
        throw UsageError(tr("report: --from %1 is after --to %2")
                             .arg(parser.value(QStringLiteral("from")), parser.value(QStringLiteral("to"))));

    const QString by = choice(parser, QStringLiteral("by"),
                              {QStringLiteral("student"), QStringLiteral("major"), QStringLiteral("teacher")});
    // Whatever is neither major nor teacher becomes Student. A grouping added to the list above
    // needs its own branch here, or it would silently count as student.
    options.grouping = by == u"major"     ? Report::Grouping::Major
                       : by == u"teacher" ? Report::Grouping::Teacher
                                          : Report::Grouping::Student;
    const QString format = choice(parser, QStringLiteral("format"),
                                  {QStringLiteral("text"), QStringLiteral("csv"), QStringLiteral("pdf"),
                                   QStringLiteral("xlsx")});
    // The same holds here, with Text as the fallback.
    options.format = format == u"pdf"    ? AttendanceReport::Format::Pdf
                     : format == u"xlsx" ? AttendanceReport::Format::Xlsx
                     : format == u"csv"  ? AttendanceReport::Format::Csv
                                         : AttendanceReport::Format::Text;
    options.output = parser.value(QStringLiteral("output"));
    options.force = parser.isSet(QStringLiteral("force"));
    // Pdf and xlsx are binary formats and need a file; text and csv may go without --output.
    if (options.format == AttendanceReport::Format::Pdf && options.output.isEmpty())
        throw UsageError(tr("report --format pdf needs --output FILE"));
    if (options.format == AttendanceReport::Format::Xlsx && options.output.isEmpty())
        throw UsageError(tr("report --format xlsx needs --output FILE"));

    const qsizetype lines = AttendanceReport(options).run();
    // The path goes in last, so that a marker such as %1 inside it is not replaced by the count.
    if (!options.output.isEmpty())
        Console::out(tr("Wrote the report (%1 lines) to %2.").arg(lines).arg(options.output));
    return 0;
}
