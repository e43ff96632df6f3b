#pragma once

#include <QString>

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
    };

    explicit AttendanceExport(Options options);

    // Returns the number of rows written. Throws RefusedInput for an output file that
    // exists, KaoqinError or DatabaseError for a failure; no output file is left then.
    qint64 run();

private:
    Options m_options;
};
