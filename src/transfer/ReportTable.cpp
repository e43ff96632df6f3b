/*
 * Turns a computed report into texts for output. The label columns come first, one or two
 * depending on the grouping, followed by four fixed ones; headers(), cells(), isNumeric() and
 * hoursColumn() all rely on that order and must change together.
 */
#include "ReportTable.h"

#include "ValueText.h"

namespace {

QString groupingName(Report::Grouping grouping)
{
    switch (grouping) {
    case Report::Grouping::Student: return QStringLiteral("student");
    case Report::Grouping::Major: return QStringLiteral("major");
    case Report::Grouping::Teacher: return QStringLiteral("teacher");
    }
    return {};
}

} // namespace

// Only a reference is kept, so the report must outlive the table.
ReportTable::ReportTable(const Report &report)
    : m_report(report)
{
}

QString ReportTable::title() const
{
    QString range = QStringLiteral("all dates");
    if (m_report.from && m_report.to)
        range = QStringLiteral("%1 to %2").arg(ValueText::of(*m_report.from), ValueText::of(*m_report.to));
    else if (m_report.from)
        range = QStringLiteral("from %1").arg(ValueText::of(*m_report.from));
    else if (m_report.to)
        range = QStringLiteral("until %1").arg(ValueText::of(*m_report.to));
    return QStringLiteral("Class hours by %1, %2").arg(groupingName(m_report.grouping), range);
}

QStringList ReportTable::headers() const
{
    return m_report.labelFields
           + QStringList{QStringLiteral("classes"), QStringLiteral("hours"), QStringLiteral("first date"),
                         QStringLiteral("last date")};
}

QStringList ReportTable::cells(const Report::Line &line) const
{
    return line.labels
           + QStringList{QString::number(line.classes), hours(line.milliseconds), ValueText::of(line.first),
                         ValueText::of(line.last)};
}

bool ReportTable::isNumeric(qsizetype column) const
{
    // With two label columns, classes is column 2 and hours column 3.
    return column == hoursColumn() - 1 || column == hoursColumn();
}

QString ReportTable::hours(qint64 milliseconds)
{
    // Half a minute is added before the whole division, which rounds to the nearest: 7,529,999 ms
    // gives 125 minutes, shown as 2:05, and 7,530,000 ms gives 126, shown as 2:06.
    const qint64 minutes = (milliseconds + 30'000) / 60'000;
    return QStringLiteral("%1:%2").arg(minutes / 60).arg(minutes % 60, 2, 10, QLatin1Char('0'));
}
