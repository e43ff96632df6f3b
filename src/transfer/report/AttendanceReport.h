#pragma once

#include "Report.h"

#include <QString>

// Computes a report on the attendance table and writes it as text, csv or pdf: to a
// file through SafeOutputFile, or (text and csv) to standard output.
class AttendanceReport
{
public:
    enum class Format { Text, Csv, Pdf };
    struct Options
    {
        Report::Grouping grouping = Report::Grouping::Student;
        std::optional<QDate> from;
        std::optional<QDate> to;
        Format format = Format::Text;
        QString output; // empty: standard output
        bool force = false;
    };

    explicit AttendanceReport(Options options);

    // Returns the number of lines. Throws RefusedInput for an output file that exists,
    // KaoqinError or DatabaseError for a failure; no output file is left then.
    qsizetype run();

private:
    Options m_options;
};
