#pragma once

class QIODevice;
class ReportTable;

// The report as csv (UTF-8 with a byte-order mark): the column headers, then a record per line.
namespace ReportCsv {

void write(const ReportTable &table, QIODevice &device);

} // namespace ReportCsv
