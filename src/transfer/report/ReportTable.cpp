/*
 * Gives a report the wording its printed forms share. headers and cells build the same column
 * order, the labels, then classes, hours and two dates, and isNumeric and hoursColumn rely on it.
 * The report is held by reference, so it must outlive the table.
 */
#include "ReportTable.h"

#include "AttendanceTable.h"
#include "ValueText.h"

namespace {

// Marks the texts for translation; ReportTable translates them when it prints.
const char *const noLabel[] = {
    QT_TRANSLATE_NOOP("ReportTable", "(no name)"),
    QT_TRANSLATE_NOOP("ReportTable", "(no major)"),
    QT_TRANSLATE_NOOP("ReportTable", "(no teacher)"),
};

} // namespace

ReportTable::ReportTable(const Report &report)
    : m_report(report)
{
}

QString ReportTable::title() const
{
    QString range = tr("all dates");
    if (m_report.from && m_report.to)
        range = tr("%1 to %2").arg(ValueText::of(*m_report.from), ValueText::of(*m_report.to));
    else if (m_report.from)
        range = tr("from %1").arg(ValueText::of(*m_report.from));
    else if (m_report.to)
        range = tr("until %1").arg(ValueText::of(*m_report.to));
    switch (m_report.grouping) {
    case Report::Grouping::Student: return tr("Class hours by student, %1").arg(range);
    case Report::Grouping::Major: return tr("Class hours by major, %1").arg(range);
    case Report::Grouping::Teacher: return tr("Class hours by teacher, %1").arg(range);
    }
    return {};
}

QStringList ReportTable::headers() const
{
    return m_report.labelFields + QStringList{tr("classes"), tr("hours"), tr("first date"), tr("last date")};
}

QStringList ReportTable::cells(const Report::Line &line) const
{
    QStringList labels = line.labels;
    for (qsizetype i = 0; i < labels.size() && i < m_report.labelFields.size(); ++i) {
        if (!labels.at(i).isEmpty())
            continue;
        // The text is chosen by field rather than by position, as the major is the second label
        // for students but the first for majors.
        const QString &field = m_report.labelFields.at(i);
        labels[i] = tr(field == AttendanceTable::name    ? noLabel[0]
                       : field == AttendanceTable::major ? noLabel[1]
                                                         : noLabel[2]);
    }
    // The empty last cell keeps the row as long as the headers.
    if (line.noDate)
        return labels + QStringList{QString::number(line.classes), hours(line.milliseconds), tr("no date"), QString()};
    return labels
           + QStringList{QString::number(line.classes), hours(line.milliseconds), ValueText::of(line.first),
                         ValueText::of(line.last)};
}

bool ReportTable::isNumeric(qsizetype column) const
{
    // With two label fields hoursColumn is 3, so columns 2 and 3, classes and hours, are numeric.
    return column == hoursColumn() - 1 || column == hoursColumn();
}

QString ReportTable::hours(qint64 milliseconds)
{
    // Half a minute is added so that the division rounds to the nearest: 89,999 ms give "0:01" and
    // 90,000 ms give "0:02".
    const qint64 minutes = (milliseconds + 30'000) / 60'000;
    return QStringLiteral("%1:%2").arg(minutes / 60).arg(minutes % 60, 2, 10, QLatin1Char('0'));
}

QString ReportTable::printable(const QString &cell)
{
    QString shown = cell;
    for (QChar &c : shown) {
        // The pictures stand in the order of the control codes: a tab, 0x09, becomes U+2409.
        // Delete lies outside that run and has its own at U+2421.
        if (c.unicode() < 0x20)
            c = QChar(0x2400 + c.unicode());
        else if (c.unicode() == 0x7F)
            c = QChar(0x2421);
    }
    return shown;
}
