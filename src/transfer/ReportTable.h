#pragma once

#include "Report.h"

// A report laid out as texts: a title with the date range, column headers and one
// row of cells per line. The text, csv and pdf forms all print this.
class ReportTable
{
public:
    explicit ReportTable(const Report &report);

    const Report &report() const { return m_report; }
    QString title() const;
    QStringList headers() const;
    QStringList cells(const Report::Line &line) const;
    // Columns of counts and hours, aligned to the right.
    bool isNumeric(qsizetype column) const;
    // The column that holds the hours.
    qsizetype hoursColumn() const { return m_report.labelFields.size() + 1; }

    // Hours and minutes without a 24-hour wrap ("125:30"), to the nearest minute.
    static QString hours(qint64 milliseconds);

private:
    const Report &m_report;
};
