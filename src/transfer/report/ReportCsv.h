#pragma once

class QIODevice;
class QString;
class ReportTable;

// The report as csv (UTF-8 with a byte-order mark): the column headers, then a record per line.
namespace ReportCsv {

// name: what the device writes, for messages.
void write(const ReportTable &table, QIODevice &device, const QString &name);

} // namespace ReportCsv
