/*
 * Writes a report table as CSV: a byte order mark, the header record, then one record per line of
 * the report, and a final flush of the writer.
 */
#include "ReportCsv.h"

#include "CsvWriter.h"
#include "ReportTable.h"

namespace {

void writeRecord(CsvWriter &csv, const QStringList &cells)
{
    for (const QString &cell : cells)
        csv.addField(cell);
    csv.endRecord();
}

} // namespace

namespace ReportCsv {

void write(const ReportTable &table, QIODevice &device, const QString &name)
{
    CsvWriter csv(device, name);
    csv.writeByteOrderMark();
    writeRecord(csv, table.headers());
    for (const Report::Line &line : table.report().lines)
        writeRecord(csv, table.cells(line));
    csv.flush();
}

} // namespace ReportCsv
