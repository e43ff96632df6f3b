#pragma once

class QString;
class ReportTable;

// The report as an xlsx workbook: the title, the column headers (frozen), a row per
// line with the classes as a number, the hours as a duration ([h]:mm) and real dates.
namespace ReportXlsx {

// Writes the workbook to path; throws KaoqinError, naming the file as shownPath, when it
// cannot be written.
void write(const ReportTable &table, const QString &path, const QString &shownPath);

} // namespace ReportXlsx
