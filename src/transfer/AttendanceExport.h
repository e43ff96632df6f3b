#pragma once

#include "KaoqinError.h"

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
        // Called every few thousand rows with the rows written so far; returning false
        // stops the export (a window's Cancel), which then throws Cancelled.
        std::function<bool(qint64 rows)> progress;
    };

    // An export stopped by its progress function; no file was left.
    class Cancelled : public KaoqinError
    {
    public:
        using KaoqinError::KaoqinError;
        QString kind() const override { return QStringLiteral("Cancelled"); }
    };

    explicit AttendanceExport(Options options);

    // Returns the number of rows written. Throws RefusedInput for an output file that
    // exists, Cancelled, KaoqinError or DatabaseError for a failure; no output file is
    // left then.
    qint64 run();

private:
    Options m_options;
};
