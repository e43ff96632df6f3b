/*
 * Exports the table by pulling rows from a reader and handing each to a format writer. run() sets
 * up the output target before the store, so a refused file ends the run before the store is
 * constructed. writeAll() then sends the header, the rows and finish(), and only after that does
 * commit() put the file in place; an exception on the way skips the commit.
 */
#include "AttendanceExport.h"

#include "AttendanceRowReader.h"
#include "AttendanceRowReaders.h"
#include "AttendanceStore.h"
#include "CsvExportWriter.h"
#include "KaoqinError.h"
#include "OutputTarget.h"
#include "WorkStopped.h"
#include "XlsxExportWriter.h"

#include <QCoreApplication>
#include <QSqlQuery>

#include <memory>

namespace {

constexpr qint64 progressRows = 4096;

qint64 rowCount(AttendanceStore &store)
{
    QSqlQuery query = store.run(QCoreApplication::translate("AttendanceExport", "Cannot count the rows of the table"),
                                QStringLiteral("SELECT count(*) FROM %1").arg(store.table()));
    return query.next() ? query.value(0).toLongLong() : 0;
}

qint64 writeAll(AttendanceStore &store, ExportWriter &writer, const AttendanceExport::Options &options)
{
    // Counting costs a query, so it is done only when progress is reported.
    const qint64 total = options.progress ? rowCount(store) : 0;
    const auto stopped = [&](qint64 written) { return options.progress && !options.progress(written, total); };
    if (stopped(0))
        throw WorkStopped(QCoreApplication::translate("AttendanceExport", "The export was cancelled; no file was written"));
    const auto rows = AttendanceRowReaders::open(store);
    writer.writeHeader(store.fields());
    while (rows->next()) {
        writer.writeRow(rows->values());
        // For 10,000 rows this reports at 4,096 and 8,192; the call after finish() reports 10,000.
        if (rows->rowNumber() % progressRows == 0 && stopped(rows->rowNumber()))
            throw WorkStopped(QCoreApplication::translate("AttendanceExport", "The export was cancelled; no file was written"));
    }
    writer.finish();
    // The answer is ignored: the output is complete, so a stop comes too late here.
    stopped(rows->rowNumber());
    return rows->rowNumber();
}

} // namespace

AttendanceExport::AttendanceExport(Options options)
    : m_options(std::move(options))
{
}

qint64 AttendanceExport::run()
{
    if (m_options.output.isEmpty() && m_options.format != Format::Csv)
        throw KaoqinError(QCoreApplication::translate("AttendanceExport", "An xlsx export needs an output file"));
    OutputTarget target(m_options.output, m_options.force);
    AttendanceStore store;
    // Declared after target, so on an exception the writer is destroyed before the target it
    // writes to.
    std::unique_ptr<ExportWriter> writer;
    if (m_options.format == Format::Csv)
        writer = std::make_unique<CsvExportWriter>(target.device(), target.name());
    else
        writer = std::make_unique<XlsxExportWriter>(target.temporaryPath(), target.name());
    const qint64 rows = writeAll(store, *writer, m_options);
    target.commit();
    return rows;
}
