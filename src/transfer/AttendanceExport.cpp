/*
 * Copies the attendance table row by row from a reader to a csv or xlsx writer, whose output goes
 * to an OutputTarget. The target is committed only after the writer has finished, so an exception
 * on the way skips the commit.
 */
#include "AttendanceExport.h"

#include "AttendanceRowReader.h"
#include "AttendanceStore.h"
#include "CsvExportWriter.h"
#include "KaoqinError.h"
#include "OutputTarget.h"
#include "XlsxExportWriter.h"

#include <QCoreApplication>

#include <memory>

namespace {

constexpr qint64 progressRows = 4096;

qint64 writeAll(AttendanceStore &store, ExportWriter &writer, const std::function<bool(qint64)> &progress)
{
    const auto rows = AttendanceRowReader::open(store);
    writer.writeHeader(store.fields());
    while (rows->next()) {
        writer.writeRow(rows->values());
        // Asked at rows 4096, 8192 and so on, after the row is written; a table of 4000 rows never
        // calls it and so cannot be cancelled.
        if (progress && rows->rowNumber() % progressRows == 0 && !progress(rows->rowNumber()))
            throw AttendanceExport::Cancelled(
                QCoreApplication::translate("AttendanceExport", "The export was cancelled; no file was written"));
    }
    writer.finish();
    return rows->rowNumber();
}

} // namespace

AttendanceExport::AttendanceExport(Options options)
    : m_options(std::move(options))
{
}

qint64 AttendanceExport::run()
{
    // Refused before the target and the store are made: the xlsx writer takes a path, which
    // standard output does not have.
    if (m_options.output.isEmpty() && m_options.format != Format::Csv)
        throw KaoqinError(QCoreApplication::translate("AttendanceExport", "An xlsx export needs an output file"));
    OutputTarget target(m_options.output, m_options.force);
    AttendanceStore store;
    std::unique_ptr<ExportWriter> writer;
    if (m_options.format == Format::Csv)
        writer = std::make_unique<CsvExportWriter>(target.device(), target.name());
    else
        writer = std::make_unique<XlsxExportWriter>(target.temporaryPath(), target.name());
    const qint64 rows = writeAll(store, *writer, m_options.progress);
    target.commit();
    return rows;
}
