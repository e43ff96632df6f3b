#pragma once

#include "Report.h"

#include <QCoreApplication>

// A report laid out as texts: a title with the date range, column headers and one
// row of cells per line. The text, csv and pdf forms all print this, in the language
// of the installed translation.
class ReportTable
{
    Q_DECLARE_TR_FUNCTIONS(ReportTable)

public:
    explicit ReportTable(const Report &report);

    const Report &report() const { return m_report; }
    QString title() const;
    QStringList headers() const;
    // An empty label reads "(no name)", "(no major)" or "(no teacher)"; the line of the
    // rows without a date has "no date" in its date columns.
    QStringList cells(const Report::Line &line) const;
    // Columns of counts and hours, aligned to the right.
    bool isNumeric(qsizetype column) const;
    // The column that holds the hours.
    qsizetype hoursColumn() const { return m_report.labelFields.size() + 1; }

    // Hours and minutes without a 24-hour wrap ("125:30"), to the nearest minute.
    static QString hours(qint64 milliseconds);
    // A cell for a printed column: tabs, line breaks and other control characters
    // shown by their Unicode pictures (␉, ␊), which take one column, so that a name
    // holding them cannot break the columns.
    static QString printable(const QString &cell);

private:
    const Report &m_report;
};
