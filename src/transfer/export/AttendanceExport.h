#pragma once

#include <QString>

#include <functional>

// Writes every row of the attendance table, in key order, as csv or xlsx: to a file
// through SafeOutputFile, or (csv only) to standard output.
class AttendanceExport
{
public:
    enum class Format { Csv, Xlsx };
    struct Options
    {
        Format format = Format::Csv;
        QString output; // empty: standard output
        bool force = false;
        // Told before the first row, every 4,096 rows and at the end the rows written and
        // the table's row count; returning false stops the export (a window's Cancel),
        // which then throws WorkStopped.
        std::function<bool(qint64 written, qint64 total)> progress;
    };

    explicit AttendanceExport(Options options);

    // Returns the number of rows written. Throws RefusedInput for an output file that
    // exists, KaoqinError or DatabaseError for a failure, WorkStopped when progress said
    // stop; no output file is left then.
    qint64 run();

private:
    Options m_options;
};
