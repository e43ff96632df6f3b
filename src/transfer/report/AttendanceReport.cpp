/*
 * Runs one report from query to output: ReportQuery fills a Report from the store, ReportTable
 * lays it out, and the chosen format is written to an OutputTarget, which is committed once the
 * writing has succeeded.
 */
#include "AttendanceReport.h"

#include "AttendanceStore.h"
#include "KaoqinError.h"
#include "OutputTarget.h"
#include "ReportCsv.h"
#include "ReportPdf.h"
#include "ReportQuery.h"
#include "ReportTable.h"
#include "ReportText.h"

#include <QCoreApplication>
#include <QIODevice>


namespace {

void writeReport(const ReportTable &table, AttendanceReport::Format format, OutputTarget &target)
{
    QIODevice &device = target.device();
    switch (format) {
    case AttendanceReport::Format::Text: {
        const QByteArray text = ReportText::render(table).toUtf8();
        // A short write counts as a failure too, since write() can return fewer bytes than it was
        // given.
        if (device.write(text) != text.size())
            throw KaoqinError(OutputTarget::tr("Cannot write %1: %2").arg(target.name(), device.errorString()));
        break;
    }
    case AttendanceReport::Format::Csv: ReportCsv::write(table, device, target.name()); break;
    case AttendanceReport::Format::Pdf: ReportPdf(table).write(device); break;
    }
}

} // namespace

AttendanceReport::AttendanceReport(Options options)
    : m_options(std::move(options))
{
}

qsizetype AttendanceReport::run()
{
    // An empty output name means standard output, which takes only text and csv; a pdf is refused
    // before the target and the store are created.
    if (m_options.output.isEmpty() && m_options.format == Format::Pdf)
        throw KaoqinError(QCoreApplication::translate("AttendanceReport", "A pdf report needs an output file"));
    OutputTarget target(m_options.output, m_options.force);
    AttendanceStore store;
    const Report report = ReportQuery::run(store, m_options.grouping, m_options.from, m_options.to);
    writeReport(ReportTable(report), m_options.format, target);
    // An exception from the query or the writer skips this step, so that an incomplete report is
    // not committed.
    target.commit();
    return report.lines.size();
}
