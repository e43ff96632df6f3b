/*
 * Prints the recorded changes of the attendance table as aligned text or as csv. run() checks the
 * options before it opens the database, then HistoryQuery hands over one entry at a time,
 * HistoryLines splits it into lines, and TextOutput or CsvOutput writes them. Both outputs write
 * to one QFile laid over standard output and keep a reference to it, so the file has to outlive
 * them.
 */
#include "HistoryCommand.h"

#include "AttendanceTable.h"
#include "ChangeKindNames.h"
#include "Connection.h"
#include "CsvWriter.h"
#include "DatabaseConfig.h"
#include "DisplayWidth.h"
#include "HistoryLines.h"
#include "HistoryQuery.h"
#include "HistorySchema.h"
#include "KaoqinError.h"
#include "UsageError.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QFile>

#include <cstdio>

namespace {

// The names in the order of AttendanceTable::fields(), which HistoryLines gets along with each
// entry.
QStringList fieldNames()
{
    QStringList names;
    for (const FieldDef &field : AttendanceTable::fields())
        names << field.name;
    return names;
}

// The columns' titles: the csv keeps these words, the listing shows them translated.
const char *const columnTitles[] = {QT_TRANSLATE_NOOP("HistoryCommand", "entry"),  QT_TRANSLATE_NOOP("HistoryCommand", "when"),
                                    QT_TRANSLATE_NOOP("HistoryCommand", "desk"),   QT_TRANSLATE_NOOP("HistoryCommand", "what"),
                                    QT_TRANSLATE_NOOP("HistoryCommand", "record"), QT_TRANSLATE_NOOP("HistoryCommand", "field"),
                                    QT_TRANSLATE_NOOP("HistoryCommand", "before"), QT_TRANSLATE_NOOP("HistoryCommand", "after")};
// The csv's last column: the entry a revert undid.
const char *const revertsTitle = "reverts";

// Fills up by display width, not by the number of characters. In a column of 6, a text of width 2
// gets 4 spaces; one of width 9 gets none and stays whole, as max() keeps the count from going
// below zero.
QString padded(const QString &text, int width)
{
    return text + QString(std::max(0, width - DisplayWidth::of(text)), u' ');
}

// One entry after another as it is read, so that a long history needs no memory. The
// columns have widths that a longer text widens for its entry alone, so that the lines of
// one entry stay under their columns.
class TextOutput
{
public:
    // Writes the titles and a rule of dashes at once, so they appear even when no entry matches
    // the filter.
    explicit TextOutput(QFile &out)
        : m_out(out)
    {
        QStringList titles;
        for (const char *title : columnTitles)
            titles << HistoryCommand::tr(title);
        const QList<int> widths(std::begin(defaultWidths), std::end(defaultWidths));
        write(titles, widths);
        QStringList rule;
        for (int width : widths)
            rule << QString(width, u'-');
        write(rule, widths);
    }

    // Writes the lines of one entry. This takes two passes: the widths are known only after the
    // last line has been measured, so the rows are collected first and written afterwards.
    void add(const QList<HistoryLine> &lines)
    {
        QList<QStringList> rows;
        // Starts from the defaults for each entry. A desk name of width 30 widens its column from
        // 24 to 30 here, and the next entry is back at 24.
        QList<int> widths(std::begin(defaultWidths), std::end(defaultWidths));
        bool first = true;
        for (const HistoryLine &line : lines) {
            // The kind in words of the output's language; the csv keeps the stored word.
            QStringList row{QString::number(line.entry), line.when, line.desk, ChangeKindNames::ofEntry(line.action, line.reverts),
                            line.record, line.field, line.before, line.after};
            // The first five columns, from the entry number to the record, are the same for the
            // whole entry. Its later lines leave them blank and show only field, before and after.
            if (!first) // the entry's own columns once
                for (int i = 0; i < 5; ++i)
                    row[i].clear();
            // Measures each cell after the clearing, so that a column is as wide as what is
            // printed in it.
            for (int i = 0; i < row.size(); ++i)
                widths[i] = std::max(widths.at(i), DisplayWidth::of(row.at(i)));
            rows.append(row);
            first = false;
        }
        for (const QStringList &row : std::as_const(rows))
            write(row, widths);
    }

private:
    // One width for each title, in the same order; they are looked up by column number, which is
    // why the sizes are compared below.
    static constexpr int defaultWidths[] = {6, 19, 24, 8, 6, 16, 12, 12};
    static_assert(std::size(defaultWidths) == std::size(columnTitles));

    // Joins the cells with two spaces between columns. The last cell is not padded.
    void write(const QStringList &row, const QList<int> &widths)
    {
        QStringList parts;
        for (int i = 0; i < row.size(); ++i)
            parts << padded(row.at(i), i + 1 < row.size() ? widths.at(i) : 0);
        QString line = parts.join(QStringLiteral("  "));
        // Empty cells at the end leave their padding and separators behind, which are cut off here
        // so that no line ends in blanks.
        while (line.endsWith(u' '))
            line.chop(1);
        m_out.write((line + u'\n').toUtf8());
    }

