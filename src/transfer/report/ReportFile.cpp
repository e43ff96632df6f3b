/*
 * Opens the output, lays the report out as a table, hands both to the writer of the chosen format
 * and commits last, so that an exception from a writer skips the commit.
 */
#include "ReportFile.h"

#include "Report.h"
#include "ReportCsv.h"
#include "ReportPdf.h"
#include "ReportTable.h"
#include "ReportXlsx.h"
#include "SafeOutputFile.h"

namespace ReportFile {

void write(const Report &report, Format format, const QString &path, bool overwrite)
{
    SafeOutputFile file(path, overwrite);
    const ReportTable table(report);
    switch (format) {
    case Format::Pdf: ReportPdf(table).write(file.device()); break;
    case Format::Csv: ReportCsv::write(table, file.device(), file.path()); break;
    case Format::Xlsx: ReportXlsx::write(table, file.temporaryPath(), file.path()); break;
    }
    file.commit();
}

} // namespace ReportFile