    QFile &m_out;
};

// The same eight columns as the text, and a ninth for the reverted entry. The titles are not
// translated, the kind is the stored word, and the entry's own columns are repeated on each line,
// so that a program can read any record by itself.
class CsvOutput
{
public:
    explicit CsvOutput(QFile &out)
        : m_csv(out, HistoryCommand::tr("standard output"))
    {
        // Has to come before the first field: a byte order mark counts only at the very start of
        // the output.
        m_csv.writeByteOrderMark();
        for (const char *title : columnTitles)
            m_csv.addField(QString::fromLatin1(title));
        m_csv.addField(QString::fromLatin1(revertsTitle));
        m_csv.endRecord();
    }

    void add(const QList<HistoryLine> &lines)
    {
        for (const HistoryLine &line : lines) {
            // A reverts of 0 means that the entry undid no other, and gives an empty cell instead
            // of a number.
            for (const QString &cell : {QString::number(line.entry), line.when, line.desk, line.action, line.record, line.field,
                                        line.before, line.after, line.reverts ? QString::number(line.reverts) : QString()})
                m_csv.addField(cell);
            m_csv.endRecord();
        }
    }
    // Has to be called after the last entry and before the QFile is flushed, so that what the
    // writer may still hold gets into the file first.
    void flush() { m_csv.flush(); }

private:
    CsvWriter m_csv;
};

} // namespace

QString HistoryCommand::summary() const
{
    return tr("[--name NAME] [--from DATE] [--to DATE] [--format text|csv]: every change to the attendance "
              "table, newest first: its entry number (for revert), when, from which desk, what kind, the record and each field before and after "
              "(dates as YYYY-MM-DD, this computer's time)");
}

// The day given with an option, or nullopt when it is absent, which leaves that end of the period
// open.
std::optional<QDate> HistoryCommand::date(const QCommandLineParser &parser, const QString &option) const
{
    if (!parser.isSet(option))
        return std::nullopt;
    const QString text = parser.value(option);
    const QDate day = QDate::fromString(text, QStringLiteral("yyyy-MM-dd"));
    // A day that does not exist, such as 2023-02-30, is not valid. The length is checked as well,
    // so that only the full form with ten characters passes, however lenient the parsing is.
    if (!day.isValid() || text.size() != 10)
        throw UsageError(tr("history: --%1 takes a date as YYYY-MM-DD, not '%2'").arg(option, text));
    return day;
}

int HistoryCommand::run(const QStringList &arguments)
{
    QCommandLineParser parser;
    for (const char *option : {"name", "from", "to", "format"})
        parser.addOption({QString::fromLatin1(option), QString(), QStringLiteral("VALUE")});
    parse(parser, arguments);
    HistoryFilter filter;
    filter.name = parser.value(QStringLiteral("name"));
    filter.from = date(parser, QStringLiteral("from"));
    filter.to = date(parser, QStringLiteral("to"));
    // Compared only when both ends are given. The same day for both passes.
    if (filter.from && filter.to && *filter.from > *filter.to)
        throw UsageError(tr("history: --from %1 is after --to %2")
                             .arg(parser.value(QStringLiteral("from")), parser.value(QStringLiteral("to"))));
    const QString format = choice(parser, QStringLiteral("format"), {QStringLiteral("text"), QStringLiteral("csv")});

    const auto connection = DatabaseConfig::open(AttendanceTable::databaseName);
    const QString table = AttendanceTable::sqlTableName();
    // Checked before the outputs are made, since their constructors already write the titles: an
    // error then leaves standard output empty.
    if (!HistorySchema::isInstalled(*connection, table))
        throw DatabaseError(tr("%1 has no history of the table %2 yet: kaoqin-admin upgrade adds it")
                                .arg(connection->description(), table));
    QFile out;
    // Opened on the existing stdout stream, which QFile does not close when it goes away.
    if (!out.open(stdout, QIODevice::WriteOnly))
        throw KaoqinError(tr("Cannot write to standard output: %1").arg(out.errorString()));
    const QStringList fields = fieldNames();
    HistoryQuery query(*connection, table, AttendanceTable::name);
    if (format == u"csv") {
        CsvOutput csv(out);
        // Each entry is written as it arrives and then dropped, so the length of the history does
        // not matter for memory.
        query.forEach(filter, [&](const HistoryEntry &entry) { csv.add(HistoryLines::of(entry, fields)); });
        csv.flush();
    } else {
        TextOutput text(out);
        query.forEach(filter, [&](const HistoryEntry &entry) { text.add(HistoryLines::of(entry, fields)); });
    }
    // Comes after the csv writer's own flush and pushes the last bytes out to standard output
    // before the command reports success.
    out.flush();
    return 0;
}
